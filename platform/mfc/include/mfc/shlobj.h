// The shell's folder browser: item lists, the browse record, its callback
// messages and the folder-filter interfaces.
//
// An item list names one file-system item by its path; the desktop (the
// root when none is given) is the file system's root "/". Texts are UTF-8
// throughout, also where the messages of the platform take wide text
// (BFFM_SETOKTEXT, BFFM_SETEXPANDED with a path).
//
// The browser is drawn with the toolkit, modal to its owner. Tests answer it
// through zyv::SetFileDialogHook (kind "folder"): the request then carries the
// browser's window, which the hook drives like an operator would (select an
// item, read the status line, list a folder through the filter).
#pragma once

#include <mfc/filedlg.h>
#include <win/unknwn.h>

#include <string>
#include <vector>

struct ITEMIDLIST;  // opaque: made by the functions below, freed with ILFree
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;

// An item list of an existing path (null when it does not exist).
LPITEMIDLIST ILCreateFromPath(LPCSTR path);
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl);
void ILFree(LPITEMIDLIST pidl);
void CoTaskMemFree(void* pv);  // frees item lists the browser returned
// The item's path into path (room for MAX_PATH); FALSE for null.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR path);
#define SHGetPathFromIDListA SHGetPathFromIDList

// Matches a file name against "*.jpg;*.jpeg" patterns (case-insensitive,
// '*' and '?', patterns separated by ';', blanks around them ignored).
BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec);
#define PathMatchSpec PathMatchSpecA

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFO {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH characters: the chosen item's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFO BROWSEINFOA;
typedef BROWSEINFO* LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BIF_BROWSEINCLUDEFILES 0x00004000u

// Notifications to the callback.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2       // lParam: the selected item (LPCITEMIDLIST)
#define BFFM_VALIDATEFAILEDA 3  // lParam: the typed name; nonzero keeps the browser open
#define BFFM_VALIDATEFAILED BFFM_VALIDATEFAILEDA
#define BFFM_IUNKNOWN 5  // lParam: the browser's site (IUnknown*)
// Messages to the browser's window.
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)  // wParam TRUE: lParam a path, FALSE: an item list
#define BFFM_SETOKTEXT (WM_USER + 105)
#define BFFM_SETEXPANDED (WM_USER + 106)  // as BFFM_SETSELECTIONA
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// Shows the browser; the chosen item (free it with CoTaskMemFree or ILFree),
// null when cancelled.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi);
#define SHBrowseForFolderA SHBrowseForFolder

// ---- folders and their filter -------------------------------------------------
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u
#define SHCONTF_FOLDERS 0x0020u
#define SHCONTF_NONFOLDERS 0x0040u
#define SHGDN_NORMAL 0x0000u
#define SHGDN_INFOLDER 0x0001u
#define SHGDN_FORPARSING 0x8000u
typedef DWORD SFGAOF;
typedef DWORD SHCONTF;
typedef DWORD SHGDNF;

// A name the shell hands back (UTF-8 here).
struct STRRET {
    UINT uType;
    char cStr[MAX_PATH];
};
#define STRRET_CSTR 0x0002u
// The text of a STRRET into buf.
HRESULT StrRetToBuf(STRRET* pstr, LPCITEMIDLIST pidl, LPSTR buf, UINT cchBuf);

// One folder of the file system; items are given relative to it (as
// ILCreateFromPath item lists of their full paths).
struct IShellFolder : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND hwnd, void* bc, LPCSTR name, ULONG* eaten,
                                                       LPITEMIDLIST* ppidl, ULONG* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, SFGAOF* rgfInOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST pidl, SHGDNF flags, STRRET* name) = 0;

protected:
    ~IShellFolder() = default;
};
typedef IShellFolder* LPSHELLFOLDER;
// The desktop folder (one more reference).
HRESULT SHGetDesktopFolder(IShellFolder** ppshf);

struct IFolderFilter : IUnknown {
    // S_OK shows the item, S_FALSE hides it.
    virtual HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* psf, LPCITEMIDLIST pidlFolder,
                                                 LPCITEMIDLIST pidlItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder* psf, LPCITEMIDLIST pidlFolder, HWND* phwnd,
                                                   DWORD* pgrfFlags) = 0;

protected:
    ~IFolderFilter() = default;
};

struct IFolderFilterSite : IUnknown {
    // The site keeps a reference to the filter for the rest of the browse.
    virtual HRESULT STDMETHODCALLTYPE SetFilter(IUnknown* punk) = 0;

protected:
    ~IFolderFilterSite() = default;
};

inline constexpr IID IID_IFolderFilter = {0x9CC22886, 0xDC8E, 0x11D2, {0xB1, 0xD0, 0x00, 0xC0, 0x4F, 0x8E, 0xEB, 0x3E}};
inline constexpr IID IID_IFolderFilterSite = {
    0xC0A651F5, 0xB48B, 0x11D2, {0xB5, 0xED, 0x00, 0x60, 0x97, 0xC6, 0x86, 0xF6}};
inline constexpr IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace zyv {

// The browser as a test (or the hook) drives it: only during a browse, on
// the user-interface thread, for the window of the hook's request.
// Selecting an item tells the callback (BFFM_SELCHANGED); false for a window
// that is no browser or a path that does not exist.
bool BrowserSelect(HWND browser, const char* path);
std::string BrowserSelection(HWND browser);
std::string BrowserStatusText(HWND browser);
std::string BrowserOkText(HWND browser);
bool BrowserOkEnabled(HWND browser);
// The names of a folder's entries as the browser lists them: folders, and
// files when the flags include BIF_BROWSEINCLUDEFILES, each through the
// filter when one is set. Sorted.
std::vector<std::string> BrowserListing(HWND browser, const char* folder);
// The drawn browser, once its loop runs: grabs it to a PNG (when pngPath is
// given) and closes it with OK or Cancel, as the operator would. False when
// the window is no drawn browser.
bool BrowserFinish(HWND browser, bool ok, const char* pngPath = nullptr);

}  // namespace zyv

// CFolderDialog: the shell's folder browser in the form of a dialog of the
// class library; CFilteredFolderDialog limits the files it lists to a
// file-name pattern through IMyFolderFilter.
#pragma once

#include "mfc/afxwin.h"
#include "mfc/shlobj.h"

class CFolderDialog : public CDialog {
    DECLARE_DYNAMIC(CFolderDialog)
public:
    explicit CFolderDialog(LPCTSTR lpszTitle = nullptr, LPCTSTR lpszFolderName = nullptr, CWnd* pParentWnd = nullptr,
                           UINT uFlags = BIF_RETURNONLYFSDIRS);
    ~CFolderDialog() override;

    // IDOK with the chosen folder's path, IDCANCEL when cancelled, -1 when
    // the chosen item has no path in the file system.
    INT_PTR DoModal() override;

    // Null removes the root (the browser starts at the desktop); FALSE for a
    // path that does not parse (the old root stays).
    BOOL SetRootFolder(LPCTSTR lpszPath);
    BOOL GetRootFolder(LPTSTR lpszPath);  // room for MAX_PATH
    BOOL SetSelectedFolder(LPCTSTR lpszPath);

    LPCTSTR GetSelectedFolder() const { return m_szSelectedPath; }
    LPCTSTR GetFolderPath() const { return m_szFolderPath; }
    LPCTSTR GetFolderName() const { return m_bi.pszDisplayName; }
    int GetFolderImage() const { return m_bi.iImage; }
    BROWSEINFO& GetBI() { return m_bi; }
    const BROWSEINFO& GetBI() const { return m_bi; }

    static int CALLBACK BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(LPITEMIDLIST pItemIDList);
    virtual int OnValidateFailed(LPCTSTR lpszFolderPath);
    virtual void OnIUnknown(IUnknown* pIUnknown);

    // These act on the browser's window, so only inside the callbacks.
    void EnableOK(BOOL bEnable = TRUE);
    void SetSelection(LPITEMIDLIST pItemIDList);
    void SetSelection(LPCTSTR lpszFolderPath);
    void SetStatusText(LPCTSTR lpszText);
    void SetExpanded(LPITEMIDLIST pItemIDList);
    void SetExpanded(LPCTSTR lpszFolderPath);
    void SetOKText(LPCTSTR lpszText);

    BROWSEINFO m_bi{};
    char m_szSelectedPath[MAX_PATH] = {};
    char m_szFolderPath[MAX_PATH] = {};
    HWND m_hWnd_Browse = HWND();  // the browser, while a callback runs

    DECLARE_MESSAGE_MAP()
};

// The filter a filtered browse hands to the browser: folders always, files
// only when their names match the dialog's pattern.
class IMyFolderFilter : public IFolderFilter {
public:
    IMyFolderFilter() = default;
    virtual ~IMyFolderFilter() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;  // deletes the object at 0
    HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* psf, LPCITEMIDLIST pidlFolder, LPCITEMIDLIST pidlItem) override;
    HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder* psf, LPCITEMIDLIST pidlFolder, HWND* phwnd,
                                           DWORD* pgrfFlags) override;

    LONG m_cRef = 0;
    const char* m_pszFilter = nullptr;  // the dialog's pattern, not owned
};

class CFilteredFolderDialog : public CFolderDialog {
public:
    explicit CFilteredFolderDialog(LPCTSTR lpszTitle = nullptr, LPCTSTR lpszFolderName = nullptr,
                                   CWnd* pParentWnd = nullptr, UINT uFlags = BIF_RETURNONLYFSDIRS);
    ~CFilteredFolderDialog() override;

    INT_PTR DoModal() override;
    void SetFilter(LPCTSTR pszFilter);

protected:
    void OnIUnknown(IUnknown* pIUnknown) override;

    char* m_pszFilter = nullptr;
    IMyFolderFilter* m_pFilter = nullptr;  // the current browse's filter (the browser holds it)
};

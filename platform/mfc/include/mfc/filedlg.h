// File and folder dialogs.
//
// Drawn with the toolkit's own (non-native) dialogs, modal to their owner.
// Tests answer them through a hook instead, as they do message boxes.
#pragma once

#include <mfc/dialog.h>

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCSTR lpstrFilter;  // "Text (*.txt)\0*.txt\0" pairs
    DWORD nFilterIndex;  // 1-based
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPCSTR lpTemplateName;  // with OFN_ENABLETEMPLATE: the program's template shown below the standard controls
};

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter uses the class library's form: "Name|*.ext;*.ext2|Name2|*.x||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CFileDialog() override;

    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    // While the drawn dialog runs: the folder shown and the typed file name.
    CString GetCurrentFolder() const { return m_currentFolder; }
    CString GetTypedName() const { return m_typedName; }
    // The window made from the program's template (null without one).
    CWnd* GetTemplateWnd() const { return m_pTemplateWnd; }
    // The texts of the OK (IDOK) and Cancel (IDCANCEL) buttons, from the
    // template's OnInitDialog on.
    void SetControlText(int nID, LPCSTR lpsz);

    // Told while the drawn dialog runs: another folder is shown, the typed
    // file name changed, the entry under the cursor changed (its full path,
    // empty for none). OnInitDialog runs once the template's window is made.
    virtual void OnFolderChange() {}
    virtual void OnFileNameChange() {}
    virtual void OnItemChange(const char* path) { (void)path; }

    OPENFILENAME m_ofn{};
    BOOL m_bOpenFileDialog;

private:
    CString m_filterText;  // the filter with '|' turned into NULs
    CString m_defExt;
    CString m_title;
    std::vector<CString> m_chosen;
    char m_fileBuf[4096] = {};
    CString m_currentFolder;
    CString m_typedName;
    CWnd* m_pTemplateWnd = nullptr;
    CString m_okText, m_cancelText;
};

namespace zyv {

// What a test answers for a file or folder dialog: the chosen path(s), or
// none for Cancel. kind is "open", "save" or "folder".
struct FileDialogRequest {
    const char* kind;
    const char* title;
    const char* initial;  // the initial file or folder
    const char* filter;   // the filter as given (NUL pairs turned into '|'), "" for folders
    DWORD flags;
    HWND window;  // folders asked through SHBrowseForFolder: the browser's window
};
typedef bool (*FileDialogHook)(void* context, const FileDialogRequest& request, std::vector<std::string>& paths);
FileDialogHook SetFileDialogHook(FileDialogHook hook, void* context, void** previousContext = nullptr);

// For tests that drive the drawn file dialog itself (no hook), as the
// platform's tool-tip calls let them hover: the file dialog shown now is
// pointed at the folder (when it shows another) and the name is typed into
// its name box, as an operator would. False when no file dialog is shown.
bool TypeIntoShownFileDialog(const char* folder, const char* name);
// Cancels the file dialog shown now; with a path, a picture of it is kept
// there first (PNG). False when no file dialog is shown.
bool CancelShownFileDialog(const char* pngPath = nullptr);

// Asks for a folder (drawn, or through the hook): true with the chosen path.
bool BrowseForFolder(HWND owner, const char* title, const char* initialFolder, std::string& path);

}  // namespace zyv

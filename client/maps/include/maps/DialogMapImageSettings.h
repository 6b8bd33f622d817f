// Putting pictures on the screens of a map group's layers: the picture
// settings dialog with its layer tree and grid of screens, and the file
// dialog with a preview that chooses the picture file.
#pragma once

#include <maps/MapGroupRows.h>
#include <maps/WndMapManager.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/filedlg.h>
#include <mfc/gdiplus.h>

#include <memory>
#include <string>

class CDialogMapGroupManager;

class CDialogMapImageSettings : public CDialog {
public:
    enum { IDD = 247 };
    explicit CDialogMapImageSettings(CDialogMapGroupManager* pManager);
    ~CDialogMapImageSettings() override;

    void SetGroup(const CString& name, LONG mapGroupId);
    void GetNameAndDescription(CString& name, CString& description);
    void ShowImageInfo(const char* name, const char* description, const char* path, int width, int height);
    void EnableTextEdits(bool enable);

    CDialogMapGroupManager* Manager() const { return m_pManager; }
    CWndMapManager& Grid() { return m_grid; }
    CTreeCtrl& Tree() { return m_tree; }
    const CString& ChosenPath() const { return m_path; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnImport();
    afx_msg void OnReplace();
    afx_msg void OnDeleteImage();
    afx_msg void OnNameChange();
    afx_msg void OnDescriptionChange();
    afx_msg LRESULT OnMapImageImport(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SelectLayerItem(HTREEITEM item);
    // The file dialog; false when it was cancelled or gave no file.
    bool ChooseFile(CString& path, CString& title, CString& extension);
    int Warn(UINT textId, UINT flags = MB_OK | MB_ICONWARNING);

    CDialogMapGroupManager* m_pManager;
    CString m_groupName;
    LONG m_groupId = -1;
    CWndMapManager m_grid;
    tagMapGroupLayerInfo m_layer{};
    bool m_bHasLayer = false;
    CString m_name, m_description;
    CString m_path;
    bool m_bReplacing = false;
    CTreeCtrl m_tree;
    CImageList m_states;
    CFont m_font, m_boldFont;
};

// Draws a picture file stretched over the control.
class CImagePreviewStatic : public CStatic {
public:
    CImagePreviewStatic();
    ~CImagePreviewStatic() override;
    void SetFilename(const char* path);
    bool HasPicture() const { return m_image != nullptr; }
    // Draws into a device context of the control's client size.
    void Draw(CDC* dc, const RECT& r);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::u16string m_path;
    std::unique_ptr<Gdiplus::Image> m_image;
    ULONG_PTR m_token = 0;
};

// The open-file dialog for a picture, with the preview of the file under the
// cursor below the standard controls.
class CImageImportDlg : public CFileDialog {
public:
    explicit CImageImportDlg(CWnd* pParent);
    void ShowPreview(const char* name);
    CImagePreviewStatic& Preview() { return m_preview; }
    const CString& PreviewName() const { return m_previewName; }

protected:
    BOOL OnInitDialog() override;
    void OnFolderChange() override;
    void OnFileNameChange() override;
    void OnItemChange(const char* path) override;

private:
    char m_files[10000] = {};
    CString m_title;
    CImagePreviewStatic m_preview;
    CString m_previewName;
};

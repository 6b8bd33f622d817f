// The picture settings dialog, the picture file dialog and its preview.
#include <maps/DialogMapImageSettings.h>

#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include <mappicture/MapImageRows.h>
#include <shell/Talvora.h>
#include <zyvcommon/Console.h>

#include "AdminUi.h"
#include "DbUse.h"

#include <mfc/msgbox.h>
#include <mfc/paint.h>

#include <cstring>

namespace {

using admin::LoadText;

// The part of a path after its last separator.
CString AfterLastSeparator(const char* path) {
    // Each separator moves p past itself, so "a/b\c.jpg" gives "c.jpg". A path without one comes
    // back whole, a path ending in one gives an empty string. The path must not be null.
    const char* p = path;
    for (const char* q = path; *q; ++q)
        if (*q == '\\' || *q == '/') p = q + 1;
    return p;
}

}  // namespace

// ============================================================================
// CDialogMapImageSettings (247)

BEGIN_MESSAGE_MAP(CDialogMapImageSettings, CDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_MIS_TREE, OnTreeSelChanged)
ON_BN_CLICKED(IDC_MIS_IMPORT, OnImport)
ON_BN_CLICKED(IDC_MIS_REPLACE, OnReplace)
ON_BN_CLICKED(IDC_MIS_DELETE, OnDeleteImage)
ON_EN_CHANGE(IDC_MIS_NAME, OnNameChange)
ON_EN_CHANGE(IDC_MIS_DESCRIPTION, OnDescriptionChange)
ON_MESSAGE(WM_MAPIMAGEIMPORT, OnMapImageImport)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogMapImageSettings::CDialogMapImageSettings(CDialogMapGroupManager* pManager)
    : CDialog(IDD, pManager), m_pManager(pManager) {}

CDialogMapImageSettings::~CDialogMapImageSettings() {
    // The window has to go while this object is still whole: in the base destructor the message
    // map of this class no longer applies and OnDestroy would not run.
    if (m_hWnd) DestroyWindow();
}

// OnInitDialog reads the name to pick the group for the tree, so this has to be called before the
// dialog window is created.
void CDialogMapImageSettings::SetGroup(const CString& name, LONG mapGroupId) {
    m_groupName = name;
    m_groupId = mapGroupId;
}

int CDialogMapImageSettings::Warn(UINT textId, UINT flags) {
    return ::MessageBox(m_hWnd, LoadText(textId), _strAppTitle, flags);
}

BOOL CDialogMapImageSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    SetUpMapGroupTree(this, IDC_MIS_TREE, m_tree, m_states, m_font);
    admin::MakeDialogFont(m_boldFont, FW_SEMIBOLD);
    m_grid.SetImageSettingsDialog(this);
    m_grid.CreateInDialog(this, IDC_MIS_PLACE);
    if (CWnd* label = GetDlgItem(IDC_MIS_LABEL)) label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);

    // Only the first group with the wanted name goes into the tree. The items keep pointers to the
    // manager's own entries, so those entries must not move or go away while the tree is in use.
    for (tagMapGroupInfo& g : m_pManager->MapGroups) {
        if (m_groupName != g.Name) continue;
        HTREEITEM root = m_tree.InsertItem(g.Name, 0, 0);
        m_tree.SetItemData(root, reinterpret_cast<DWORD_PTR>(&g));
        for (tagMapGroupLayerInfo& l : m_pManager->MapGroupLayers) {
            // Layers of other groups and layers without a name get no item.
            if (l.MapGroupID != g.MapGroupID || !l.Name[0]) continue;
            // Image index 1 marks a layer and 0 a group. SelectLayerItem depends on that to know
            // what the item data points to.
            HTREEITEM item = m_tree.InsertItem(l.Name, 1, 1, root);
            m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&l));
        }
        m_tree.Expand(root, TVE_EXPAND);
        m_tree.SelectItem(root);
        break;
    }
    // The second pass moves the selection from the group to its first layer. A group without
    // layers keeps the selection on the root, and no layer is loaded.
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        if (!m_groupName.IsEmpty() && m_tree.GetItemText(root) != m_groupName) continue;
        if (HTREEITEM child = m_tree.GetChildItem(root)) {
            m_tree.SelectItem(child);
            // The direct call loads the layer without depending on a selection notice from the
            // tree.
            SelectLayerItem(child);
        }
        break;
    }
    m_grid.ShowCurrentImageInfo();
    // The texts can be typed only where a new picture may still go: screen -1 or a screen without
    // a picture enables them, screen 0 with a picture locks them.
    EnableTextEdits(!(m_grid.GetCurrentScreen() >= 0 && m_grid.CurrentScreenHasImage()));
    return TRUE;
}

void CDialogMapImageSettings::OnDestroy() {
    // The grid may never have been created, hence the test of its handle.
    if (m_grid.m_hWnd) m_grid.DestroyWindow();
    CDialog::OnDestroy();
}

void CDialogMapImageSettings::EnableTextEdits(bool enable) {
    for (UINT id : {IDC_MIS_NAME, IDC_MIS_DESCRIPTION})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

void CDialogMapImageSettings::SelectLayerItem(HTREEITEM item) {
    // A root item is a group and has nothing to load, so selecting it leaves the current layer as
    // it was.
    if (!item || !m_tree.GetParentItem(item)) return;
    int image = 0, selected = 0;
    m_tree.GetItemImage(item, image, selected);
    if (image == 1)
        if (const auto* layer = reinterpret_cast<const tagMapGroupLayerInfo*>(m_tree.GetItemData(item))) {
            // The layer is copied, so m_layer no longer depends on the manager's entry after this.
            m_layer = *layer;
            m_bHasLayer = true;
            // The grid takes the number of cells, not the side length: a LayoutSize of 3 gives 9.
            m_grid.SetDivision(m_layer.LayoutSize * m_layer.LayoutSize);
            m_grid.LoadLayer(m_pManager, m_layer);
        }
    m_grid.ShowCurrentImageInfo();
    EnableTextEdits(!m_grid.CurrentScreenHasImage());
}

void CDialogMapImageSettings::OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(pNMHDR);
    // The new item is null when the selection is merely cleared; the current layer then stays.
    if (nm && nm->itemNew.hItem) SelectLayerItem(nm->itemNew.hItem);
    if (pResult) *pResult = 0;
}

void CDialogMapImageSettings::OnNameChange() { GetDlgItemText(IDC_MIS_NAME, m_name); }
void CDialogMapImageSettings::OnDescriptionChange() { GetDlgItemText(IDC_MIS_DESCRIPTION, m_description); }

// Reads both controls afresh, so the result does not depend on a change notice having arrived, and
// brings the two members up to date as well.
void CDialogMapImageSettings::GetNameAndDescription(CString& name, CString& description) {
    GetDlgItemText(IDC_MIS_NAME, m_name);
    GetDlgItemText(IDC_MIS_DESCRIPTION, m_description);
    name = m_name;
    description = m_description;
}

void CDialogMapImageSettings::ShowImageInfo(const char* name, const char* description, const char* path, int width,
                                            int height) {
    SetDlgItemText(IDC_MIS_NAME, name);
    SetDlgItemText(IDC_MIS_DESCRIPTION, description);
    // The path may be null and then shows as empty. Only the file name is displayed, without its
    // folder.
    SetDlgItemText(IDC_MIS_FILE, AfterLastSeparator(path ? path : ""));
    CString pixels;
    pixels.Format("%s %d x %d", LoadText(IDS_MIS_PIXELS).GetString(), width, height);
    SetDlgItemText(IDC_MIS_PIXELS, pixels);
}

// On cancel the three results stay untouched. The extension comes back in lower case, so "JPG"
// passes the callers' comparison with "jpg".
bool CDialogMapImageSettings::ChooseFile(CString& path, CString& title, CString& extension) {
    CImageImportDlg dlg(this);
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    title = dlg.GetFileTitle();
    extension = dlg.GetFileExt();
    extension.MakeLower();
    return true;
}

// All checks that need no file come first, so the file dialog opens only when the name and the
// screen can take a picture.
void CDialogMapImageSettings::OnImport() {
    if (m_grid.GetCurrentScreen() < 0) return;
    CString name, description;
    GetNameAndDescription(name, description);
    if (name.IsEmpty()) {
        Warn(IDS_MIS_ENTER_MAP_NAME);
        SetDlgItemText(IDC_MIS_NAME, "");
        GotoDlgCtrl(GetDlgItem(IDC_MIS_NAME));
        return;
    }
    if (m_grid.CurrentScreenHasImage()) {
        Warn(IDS_MIS_ALREADY_IMPORTED);
        return;
    }
    // A picture name must be unique among the manager's pictures. The comparison is exact, so
    // "Hall" and "hall" count as different names.
    for (const tagMapImageInfo& e : m_pManager->MapImages)
        if (name == e.Name) {
            Warn(IDS_MIS_NAME_TAKEN);
            SetDlgItemText(IDC_MIS_NAME, "");
            GotoDlgCtrl(GetDlgItem(IDC_MIS_NAME));
            return;
        }
    CString path, title, extension;
    if (!ChooseFile(path, title, extension)) return;
    if (title.IsEmpty()) {
        Warn(IDS_MIS_CHOOSE_FILE);
        return;
    }
    // The test goes by the extension alone, and "jpeg" is refused. Whether the file really holds a
    // picture shows only when the import runs.
    if (extension != "jpg" && extension != "bmp") {
        Warn(IDS_MIS_BMP_OR_JPG);
        return;
    }
    SetDlgItemText(IDC_MIS_FILE, AfterLastSeparator(path));
    m_path = path;
    m_bReplacing = false;
    // The message is posted, not sent: OnMapImageImport runs once this handler has returned to the
    // message loop. The path and the replace flag must be set by then, and the grid already has
    // the texts.
    PostMessage(WM_MAPIMAGEIMPORT, 0, 0);
    m_grid.ShowImageText(name, description);
    EnableTextEdits(false);
}

void CDialogMapImageSettings::OnReplace() {
    if (m_grid.GetCurrentScreen() < 0) return;
    if (!m_grid.CurrentScreenHasImage()) {
        Warn(IDS_MIS_IMPORT_FIRST);
        return;
    }
    CString name, description;
    GetNameAndDescription(name, description);
    if (name.IsEmpty()) {
        Warn(IDS_MIS_ENTER_IMAGE_NAME);
        SetDlgItemText(IDC_MIS_NAME, "");
        GotoDlgCtrl(GetDlgItem(IDC_MIS_NAME));
        return;
    }
    CString path, title, extension;
    // Unlike in OnImport, a cancelled dialog or a wrong extension ends the replacement without a
    // message.
    if (!ChooseFile(path, title, extension) || (extension != "jpg" && extension != "bmp")) return;
    // The old picture stays until the new one is stored (the import below).
    m_path = path;
    // Tells the posted import to take the replace branch; without it the picture would be stored
    // as a new one.
    m_bReplacing = true;
    SetDlgItemText(IDC_MIS_FILE, AfterLastSeparator(path));
    PostMessage(WM_MAPIMAGEIMPORT, 0, 0);
    EnableTextEdits(false);
}

// Does the work for both OnImport and OnReplace, with m_path and m_bReplacing as its real
// arguments, since both message parameters are unused.
LRESULT CDialogMapImageSettings::OnMapImageImport(WPARAM, LPARAM) {
    int width = 0, height = 0;
    bool stored;
    if (m_bReplacing) {
        CString name, description;
        GetNameAndDescription(name, description);
        stored = m_grid.ReplaceCurrentImage(m_path, name, description, width, height);
    } else {
        stored = m_grid.StoreCurrentImage(m_path, width, height);
        if (stored) {
            // The rows are written from the manager's list, so this has to happen before the list
            // is cleared and the layer's pictures are loaded again.
            if (CDatabase* db = shell::SetupDb()) mappicture::InsertNewImageRows(db, m_pManager->MapImages);
            m_pManager->MapImages.clear();
            m_grid.LoadLayerImages(m_layer.MapGroupLayerID);
        }
    }
    // Reset before the failure return, so that neither outcome leaves the replace mode on.
    m_bReplacing = false;
    if (!stored) {
        // A file that gives no picture stores nothing; the screen stays as it was.
        Warn(IDS_MIS_NOT_A_PICTURE);
        // The callers have already changed the file name and locked the text fields, so both are
        // set again from what the screen really holds.
        m_grid.ShowCurrentImageInfo();
        EnableTextEdits(!m_grid.CurrentScreenHasImage());
        return 0;
    }
    CString pixels;
    pixels.Format("%s %d x %d", LoadText(IDS_MIS_PIXELS).GetString(), width, height);
    SetDlgItemText(IDC_MIS_PIXELS, pixels);
    SetDlgItemText(IDC_MIS_FILE, AfterLastSeparator(m_path));
    return 0;
}

void CDialogMapImageSettings::OnDeleteImage() {
    CString name, description;
    GetNameAndDescription(name, description);
    CString question;
    // The loaded text serves as the format string, so it may ask for no argument other than one
    // string.
    question.Format(LoadText(IDS_MIS_ASK_DELETE), name.GetString());
    if (m_grid.GetCurrentScreen() < 0) return;
    if (!m_grid.CurrentScreenHasImage()) {
        Warn(IDS_MIS_NO_IMAGE);
        return;
    }
    if (::MessageBox(m_hWnd, question, _strAppTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    m_grid.DeleteCurrentImage();
    // The screen is free again, so a name for the next import can be typed.
    EnableTextEdits(true);
    for (UINT id : {IDC_MIS_FILE, IDC_MIS_PIXELS, IDC_MIS_NAME, IDC_MIS_DESCRIPTION}) SetDlgItemText(id, "");
}

// ============================================================================
// CImagePreviewStatic

BEGIN_MESSAGE_MAP(CImagePreviewStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CImagePreviewStatic::CImagePreviewStatic() {
    // GDI+ must be running before any Image is made, so each preview control starts it for itself
    // and keeps the token for the shutdown.
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&m_token, &in, nullptr);
}

CImagePreviewStatic::~CImagePreviewStatic() {
    // GDI+ objects must be gone before the shutdown. Left to the member's own destructor, the
    // image would be released too late.
    m_image.reset();
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

void CImagePreviewStatic::SetFilename(const char* path) {
    CConsole::Trace("%s\n", path ? path : "");
    m_path.clear();
    for (const char* p = path ? path : ""; *p;) {
        // UTF-8 to UTF-16, a malformed byte taken as it stands.
        unsigned c = static_cast<unsigned char>(*p++);
        // The lead byte tells how many bytes follow, and the mask then strips its length bits. For
        // C3 A9, more is 1, C3 becomes 3, and (3 << 6) | 29 hex gives E9.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) c &= 0x3F >> more;
        // Stops at the first byte that is no continuation byte. The closing zero is one of those,
        // so a cut-off sequence never reads past the end.
        for (; more && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
        // Code points above FFFF need a surrogate pair: 1F600 less 10000 is F600, which gives D83D
        // and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            m_path.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            m_path.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            m_path.push_back(static_cast<char16_t>(c));
        }
    }
    // The old picture is dropped first, so an empty path or a file that fails to load leaves an
    // empty preview.
    m_image.reset();
    if (!m_path.empty()) {
        auto image = std::make_unique<Gdiplus::Image>(reinterpret_cast<const WCHAR*>(m_path.c_str()));
        if (image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() > 0) m_image = std::move(image);
    }
    if (m_hWnd) Invalidate(TRUE);
}

// The picture is stretched to fill the rectangle, whatever its own proportions.
void CImagePreviewStatic::Draw(CDC* dc, const RECT& r) {
    if (!m_image) return;
    Gdiplus::Graphics g(dc->GetSafeHdc());
    g.DrawImage(m_image.get(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CImagePreviewStatic::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // The background is painted even without a picture; this is what wipes the previous one.
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    Draw(&dc, r);
}

// ============================================================================
// CImageImportDlg

CImageImportDlg::CImageImportDlg(CWnd* pParent)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT,
                  "Picture Files (*.jpg;*.bmp)|*.jpg;*.bmp|", pParent) {
    // The dialog writes the chosen names into this member buffer, which takes the place of the
    // base class's own.
    m_ofn.lpstrFile = m_files;
    m_ofn.nMaxFile = sizeof m_files;
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_IMAGE_IMPORT_TEMPLATE);
    m_title = LoadText(IDS_IMPORT_CAPTION);
    // The structure keeps only the pointer, so the text lives in a member that outlasts DoModal.
    m_ofn.lpstrTitle = m_title.GetString();
}

BOOL CImageImportDlg::OnInitDialog() {
    if (CWnd* t = GetTemplateWnd()) {
        // The preview control belongs to the template window, not to the dialog itself, and paints
        // through CImagePreviewStatic from here on.
        m_preview.SubclassDlgItem(IDC_IMPORT_PREVIEW, t);
    }
    SetControlText(IDOK, LoadText(IDS_IMPORT_OK));
    SetControlText(IDCANCEL, LoadText(IDS_IMPORT_CANCEL));
    return TRUE;
}

// The shown file belonged to the folder just left, so the preview is emptied.
void CImageImportDlg::OnFolderChange() { ShowPreview(""); }

void CImageImportDlg::OnFileNameChange() { CConsole::Trace("%s\n", GetTypedName().Left(260).GetString()); }

void CImageImportDlg::OnItemChange(const char* path) {
    if (!path || !*path) {
        ShowPreview("");
        return;
    }
    // Only the name is passed on, because ShowPreview puts the current folder in front of it.
    ShowPreview(AfterLastSeparator(path));
}

// An empty name clears the preview; null is not allowed. With the folder "C:/maps" the name
// "a.jpg" loads "C:/maps/a.jpg".
void CImageImportDlg::ShowPreview(const char* name) {
    m_previewName = name;
    if (m_preview.m_hWnd) {
        if (*name) {
            CString path = GetCurrentFolder() + "/" + name;
            m_preview.SetFilename(path);
        } else {
            m_preview.SetFilename("");
        }
    }
    if (CWnd* t = GetTemplateWnd()) t->SetDlgItemText(IDC_IMPORT_PREVIEW_NAME, m_previewName);
}

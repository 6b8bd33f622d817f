// The add, edit and properties dialogs of a site.
#include <devices/DialogSite.h>

#include "DbUse.h"
#include "DevicesUi.h"

#include <devices/DialogSiteManager.h>

#include "AdminUi.h"
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/resource.h>
#include <win/utf8text.h>

#include <cstring>

namespace devices {

// The result is an index into the image list that SetUpTree fills, so these numbers and the icon
// order there have to change together. Kind 2, for example, gives 5, which is the sixth icon of
// that list, 861. A kind not named here falls to 4, icon 857.
int SiteDeviceImage(int modelID) {
    switch (GetModelKind(modelID)) {
    case 1: return 2;
    case 3: return 3;
    case 2: return 5;
    default: return 4;
    }
}

// Builds plain nodes without touching a control; InsertNodes later copies them into the tree.
// Administrators get the whole device cache, while other users get one device per access record,
// looked up in the cache by DeviceID. Up to two roots come back, devices before salvos, and a root
// is left out when its source list is empty.
std::vector<tagSiteTreeNode> BuildSiteTree(int userGroupID, const std::vector<tagDeviceCameraInfo>& cache,
                                           const std::vector<tagDeviceAccessInfo>& access,
                                           const std::vector<tagScreenLayoutNode>& layouts) {
    // strnlen stops at the field size, so a name that fills its array with no terminating zero is
    // not read beyond its end.
    auto field = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
    std::vector<tagSiteTreeNode> roots;
    tagSiteTreeNode devicesRoot{std::string(LoadText(IDS_SITE_DEVICES)), kSiteImageFolder, {}};
    if (userGroupID == kAdministratorsGroupID) {
        for (const tagDeviceCameraInfo& d : cache) {
            tagSiteTreeNode dev{field(d.Name, sizeof d.Name), SiteDeviceImage(d.ModelID), {}};
            // The channel count comes from the record, so it is capped at kMaxCameras before it
            // serves as an index into CameraName. A count of zero or less gives a device node
            // without cameras. Channels with an empty name are kept in this branch.
            const int n = std::min(d.NumberOfChannels, kMaxCameras);
            for (int i = 0; i < n; ++i)
                dev.children.push_back({field(d.CameraName[i], sizeof d.CameraName[i]), kSiteImageCamera, {}});
            devicesRoot.children.push_back(std::move(dev));
        }
        // The root is moved into the result, so devicesRoot must not be read after this point.
        if (!cache.empty()) roots.push_back(std::move(devicesRoot));
    } else {
        for (const tagDeviceAccessInfo& a : access) {
            // The pointer refers into the cache vector and stays valid because the cache is not
            // changed while the tree is built.
            const tagDeviceCameraInfo* d = nullptr;
            for (const tagDeviceCameraInfo& c : cache)
                if (c.DeviceID == a.DeviceID) {
                    d = &c;
                    break;
                }
            // An access record for a device that is not in the cache has no name or model to show,
            // so it adds no node.
            if (!d) continue;
            tagSiteTreeNode dev{field(d->Name, sizeof d->Name), SiteDeviceImage(d->ModelID), {}};
            const int n = std::min(a.FlagCount, kMaxCameras);
            for (int i = 0; i < n; ++i) {
                // A camera needs its access flag set and an index below the device's real channel
                // count. With 16 flags and a device of 4 channels, nothing past index 3 is shown,
                // whatever the later flags say.
                if (!a.Flags[i] || i >= d->NumberOfChannels) continue;
                std::string name = field(d->CameraName[i], sizeof d->CameraName[i]);
                // Unlike the administrator branch, a channel without a name is dropped here.
                if (!name.empty()) dev.children.push_back({std::move(name), kSiteImageCamera, {}});
            }
            devicesRoot.children.push_back(std::move(dev));
        }
        // The test is on the access list and not on the nodes made, so a user whose records all
        // miss the cache still gets the root, with nothing under it.
        if (!access.empty()) roots.push_back(std::move(devicesRoot));
    }
    if (!layouts.empty()) {
        tagSiteTreeNode salvos{std::string(LoadText(IDS_SITE_SALVOS)), kSiteImageSalvo, {}};
        for (const tagScreenLayoutNode& l : layouts)
            salvos.children.push_back({field(l.Name, sizeof l.Name), kSiteImageSalvo, {}});
        roots.push_back(std::move(salvos));
    }
    return roots;
}

}  // namespace devices

namespace {

using namespace zyv::res;
using devices::LoadText;

constexpr UINT kSiteIcon = 858;
const DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The tree shows its items' tool tips itself, not the control's own.
const DWORD kTree =
    WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS;

// The function-local static is built on the first call, so the tables are complete by the time the
// registrar below hands out their address, and they last until the program ends. Both templates
// use IDC_SITE_TREE, which lets SetUpTree serve either dialog. In the properties template the name
// and description labels start empty because OnInitDialog writes the site's values into them.
const Source& Resources() {
    static const Source s{
        {
            {IDS_SITE_ENTER_NAME, "Введите имя сайта."},
            {IDS_SITE_NAME_USED, "Данное имя сайта уже используется.\nВыберите другое имя."},
            {IDS_SITE_NO_SITES, "База данных не содержит сайтов."},
            {IDS_SITE_ADD_CAPTION, "Добавить сайт"},
            {IDS_SITE_EDIT_CAPTION, "Изменить сайт"},
            {IDS_SP_GENERAL, "Общие характеристики"},
            {IDS_SP_ENTITIES, "Просматриваемые объекты"},
        },
        {
            {IDD_SITE,
             "Сайт",
             kDialog,
             0,
             0,
             240,
             270,
             "MS Sans Serif",
             8,
             {LText("Имя:", IDC_SITE_NAME_LABEL, 7, 9, 50, 10),
              EditText(IDC_SITE_NAME, 60, 7, 173, 13, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER),
              LText("Описание:", IDC_SITE_DESC_LABEL, 7, 27, 50, 10),
              EditText(IDC_SITE_DESC, 60, 25, 173, 13, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER),
              GroupBox("Доступные устройства", IDC_SITE_TREE_FRAME, 7, 44, 226, 198),
              Control("", IDC_SITE_HIDDEN_FRAME, "Button", BS_GROUPBOX, 7, 44, 226, 198),
              Control("", IDC_SITE_TREE, WC_TREEVIEW, kTree, 14, 56, 212, 180),
              DefPushButton("OK", IDOK, 128, 249, 50, 14), PushButton("Отмена", IDCANCEL, 183, 249, 50, 14)}},
            {IDD_SITE_PROPERTY,
             "Свойства сайта",
             kDialog,
             0,
             0,
             240,
             250,
             "MS Sans Serif",
             8,
             {Control("", IDC_SP_TAB, "SysTabControl32", WS_TABSTOP, 7, 7, 226, 216),
              Icon(176, IDC_SP_ICON, 14, 26, 20, 20), LText("", IDC_SITE_NAME_LABEL, 40, 30, 186, 10),
              Control("", IDC_SP_LINE, "Static", SS_ETCHEDHORZ, 14, 50, 212, 2),
              LText("Описание:", IDC_SP_DESC_TITLE, 14, 58, 60, 10),
              LText("", IDC_SITE_DESC_LABEL, 78, 58, 148, 60),
              Control("", IDC_SP_FRAME, "Button", BS_GROUPBOX, 14, 26, 212, 190),
              Control("", IDC_SITE_TREE, WC_TREEVIEW, kTree, 14, 26, 212, 190),
              DefPushButton("Закрыть", IDOK, 183, 229, 50, 14)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// The constructor of the static object registers the tables during static initialization, before a
// dialog here can ask for its template.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

// A list that already has a handle is left alone, so a second call does not append the icons
// again. Indices follow the order of ids, and an icon that fails to load leaves no gap: the ones
// after it move down by one.
void MakeIcons(CImageList& list, std::initializer_list<UINT> ids) {
    if (list.GetSafeHandle() || !list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) return;
    list.SetBkColor(GetSysColor(COLOR_WINDOW));
    for (UINT id : ids)
        if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
            list.Add(icon);
            ::DestroyIcon(icon);
        }
}

// Walks the nodes depth first and recurses for the children, so the tree keeps the order
// BuildSiteTree chose. Each item gets an explicit unchecked state, which is the state
// CheckSiteEntries looks for before it toggles an item.
void InsertNodes(CTreeCtrlSiteViewableEntities& tree, const std::vector<devices::tagSiteTreeNode>& nodes,
                 HTREEITEM parent) {
    for (const devices::tagSiteTreeNode& n : nodes) {
        HTREEITEM item = tree.InsertItem(n.text.c_str(), n.image, n.image, parent, TVI_LAST);
        tree.SetCheckState(item, CTreeCtrlSiteViewableEntities::kUnchecked);
        InsertNodes(tree, n.children, item);
        // Expanding has to wait until the children are in, because a tree view does not expand an
        // item that has none.
        tree.Expand(item, TVE_EXPAND);
    }
}

// Reads a fixed-size character field up to its zero or its full size n, whichever comes first.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

}  // namespace

// ---- what the three dialogs share -------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogSiteBase, CDialog)
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDialogSiteBase::SetUpTree(int nMode) {
    // Needs the dialog's controls to exist, so callers run it after CDialog::OnInitDialog.
    // Subclassing comes first because the calls below go through m_tree.
    m_tree.SubclassDlgItem(IDC_SITE_TREE, this);
    m_tree.SetMode(nMode);
    m_tree.SetItemHeight(18);
    // A tree view takes state image 0 to mean no state image, so the first entry is a filler and
    // states 1 to 3 show icons 140, 141 and 142. In the second list the positions matter to
    // SiteDeviceImage and to the kSiteImage constants.
    MakeIcons(m_states, {140, 140, 141, 142});
    MakeIcons(m_images, {856, 856, 162, 855, 857, 861, 863, 173, 862, 174});
    m_tree.SetImageList(&m_states, TVSIL_STATE);
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    // WM_SETFONT does not hand the font over to the control, so both fonts are members that must
    // outlive it. The bold one is made here too, though the tree does not use it: the add dialog
    // puts it on its name label.
    if (!m_font.GetSafeHandle()) admin::MakeDialogFont(m_font, FW_NORMAL);
    if (!m_boldFont.GetSafeHandle()) admin::MakeDialogFont(m_boldFont, FW_SEMIBOLD);
    m_tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_tree.SetBkColor(GetSysColor(COLOR_WINDOW));
    // The tree is a snapshot of the user's caches at this moment. A later change to them does not
    // reach an open dialog.
    InsertNodes(m_tree, devices::BuildSiteTree(_UserInfo.UserGroupID, _DeviceCache, _CameraAccess, _ScreenLayouts),
                TVI_ROOT);
    if (HTREEITEM first = m_tree.GetRootItem()) m_tree.SelectItem(first);
}

// Carries the entries read by LoadSiteFor over to the tree, so it must run after both LoadSiteFor
// and SetUpTree. Items are toggled only while unchecked, so that an entry listed twice does not
// switch its item back.
void CDialogSiteBase::CheckSiteEntries() {
    CTalvoraApp* app = TalvoraApp();
    for (const tagSubSiteDeviceInfo& c : m_loadedEntries.cameras) {
        // The ids are turned into the names now in the cache, since the tree is searched by text.
        // An entry whose device or camera yields an empty name has no item to find and is passed
        // over.
        const CString device = app ? app->GetCachedDeviceName(c.DeviceID) : CString();
        const CString camera = app ? app->GetCachedCameraName(c.DeviceID, c.CameraNumber) : CString();
        if (device.IsEmpty() || camera.IsEmpty()) continue;
        HTREEITEM item = m_tree.FindCameraItem(device, camera);
        if (item && m_tree.GetCheckState(item) == CTreeCtrlSiteViewableEntities::kUnchecked) m_tree.ToggleCheck(item);
    }
    CDatabase* db = shell::SetupDb();
    for (const tagSubSiteScreenLayoutInfo& l : m_loadedEntries.salvos) {
        // With a database, a negative type means the layout was not found and brings up a message.
        // A type of 0 is skipped silently, as is everything when there is no database, where -1
        // stands in for the type. Types from 1 upward go on to the tree search.
        const int type = db ? devices::ScreenLayoutType(*db, l.ScreenLayoutID) : -1;
        if (db && type < 0) shell::ShowStringBox(IDS_SITE_NO_SALVO);
        if (type < 1) continue;
        // Salvos are looked up by the name stored with the site, whereas cameras go through their
        // ids.
        HTREEITEM item = m_tree.FindScreenLayoutItem(Field(l.ScreenLayoutName, sizeof l.ScreenLayoutName).c_str());
        if (item && m_tree.GetCheckState(item) == CTreeCtrlSiteViewableEntities::kUnchecked) m_tree.ToggleCheck(item);
    }
}

// Both members are cleared before anything can fail, so a failed load does not leave the values of
// an earlier site behind. It needs no window and is called from SetSite, before the dialog is
// shown.
bool CDialogSiteBase::LoadSiteFor(const tagSiteInfo& site) {
    m_loaded = tagSiteInfo{};
    m_loadedEntries = {};
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    if (devices::LoadSite(*db, site, m_loaded, m_loadedEntries) == devices::StoreResult::Stored) return true;
    shell::ShowStringBox(IDS_SITE_NO_SITES);
    return false;
}

void CDialogSiteBase::Warn(UINT nText) {
    ::MessageBox(m_hWnd, LoadText(nText), LoadText(IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
}

HCURSOR CDialogSiteBase::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(::LoadIcon(nullptr, MAKEINTRESOURCE(kSiteIcon)));
}

void CDialogSiteBase::OnDestroy() {
    // The entries serve only to set the first check marks, so they are released with the window.
    m_loadedEntries = {};
    CDialog::OnDestroy();
}

// ---- add and edit -----------------------------------------------------------------------

BOOL CDialogAddSite::OnInitDialog() {
    CDialog::OnInitDialog();
    // A negative EditedSiteID stands for a new site. The same value goes to the name test and into
    // the record in OnOK.
    SetWindowText(LoadText(EditedSiteID() < 0 ? IDS_SITE_ADD_CAPTION : IDS_SITE_EDIT_CAPTION));
    admin::SetDialogIcon(*this);
    SetUpTree(CTreeCtrlSiteViewableEntities::kModeEditable);
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(IDC_SITE_NAME))) e->SetLimitText(255);
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(IDC_SITE_DESC))) e->SetLimitText(255);
    // This has to follow SetUpTree, which creates the bold font.
    if (CWnd* label = GetDlgItem(IDC_SITE_NAME_LABEL)) label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_boldFont)), TRUE);
    return TRUE;
}

// Turns the check marks back into records. Tree items are matched by their text, so devices,
// cameras and salvos are looked up again by name. The result is built from the tree alone and does
// not consult m_loadedEntries. Checked cameras and salvos count; the check state of a device or
// root is not read.
devices::tagSiteEntries CDialogAddSite::CollectCheckedEntries() {
    devices::tagSiteEntries e;
    // The roots are recognized by their titles, so these must be the same strings that
    // BuildSiteTree gave them.
    const CString devicesTitle = LoadText(IDS_SITE_DEVICES), salvosTitle = LoadText(IDS_SITE_SALVOS);
    for (HTREEITEM root = m_tree.GetRootItem(); root; root = m_tree.GetNextSiblingItem(root)) {
        const CString title = m_tree.GetItemText(root);
        if (title == devicesTitle) {
            for (HTREEITEM dev = m_tree.GetChildItem(root); dev; dev = m_tree.GetNextSiblingItem(dev)) {
                // A device without cameras can add no record, so the cache search is spared.
                if (!m_tree.GetChildItem(dev)) continue;
                const CString name = m_tree.GetItemText(dev);
                const tagDeviceCameraInfo* cached = nullptr;
                for (const tagDeviceCameraInfo& d : _DeviceCache)
                    if (name == Field(d.Name, sizeof d.Name).c_str()) {
                        cached = &d;
                        break;
                    }
                if (!cached) continue;
                const int n = std::min(cached->NumberOfChannels, devices::kMaxCameras);
                for (HTREEITEM cam = m_tree.GetChildItem(dev); cam; cam = m_tree.GetNextSiblingItem(cam)) {
                    if (m_tree.GetCheckState(cam) != CTreeCtrlSiteViewableEntities::kChecked) continue;
                    const CString camName = m_tree.GetItemText(cam);
                    // The loop index counts channels from 0 while CameraNumber counts from 1: a
                    // match at index 0 is stored as camera 1. The break after the push keeps it to
                    // one record per tree item.
                    for (int i = 0; i < n; ++i) {
                        if (camName != Field(cached->CameraName[i], sizeof cached->CameraName[i]).c_str()) continue;
                        tagSubSiteDeviceInfo c{};
                        c.DeviceID = cached->DeviceID;
                        // The size is that of the destination, so the cached Name must be at least
                        // as long as DeviceName.
                        std::memcpy(c.DeviceName, cached->Name, sizeof c.DeviceName);
                        c.CameraID = cached->CameraID[i];
                        c.CameraNumber = i + 1;
                        zyv::Utf8CopyToField(c.CameraName, camName.GetString());
                        e.cameras.push_back(c);
                        break;
                    }
                }
            }
        } else if (title == salvosTitle) {
            CDatabase* db = shell::SetupDb();
            for (HTREEITEM item = m_tree.GetChildItem(root); item; item = m_tree.GetNextSiblingItem(item)) {
                if (m_tree.GetCheckState(item) != CTreeCtrlSiteViewableEntities::kChecked) continue;
                const CString name = m_tree.GetItemText(item);
                // The id is looked up for the current user. When the layout is not found, the user
                // sees a message and the collection goes on without it; without a database the
                // checked salvos are skipped silently.
                const int id = db ? devices::FindUserScreenLayout(*db, _UserInfo.UserID, name) : -1;
                if (id < 0) {
                    if (db) shell::ShowStringBox(IDS_SITE_NO_SALVO);
                    continue;
                }
                tagSubSiteScreenLayoutInfo l{};
                l.ScreenLayoutID = id;
                zyv::Utf8CopyToField(l.ScreenLayoutName, name.GetString());
                e.salvos.push_back(l);
            }
        }
    }
    return e;
}

// The checks run from cheap to costly: membership, an empty name, then the name test in the
// database. Each failure returns before EndDialog, so the dialog stays open with what was typed.
// The tree is read only after they have passed.
void CDialogAddSite::OnOK() {
    CString name, description;
    GetDlgItemText(IDC_SITE_NAME, name);
    GetDlgItemText(IDC_SITE_DESC, description);
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->IsUserInGroup(_UserInfo.UserID, _UserInfo.UserGroupID)) {
        // Posting rather than sending lets this handler return before the main window begins to
        // close.
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
        return;
    }
    if (name.IsEmpty()) {
        Warn(IDS_SITE_ENTER_NAME);
        GetDlgItem(IDC_SITE_NAME)->SetFocus();
        return;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // A name the rows cannot be read for counts as used: nothing is written on a guess.
    if (devices::TestSiteName(*db, _UserInfo.UserID, name, EditedSiteID()) != devices::SiteNameTest::Free) {
        Warn(IDS_SITE_NAME_USED);
        GetDlgItem(IDC_SITE_NAME)->SetFocus();
        return;
    }
    // Zeroing the record first gives the fields not set below a defined value.
    tagSiteInfo site{};
    site.SiteID = EditedSiteID();
    site.UserID = _UserInfo.UserID;
    zyv::Utf8CopyToField(site.Name, name.GetString());
    zyv::Utf8CopyToField(site.Description, description.GetString());
    devices::tagSiteEntries entries = CollectCheckedEntries();
    Save(site, entries);
    EndDialog(IDOK);
}

// The manager's list gets the new site only after the database has stored it, so the list shows no
// row that was not saved. The count must be updated after the push, because the list control holds
// no rows of its own.
void CDialogAddSite::Save(tagSiteInfo& site, devices::tagSiteEntries& entries) {
    CDatabase* db = shell::SetupDb();
    if (!db || devices::InsertSite(*db, site, entries) != devices::StoreResult::Stored) return;
    if (!m_pOwner) return;
    m_pOwner->Sites().push_back(site);
    m_pOwner->UpdateSiteListCount();
}

// Call this before DoModal, since OnInitDialog reads what is loaded here. The manager is only
// pointed to and must outlive the dialog.
void CDialogEditSite::SetSite(CDialogSiteManager* pManager, const tagSiteInfo& site) {
    m_pOwner = pManager;
    LoadSiteFor(site);
}

BOOL CDialogEditSite::OnInitDialog() {
    // The base call builds the tree and sets the text limits, and the check marks need that tree.
    CDialogAddSite::OnInitDialog();
    CheckSiteEntries();
    SetDlgItemText(IDC_SITE_NAME, Field(m_loaded.Name, sizeof m_loaded.Name).c_str());
    SetDlgItemText(IDC_SITE_DESC, Field(m_loaded.Description, sizeof m_loaded.Description).c_str());
    return TRUE;
}

// Writes the changed site back and then replaces the manager's copy. A site that is no longer in
// the database gets a message; other failures leave the list as it was without one.
void CDialogEditSite::Save(tagSiteInfo& site, devices::tagSiteEntries& entries) {
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    const devices::StoreResult r = devices::UpdateSite(*db, site, entries);
    if (r == devices::StoreResult::NotFound) shell::ShowStringBox(IDS_SITE_NO_SITES);
    if (r != devices::StoreResult::Stored || !m_pOwner) return;
    std::vector<tagSiteInfo>& sites = m_pOwner->Sites();
    // The row is the manager's current selection. It still names the edited site because the
    // manager is disabled while this modal dialog is open. The range check covers a selection of
    // -1.
    const int row = m_pOwner->SelectedSite();
    if (row >= 0 && row < static_cast<int>(sites.size())) sites[static_cast<size_t>(row)] = site;
    m_pOwner->UpdateSiteListCount();
}

// ---- properties -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogSiteProperty, CDialogSiteBase)
ON_NOTIFY(TCN_SELCHANGE, IDC_SP_TAB, OnTabChange)
END_MESSAGE_MAP()

void CDialogSiteProperty::SetSite(CDialogSiteManager* pManager, const tagSiteInfo& site) {
    // As with the edit dialog, the site has to be loaded before DoModal.
    m_pManager = pManager;
    LoadSiteFor(site);
}

BOOL CDialogSiteProperty::OnInitDialog() {
    CDialog::OnInitDialog();
    admin::SetDialogIcon(*this);
    SetUpTree(CTreeCtrlSiteViewableEntities::kModeReadOnly);
    // The marks are set by code even though the tree is in its read-only mode.
    CheckSiteEntries();
    m_tab.SubclassDlgItem(IDC_SP_TAB, this);
    m_tab.InsertItem(0, LoadText(IDS_SP_GENERAL));
    m_tab.InsertItem(1, LoadText(IDS_SP_ENTITIES));
    m_tab.SetCurSel(0);
    // Both pages share one dialog, so the first is shown explicitly to hide the tree, which the
    // template creates visible.
    ShowPage(1);
    SetDlgItemText(IDC_SITE_NAME_LABEL, Field(m_loaded.Name, sizeof m_loaded.Name).c_str());
    SetDlgItemText(IDC_SITE_DESC_LABEL, Field(m_loaded.Description, sizeof m_loaded.Description).c_str());
    return TRUE;
}

// Pages count from 1: page 1 is the general text, page 2 the tree. The group frame stays hidden on
// both, and any other number hides everything handled here.
void CDialogSiteProperty::ShowPage(int nPage) {
    const int general = nPage == 1 ? SW_SHOW : SW_HIDE;
    for (UINT id : {IDC_SP_ICON, IDC_SITE_NAME_LABEL, IDC_SP_LINE, IDC_SP_DESC_TITLE, IDC_SITE_DESC_LABEL})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(general);
    if (CWnd* w = GetDlgItem(IDC_SP_FRAME)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_SITE_TREE)) w->ShowWindow(nPage == 2 ? SW_SHOW : SW_HIDE);
}

void CDialogSiteProperty::OnTabChange(NMHDR*, LRESULT* pResult) {
    // Tab indices start at 0, hence the added 1. With no tab selected GetCurSel gives -1, which
    // becomes page 0 and shows neither page.
    ShowPage(m_tab.GetCurSel() + 1);
    if (pResult) *pResult = 0;
}

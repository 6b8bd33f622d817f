// The map viewer's view: the tree of the user's maps, the grid, the events
// and the instant requests.
#include <siteviewer/BrisvaneView.h>

#include <siteviewer/Brisvane.h>
#include <siteviewer/MainFrame.h>
#include <siteviewer/resource.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <mappicture/DialogComponentDetail.h>
#include <mfc/msgbox.h>
#include <win/utf8text.h>
#include <win/window.h>
#include <zyvcommon/Console.h>

#include <cstddef>
#include <cstring>

// The request blocks as the client and the instant viewer read them.
static_assert(sizeof(tagInstantPlayerRequest) == 8080 && sizeof(tagDeviceInfo) == 5680);
static_assert(sizeof(tagSmallCameraInfo) == 6216 && sizeof(tagPlugInDeviceInfo) == 1576);
static_assert(sizeof(tagSnapshotOptInfo) == 268 && offsetof(tagSnapshotOptInfo, FolderName) == 8 &&
              offsetof(tagSnapshotOptInfo, FileFormat) == 264);
static_assert(sizeof(tagDeviceEventInfo) == CD_EVENTRECORD_SIZE && CD_VIDEOOPTION_SIZE == 48 &&
              CD_WINDOWPOSINFO_SIZE == 72);

using namespace brisvane;
using clientdb::UseRecordset;
using zyv::Utf8CopyToField;

namespace {
CBrisvaneView* s_pView = nullptr;
constexpr UINT kTreeId = 3001, kGridId = 3002;
constexpr int kTreeWidth = 250;

CDatabase* AppDatabase() { return BrisvaneApp() ? BrisvaneApp()->SetupDatabase() : nullptr; }

// Tree item data: a layer or an image, told apart by the low bit.
DWORD_PTR LayerData(tagMapGroupLayerInfo* l) { return reinterpret_cast<DWORD_PTR>(l); }
DWORD_PTR ImageData(tagMapImageInfo* i) { return reinterpret_cast<DWORD_PTR>(i) | 1; }
}  // namespace

IMPLEMENT_DYNCREATE(CBrisvaneView, CView)

BEGIN_MESSAGE_MAP(CBrisvaneView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_MAPEVENT, OnMapEvent)
ON_MESSAGE(WM_TREELIST_SELCHANGE_MOUSE, OnTreeSelect)
ON_MESSAGE(WM_TREELIST_SELCHANGE_KEY, OnTreeSelect)
END_MESSAGE_MAP()

CBrisvaneView* CBrisvaneView::Get() { return s_pView; }

CBrisvaneView::CBrisvaneView()
    : m_maps(AppDatabase, BrisvaneApp() ? BrisvaneApp()->m_nUserID : 0,
             BrisvaneApp() ? BrisvaneApp()->m_nUserGroupID : 0) {
    s_pView = this;
}

CBrisvaneView::~CBrisvaneView() {
    if (s_pView == this) s_pView = nullptr;
}

int CBrisvaneView::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1) return -1;
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, kTreeWidth, 400), this, kTreeId)) return -1;
    m_tree.SetStyle(TLC_TREELIST | TLC_SHOWSELALWAYS | TLC_SHOWSELFULLROWS | TLC_HEADER | TLC_BUTTON | TLC_ROOTLINE |
                    TLC_TREELINE);
    m_tree.SetBkColor(BrisvaneApp() ? BrisvaneApp()->m_crWindow : GetSysColor(COLOR_WINDOW));
    m_tree.InsertColumn("Карта", TLF_TEXTALIGN_LEFT, 170);
    m_tree.InsertColumn("", TLF_TEXTALIGN_LEFT, 70);
    if (!m_grid.CreateGrid(this, CRect(kTreeWidth, 0, 800, 600), kGridId)) return -1;
    m_grid.SetView(this, &m_maps);
    return 0;
}

void CBrisvaneView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    Reload();
    if (auto* frame = dynamic_cast<brisvane::CMainFrame*>(GetParentFrame())) frame->SetView(this);
}

void CBrisvaneView::Layout() {
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    const int left = m_bSidePanels ? kTreeWidth : 0;
    if (m_tree.m_hWnd) {
        m_tree.MoveWindow(0, 0, kTreeWidth, rc.Height());
        m_tree.ShowWindow(m_bSidePanels ? SW_SHOW : SW_HIDE);
    }
    if (m_grid.m_hWnd) m_grid.MoveWindow(left, 0, rc.Width() - left, rc.Height());
}

void CBrisvaneView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    Layout();
}

void CBrisvaneView::Reload() {
    m_grid.ShowLayer(nullptr);
    for (int i = 0; i < CWndBrisvaneManager::kCells; ++i)
        if (CWndMap* c = m_grid.Cell(i)) {
            c->ClearMapImage();
            c->SetImageRecord(nullptr);
            c->ClearSelection();
        }
    m_maps.Reload();
    FillTree();
    for (tagMapGroupInfo* g : m_maps.TreeGroups())
        if (!g->Layers.empty()) {
            ShowLayer(g->Layers.front());
            break;
        }
}

void CBrisvaneView::FillTree() {
    if (!m_tree.m_hWnd) return;
    m_tree.DeleteAllItems();
    for (tagMapGroupInfo* g : m_maps.TreeGroups()) {
        CTreeListItem* group = m_tree.InsertItem(g->Name);
        for (tagMapGroupLayerInfo* l : g->Layers) {
            CTreeListItem* layer = m_tree.InsertItem(l->Name, group);
            m_tree.SetItemData(layer, LayerData(l));
            for (tagMapImageInfo* image : l->Slots) {
                if (!image) continue;
                CTreeListItem* item = m_tree.InsertItem(image->Name, layer);
                m_tree.SetItemData(item, ImageData(image));
            }
            m_tree.Expand(layer, TLE_EXPAND);
        }
        m_tree.Expand(group, TLE_EXPAND);
    }
}

LRESULT CBrisvaneView::OnTreeSelect(WPARAM, LPARAM lParam) {
    auto* item = reinterpret_cast<CTreeListItem*>(lParam);
    if (!item) return 0;
    const DWORD_PTR data = m_tree.GetItemData(item);
    if (!data) return 0;
    if (data & 1) ShowMap(reinterpret_cast<tagMapImageInfo*>(data & ~DWORD_PTR{1}));
    else ShowLayer(reinterpret_cast<tagMapGroupLayerInfo*>(data));
    return 0;
}

void CBrisvaneView::ShowLayer(tagMapGroupLayerInfo* layer) {
    if (!layer) return;
    const int k = layer->LayoutSize < 1 ? 1 : layer->LayoutSize > 8 ? 8 : layer->LayoutSize;
    m_grid.m_bMaximized = false;
    m_grid.m_nMaximized = -1;
    m_grid.SetVisibleCount(k * k);
    m_grid.ShowLayer(layer);
    m_grid.ArrangeCells();
}

void CBrisvaneView::ShowMap(tagMapImageInfo* image) {
    if (!image || !image->Layer) return;
    if (m_grid.CurrentLayer() != image->Layer) ShowLayer(image->Layer);
    if (image->ScreenNumber < 0 || image->ScreenNumber >= CWndBrisvaneManager::kCells) return;
    m_grid.SendMessage(WM_MAPWND_CLICK, static_cast<WPARAM>(image->ScreenNumber), 0);
    if (m_grid.m_nVisible > 1) {
        m_grid.m_bMaximized = true;
        m_grid.m_nMaximized = image->ScreenNumber;
        m_grid.ArrangeCells();
    }
}

LRESULT CBrisvaneView::OnMapEvent(WPARAM wParam, LPARAM) {
    const auto* event = reinterpret_cast<const tagDeviceEventInfo*>(wParam);
    if (!event) return 0;
    // The grid repaints after the event is applied in full.
    if (m_maps.ApplyEvent(*event)) m_grid.ScheduleBlink();
    return 0;
}

bool CBrisvaneView::LoadDeviceInfo(int deviceId) {
    std::memset(&m_camera, 0, sizeof m_camera);
    CDatabase* db = AppDatabase();
    if (!db) return false;
    tagDeviceInfo info{};
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d", deviceId);
    UseRecordset<CRSDevice>(db, filter, nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        info.DeviceID = rs.m_DeviceID;
        Utf8CopyToField(info.Name, rs.m_Name.GetString());
        Utf8CopyToField(info.Description, rs.m_Description.GetString());
        info.ModelID = rs.m_ModelID;
        info.FirmwareID = rs.m_FirmwareID;
        Utf8CopyToField(info.SerialNumber, rs.m_SerialNumber.GetString());
        Utf8CopyToField(info.ConnectionType, rs.m_ConnectionType.GetString());
        Utf8CopyToField(info.Connection, rs.m_Connection.GetString());
        info.Port = rs.m_Port;
        Utf8CopyToField(info.UserName, rs.m_UserName.GetString());
        Utf8CopyToField(info.Password, clientdb::OpenCredential(rs.m_Password.GetString()).c_str());
        Utf8CopyToField(info.AdministratorOfDevice, rs.m_AdministratorOfDevice.GetString());
        Utf8CopyToField(info.ContactPhoneNumber, rs.m_ContactPhoneNumber.GetString());
        const CString* locations[5] = {&rs.m_Location1, &rs.m_Location2, &rs.m_Location3, &rs.m_Location4,
                                       &rs.m_Location5};
        for (int i = 0; i < 5; ++i) Utf8CopyToField(info.Location[i], locations[i]->GetString());
        const CString* notes[4] = {&rs.m_Notes1, &rs.m_Notes2, &rs.m_Notes3, &rs.m_Notes4};
        for (int i = 0; i < 4; ++i) Utf8CopyToField(info.Notes[i], notes[i]->GetString());
        info.Port2 = rs.m_Port2;
        info.Port3 = rs.m_Port3;
        info.Port4 = rs.m_Port4;
        info.Port5 = rs.m_Port5;
    });
    if (!found) return false;
    CString model;
    model.Format("[ModelID] = %d", info.ModelID);
    UseRecordset<CRSModel>(db, model, nullptr, [&](CRSModel& rs) {
        if (rs.IsEOF()) return;
        Utf8CopyToField(info.ModelName, rs.m_ModelName.GetString());
        info.NumberOfChannels = rs.m_NumberOfChannels;
    });
    CString firmware;
    firmware.Format("[FirmwareID] = %d", info.FirmwareID);
    UseRecordset<CRSFirmware>(db, firmware, nullptr, [&](CRSFirmware& rs) {
        if (!rs.IsEOF()) Utf8CopyToField(info.FirmwareName, rs.m_FirmwareName.GetString());
    });
    std::memcpy(m_camera.DeviceInfo, &info, sizeof info);
    std::memset(info.Password, 0, sizeof info.Password);
    return true;
}

bool CBrisvaneView::LoadCameraRow(int deviceId, int cameraNumber) {
    CDatabase* db = AppDatabase();
    if (!db) return false;
    bool found = false;
    CString filter;
    filter.Format("[DeviceID] = %d AND [CameraNumber] = %d", deviceId, cameraNumber);
    UseRecordset<brisvane::CRSCamera>(db, filter, nullptr, [&](brisvane::CRSCamera& rs) {
        if (rs.IsEOF()) return;
        found = true;
        m_camera.CameraID = rs.m_CameraID;
        Utf8CopyToField(m_camera.CameraName, rs.m_Name.GetString());
    });
    return found;
}

LRESULT CBrisvaneView::SendInstantPlayRequest(const tagSubMapComponentsDeviceInfo* camera) {
    if (!camera) return 0;
    CBrisvaneApp* app = BrisvaneApp();
    std::memset(&m_playRequest, 0, sizeof m_playRequest);
    m_playRequest.Source = 1;
    m_playRequest.DeviceID = camera->DeviceID;
    m_playRequest.CameraNumber = camera->ComponentsNumber2;
    m_playRequest.UserID = app ? app->m_nUserID : 0;
    m_playRequest.DeviceID2 = camera->DeviceID;
    if (!LoadDeviceInfo(camera->DeviceID)) return 0;
    std::memcpy(&m_playRequest.DeviceInfo, m_camera.DeviceInfo, sizeof m_playRequest.DeviceInfo);
    // The client never passes the device's password on: it does not leave
    // this program either.
    std::memset(m_playRequest.DeviceInfo.Password, 0, sizeof m_playRequest.DeviceInfo.Password);
    std::memset(reinterpret_cast<tagDeviceInfo*>(m_camera.DeviceInfo)->Password, 0, sizeof(tagDeviceInfo::Password));
    std::memcpy(m_playRequest.DeviceName, m_playRequest.DeviceInfo.Name, sizeof m_playRequest.DeviceName);
    m_playRequest.CameraNumber2 = camera->ComponentsNumber2;
    if (!LoadCameraRow(camera->DeviceID, camera->ComponentsNumber2)) return 0;
    m_playRequest.CameraID = m_camera.CameraID;
    Utf8CopyToField(m_playRequest.CameraName, m_camera.CameraName);
    Utf8CopyToField(m_playRequest.CameraName2, m_camera.CameraName);
    if (!app || !app->m_hClientWnd) return 0;
    COPYDATASTRUCT cds{CD_INSTANTPLAYREQUEST, CD_INSTANTPLAYREQUEST_SIZE, &m_playRequest};
    return ::SendMessage(app->m_hClientWnd, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(m_hWnd)),
                         reinterpret_cast<LPARAM>(&cds));
}

namespace {
struct ViewerCount {
    CString title;
    int count = 0;
};
BOOL CALLBACK CountViewer(HWND h, LPARAM lParam) {
    auto* c = reinterpret_cast<ViewerCount*>(lParam);
    char text[256] = {};
    ::GetWindowText(h, text, 255);  // the first 254 characters
    if (c->title == text) ++c->count;
    return TRUE;
}
}  // namespace

int CBrisvaneView::CountInstantViewers() {
    ViewerCount c;
    c.title.LoadString(IDS_INSTANT_VIEWER);
    ::EnumWindows(CountViewer, reinterpret_cast<LPARAM>(&c));
    return c.count;
}

void CBrisvaneView::LoadSnapshotOptions() {
    CBrisvaneApp* app = BrisvaneApp();
    const int user = app ? app->m_nUserID : 0;
    std::memset(&m_snapshot, 0, sizeof m_snapshot);
    bool found = false;
    if (CDatabase* db = AppDatabase()) {
        CString filter;
        filter.Format("[UserID] = %d", user);
        UseRecordset<CRSSnapshot>(db, filter, nullptr, [&](CRSSnapshot& rs) {
            if (rs.IsEOF()) return;
            found = true;
            m_snapshot.SnapshotID = rs.m_SnapshotID;
            m_snapshot.UserID = rs.m_UserID;
            Utf8CopyToField(m_snapshot.FolderName, rs.m_FolderName.GetString());
            m_snapshot.FileFormat = rs.m_FileFormat;
        });
    }
    if (!found) {
        m_snapshot.SnapshotID = -1;
        m_snapshot.UserID = user;
        CString folder;
        folder.Format("%sSnapshots", app ? app->m_strInstallFolder.GetString() : "");
        Utf8CopyToField(m_snapshot.FolderName, folder.GetString());
        m_snapshot.FileFormat = 1;
    }
}

void CBrisvaneView::OpenInstantViewer(const tagSubMapComponentsDeviceInfo* camera) {
    if (!camera) return;
    CBrisvaneApp* app = BrisvaneApp();
    if (CountInstantViewers() >= kMaxInstantViewers) {
        CString text;
        text.LoadString(IDS_INSTANT_VIEWER_MAX);
        AfxMessageBox(text, MB_OK);
        return;
    }
    std::memset(&m_plugInDevice, 0, sizeof m_plugInDevice);
    m_plugInDevice.DeviceID = camera->DeviceID;
    Utf8CopyToField(m_plugInDevice.DeviceName, camera->DeviceName);
    if (!LoadDeviceInfo(camera->DeviceID)) return;
    LoadCameraRow(camera->DeviceID, camera->ComponentsNumber2);
    auto* device = reinterpret_cast<tagDeviceInfo*>(m_camera.DeviceInfo);
    m_plugInDevice.ModelID = device->ModelID;
    m_plugInDevice.Reserved2 = -1;
    Utf8CopyToField(m_plugInDevice.Address, device->Connection);
    m_plugInDevice.Port = device->Port;
    m_plugInDevice.Port2 = device->Port2;
    Utf8CopyToField(m_plugInDevice.UserName, device->UserName);
    // The viewer in this process connects to the device itself.
    std::memcpy(m_plugInDevice.Password, device->Password, sizeof m_plugInDevice.Password);
    std::memset(device->Password, 0, sizeof device->Password);
    m_plugInDevice.CameraNumber = camera->ComponentsNumber2;
    m_plugInDevice.CameraID = m_camera.CameraID;
    m_camera.UserID = app ? app->m_nUserID : 0;
    LoadSnapshotOptions();
    CRunInstantViewer viewer;
    if (app) {
        Utf8CopyToField(viewer.m_szInstallPath, app->m_strInstallFolder.GetString());
        Utf8CopyToField(viewer.m_szConnectString, app->m_strSetupConnect.GetString());
    }
    viewer.OpenDialogInstantViewer(3, GetParentFrame(), &m_plugInDevice, &m_camera, &m_snapshot);
    std::memset(m_plugInDevice.Password, 0, sizeof m_plugInDevice.Password);
}

void CBrisvaneView::ShowComponentDetails(CWndMap* cell) {
    if (!cell || (!cell->m_pSelectedLink && !cell->m_pSelectedDevice) || cell->m_ptSelected.x == -1) {
        CString text;
        text.LoadString(IDS_CHOOSE_COMPONENT);
        ::MessageBox(m_hWnd, text, "", MB_OK | MB_ICONQUESTION);
        return;
    }
    CDialogComponentDetail dlg(this);
    dlg.m_strCaption = "Описания компонентов";
    dlg.m_strLabel2.LoadString(IDS_COMPONENT_NAME);
    if (const tagSubMapComponentsDeviceInfo* c = cell->m_pSelectedDevice) {
        dlg.m_strLabel1.LoadString(IDS_DEVICE_NAME);
        dlg.m_strValue1 = c->DeviceName;
        dlg.m_strValue2 = c->ComponentsName;
    } else {
        dlg.m_strLabel1.LoadString(IDS_SPOT_NAME);
        dlg.m_strValue1 = cell->m_pSelectedLink->Abbreviation;
        dlg.m_strValue2 = cell->m_pSelectedLink->Name;
    }
    dlg.DoModal();
}

void CBrisvaneView::ToggleFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    if (auto* frame = brisvane::CMainFrame::Get()) frame->SetFullScreen(m_bFullScreen);
}

void CBrisvaneView::ShowSidePanels(int show) {
    m_bSidePanels = show != SW_HIDE;
    Layout();
}

void CBrisvaneView::ApplyDisplayColours() {
    if (m_grid.m_hWnd) m_grid.Invalidate(FALSE);
}

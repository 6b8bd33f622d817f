// The frame's commands that fill the main view: one camera on a chosen tile,
// or a whole device over the wall. Both go the way an operator's gesture
// goes: the view makes the connection blocks and sends the frame its
// connect commands, the frame queues them in the device table and has the
// tiles register with the plug-in manager.
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <clientdb/recordsets.h>
#include <panes/DialogDockWindow1.h>
#include "DbUse.h"
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

CTalvoraView* WallView(CMainFrame* f) { return dynamic_cast<CTalvoraView*>(f->m_pMainView); }

struct CameraRow {
    int cameraID;
    int number;
    CString name;
};

// The device's camera rows, by camera number.
std::vector<CameraRow> LoadCameraRows(int deviceID) {
    std::vector<CameraRow> rows;
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->m_dbSetup.IsOpen()) return rows;
    try {
        CRSCamera rs(&app->m_dbSetup);
        rs.m_strFilter.Format("[DeviceID] = %d", deviceID);
        rs.m_strSort = "[CameraNumber]";
        if (!rs.Open()) return rows;
        for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back({rs.m_CameraID, rs.m_CameraNumber, rs.m_Name});
        rs.Close();
    } catch (CException* e) {
        e->Delete();
        rows.clear();
    }
    return rows;
}

// The first of the user's sites that lists the device's camera (any of its
// cameras for -1), null when none does.
const tagSiteNode* FirstSiteListing(int deviceID, int cameraNumber) {
    for (const tagSiteNode& site : _Sites)
        for (const tagSiteDevice& cam : site.Devices)
            if (cam.DeviceID == deviceID && (cameraNumber == -1 || cam.CameraNumber == cameraNumber)) return &site;
    return nullptr;
}

}  // namespace

BOOL CMainFrame::OpenCameraOnTile(int nTile, int nDeviceID, int nCameraNumber) {
    CTalvoraView* view = WallView(this);
    CWndMonitorManager* grid = view ? view->GetGrid() : nullptr;
    if (!grid || nTile < 0 || nTile >= grid->m_nCreated || nTile >= 64 || !grid->m_pMonitors[nTile]) return FALSE;
    // Only devices of the operator's cache: the loader reports a missing row with a box.
    if (!FindCachedDevice(nDeviceID)) return FALSE;
    if (!LoadDeviceInfoById(nDeviceID) || m_ScratchDeviceInfo.DeviceID != nDeviceID) return FALSE;
    const tagDeviceInfo device = m_ScratchDeviceInfo;
    for (const CameraRow& row : LoadCameraRows(nDeviceID)) {
        if (row.number != nCameraNumber) continue;
        tagSiteCameraInfo cam;
        std::memset(&cam, 0, sizeof cam);
        cam.nUserID = _UserInfo.UserID;
        cam.nDeviceID = nDeviceID;
        cam.DeviceInfo = device;
        cam.nCameraID = row.cameraID;
        cam.nCameraNumber = row.number;
        zyv::Utf8CopyToField(cam.szCameraName, row.name);
        // The camera as the first of the user's sites that lists it gives it.
        if (const tagSiteNode* site = FirstSiteListing(nDeviceID, nCameraNumber)) {
            cam.nSiteID = site->SiteID;
            zyv::Utf8CopyToField(cam.szSiteName, site->Name);
        }
        // The tile takes the camera as the site tree's.
        grid->m_pMonitors[nTile]->m_nTreeKind = 0;
        m_pPlacedCamera = &cam;
        view->OnMonitorSelected(nTile);
        m_pPlacedCamera = nullptr;
        return grid->m_pMonitors[nTile]->m_info.nCameraNumber == nCameraNumber &&
               grid->m_pMonitors[nTile]->m_info.nDeviceID == nDeviceID;
    }
    return FALSE;
}

int CMainFrame::OpenDeviceOnWall(int nDeviceID, int nDivision, int nGrid) {
    CMonitorWall* view = nGrid == GRID_MAIN || nGrid == GRID_SECOND ? WallOfGrid(nGrid) : nullptr;
    if (!view || !view->GetGrid() || !FindCachedDevice(nDeviceID)) return 0;
    if (!LoadDeviceInfoById(nDeviceID) || m_ScratchDeviceInfo.DeviceID != nDeviceID) return 0;
    std::vector<WallLayoutEntry> entries;
    for (const CameraRow& row : LoadCameraRows(nDeviceID)) {
        if (row.number < 1 || row.number > nDivision) continue;
        WallLayoutEntry e{};
        e.nTile = row.number - 1;
        e.nDeviceID = nDeviceID;
        e.nCameraID = row.cameraID;
        e.nCameraNumber = row.number;
        zyv::Utf8CopyToField(e.szCameraName, row.name);
        entries.push_back(e);
    }
    if (entries.empty()) return 0;
    tagSiteCameraInfo site;
    std::memset(&site, 0, sizeof site);
    site.nUserID = _UserInfo.UserID;
    site.nDeviceID = nDeviceID;  // the sites tree marks the device's item by it
    if (const tagSiteNode* node = FirstSiteListing(nDeviceID, -1)) {
        site.nSiteID = node->SiteID;
        zyv::Utf8CopyToField(site.szSiteName, node->Name);
    }
    view->OpenCameraSet(3, nDivision, site, -1, "", entries);
    return view->GetConnectionCount();
}

BOOL CMainFrame::GetPlacedCamera(int nTree, int nWhich, tagSiteCameraInfo* pCamera) const {
    if (!m_pPlacedCamera || nTree != 0 || nWhich != 1 || !pCamera) return FALSE;
    *pCamera = *m_pPlacedCamera;
    return TRUE;
}

BOOL CMainFrame::OpenDemoWall() {
    std::string folder = static_cast<const char*>(_strDataFolder);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (folder.empty()) return FALSE;
    std::ifstream in(folder + "/demo/wall");
    std::string deviceWord, divisionWord;
    int device = -1, division = 0;
    if (!(in >> deviceWord >> device >> divisionWord >> division) || deviceWord != "device" ||
        divisionWord != "division" || !IsWallDivision(division))
        return FALSE;
    // As a click on the recorder in the sites tree puts it there: the tree's
    // current device, whose item the wall then marks.
    if (CDialogDockWindow1* sites = GetSitesPane(); sites && sites->m_tree.GetSafeHwnd())
        if (const tagSiteNode* node = FirstSiteListing(device, -1))
            sites->m_tree.SelectDevice(_UserInfo.UserID, node->SiteID, device);
    if (OpenDeviceOnWall(device, division) <= 0) return FALSE;
    // A second line "second device <id> division <n>" fills the second screen too, and shows it.
    std::string secondWord;
    if (!(in >> secondWord >> deviceWord >> device >> divisionWord >> division) || secondWord != "second" ||
        deviceWord != "device" || divisionWord != "division" || !IsWallDivision(division))
        return TRUE;
    if (!IsDualScreenVisible()) ShowDualScreen(TRUE);
    return OpenDeviceOnWall(device, division, GRID_SECOND) > 0;
}

// The logged-in user's rights and settings cache: loaders of the application
// object and the process-wide structures they fill.
#include <admin/OptionRows.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>

#include "DbUse.h"

#include <admin/RightsStore.h>

#include <cstring>
#include <unordered_map>

using shell::BoolByte;
using shell::UseRecordset;

// Holds the logged-in user's data as process-wide variables and fills them from the setup
// database. ReloadUserSettings drives the main path: it checks the user's group, then replaces
// devices, favourites and group rights, and on request layouts, sites and captions. The device
// cache has to be filled first, because the group rights are read against it and layout items take
// their names from it. The option loaders stand apart and each fill their own variable. Loaders
// answer TRUE or FALSE, and some also show a message box.
tagLoginUserInfo _UserInfo;
tagUserGroupInfo _UserGroupInfo{};
std::vector<tagDeviceCameraInfo> _DeviceCache;
std::vector<tagFavoriteCamera> _Favorites;
// These names are references to the vectors inside _UserGroupInfo, not copies. Whatever fills or
// clears the group's rights shows through them at once, so they need no loading of their own.
std::vector<tagDeviceAccessInfo>& _CameraAccess = _UserGroupInfo.CameraAccess;
std::vector<tagDeviceAccessInfo>& _SensorInputAccess = _UserGroupInfo.SensorInputAccess;
std::vector<tagDeviceAccessInfo>& _RelayOutputAccess = _UserGroupInfo.RelayOutputAccess;
std::vector<tagDeviceAccessInfo>& _AudioInAccess = _UserGroupInfo.AudioInAccess;
std::vector<tagDeviceAccessInfo>& _AudioOutAccess = _UserGroupInfo.AudioOutAccess;
std::vector<tagDeviceAccessInfo>& _PTZAccess = _UserGroupInfo.PTZAccess;
std::vector<tagHardDriveAccessInfo>& _HardDriveAccess = _UserGroupInfo.HardDriveAccess;
std::vector<tagScreenLayoutNode> _ScreenLayouts;
std::vector<tagSiteNode> _Sites;
tagCustomCaption _CustomCaptions[4]{};

tagFontOptInfo _FontOptInfo{};
tagWindowOptInfo _WindowOptInfo{};
// The values given here and below stay in force until a loader finds a row. LoadRecordTime and
// LoadEventConnectionMode leave them alone when it finds none.
int _nRecordTime = 5;
int _nEventConnectionMode = 2;
tagEventViewInfo _EventViewInfo{};
int _nDialogicChannelCount = 1;
CString _strPhoneAreaCode = "02";
CString _strPhoneOutsideLine = "7";
tagSnapshotOptInfo _SnapshotOptInfo{};
tagScreenSaverOptInfo _ScreenSaverOptInfo{};
tagInstantPlayerOptInfo _InstantPlayerOptInfo{};

// Returns a pointer into _DeviceCache, or null for an unknown id. The pointer is good only until
// the cache is next cleared or refilled, so callers use it at once and do not keep it. If an id
// occurs twice, the row read later wins.
const tagDeviceCameraInfo* FindCachedDevice(int nDeviceID) {
    // Walked from the head (the last row read).
    for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it)
        if (it->DeviceID == nDeviceID) return &*it;
    return nullptr;
}

// The colours are kept twice, as single components and as one packed value, and both must agree.
// The text's red and green come from the memset as 0, so TextColorB = 60 matches RGB(0, 0, 60).
void SetDefaultFontOptions(tagFontOptInfo& info, int nUserID) {
    std::memset(&info, 0, sizeof info);
    info.FontID = -1;
    info.UserID = nUserID;
    info.TextColorB = 60;
    info.TextColor = RGB(0, 0, 60);
    info.BackColorR = info.BackColorG = info.BackColorB = 210;
    info.BackColor = RGB(210, 210, 210);
    info.Shadow = 0;
}

// The memset zeroes every field not named below, so a field added to the structure starts at 0
// unless it is set here.
void SetDefaultWindowOptions(tagWindowOptInfo& info, int nUserID) {
    std::memset(&info, 0, sizeof info);
    info.WindowOptID = -1;
    info.UserID = nUserID;
    info.WindowMode = 1;
    info.YUVRGB = 2;
    info.Render = 1;
}

namespace {

CString UserFilter(int nUserID) {
    CString f;
    f.Format("[UserID] = %d", nUserID);
    return f;
}

// Int columns are 16-bit.
int Int16(int v) { return static_cast<short>(v); }

}  // namespace

// FALSE covers three cases, of which only one is told to the user: no database and a failed query
// return silently, while a query that ran and found no row shows the message.
BOOL CTalvoraApp::IsUserInGroup(int nUserID, int nUserGroupID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    CString f;
    f.Format("[UserID] = %d AND [UserGroupID] = %d", nUserID, nUserGroupID);
    bool found = false;
    // The answer is taken inside the callback, while the recordset is open. found stays false if
    // the callback is not run, so the query's own result has to be tested first.
    if (!UseRecordset<CRSUser>(db, f, nullptr, [&](CRSUser& rs) { found = !rs.IsEOF(); })) return FALSE;
    if (!found) {
        shell::ShowStringBox(IDS_NO_USERS);
        return FALSE;
    }
    return TRUE;
}

// The membership test comes before anything is cleared, so a user who fails it keeps the old
// caches. A later failure returns at once: what was replaced by then stays replaced, and the parts
// not reached keep their former content.
BOOL CTalvoraApp::ReloadUserSettings(BOOL bLayouts, BOOL bSites, BOOL bCaptions) {
    int user = _UserInfo.UserID;
    int group = _UserInfo.UserGroupID;
    if (!IsUserInGroup(user, group)) return FALSE;

    FreeDeviceCache();
    // The results of the device and favourite loaders are not looked at, so a failure there does
    // not stop the reload. The rights and layouts below then work with whatever the device cache
    // holds.
    LoadDeviceCache();
    LoadFavorites();

    FreeGroupRights();
    if (!LoadGroupRights(group)) return FALSE;

    if (bLayouts) {
        // LoadScreenLayouts and LoadSites append to their vectors. Without the clear before each,
        // a second reload would list every entry twice.
        _ScreenLayouts.clear();
        if (!LoadScreenLayouts(user)) return FALSE;
    }
    if (bSites) {
        _Sites.clear();
        if (!LoadSites(user)) return FALSE;
    }
    if (bCaptions) {
        // LoadCustomCaptions writes only as many positions as there are rows. Zeroing first keeps
        // an old caption from staying in a position that no longer has a row. Its result does not
        // affect the reload.
        std::memset(_CustomCaptions, 0, sizeof _CustomCaptions);
        LoadCustomCaptions();
    }
    return TRUE;
}

void CTalvoraApp::FreeDeviceCache() { _DeviceCache.clear(); }

void CTalvoraApp::FreeGroupRights() { admin::ClearUserGroup(_UserGroupInfo); }

BOOL CTalvoraApp::LoadDeviceCache() {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    // What is missing is told once per device concerned.
    std::vector<UINT> gaps;
    // The reader collects string ids in gaps, and the boxes are shown only after it has returned.
    // They are shown even when the read as a whole failed.
    const bool ok = admin::ReadDeviceList(*db, _DeviceCache, &gaps);
    for (UINT id : gaps) shell::ShowStringBox(id);
    return ok ? TRUE : FALSE;
}

// Rows gather in a local list that is moved to out only after a successful read, so on failure the
// caller's vector is unchanged.
bool ReadFavoriteCameras(CDatabase* db, std::vector<tagFavoriteCamera>& out) {
    std::vector<tagFavoriteCamera> list;
    // The flag is tested here, not in the filter: the engines spell a
    // Yes/No column's truth differently.
    const bool ok = UseRecordset<CRSCamera>(db, CString(), "[DeviceID], [CameraNumber]", [&](CRSCamera& rs) {
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.m_Favorite) list.push_back({rs.m_DeviceID, Int16(rs.m_CameraNumber)});
    });
    if (ok) out = std::move(list);
    return ok;
}

BOOL CTalvoraApp::LoadFavorites() {
    // Cleared before the read, so a failed load leaves no favourites rather than the former ones.
    _Favorites.clear();
    return ReadFavoriteCameras(shell::SetupDb(), _Favorites) ? TRUE : FALSE;
}

BOOL CTalvoraApp::LoadGroupRights(int nUserGroupID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    // Needs _DeviceCache loaded beforehand. The three results are kept apart because only a
    // missing group is told to the user here; a failed read returns without a message.
    switch (admin::ReadUserGroup(*db, nUserGroupID, nullptr, _DeviceCache, _UserGroupInfo)) {
    case admin::StoreResult::Stored: return TRUE;
    case admin::StoreResult::NotFound: shell::ShowStringBox(303); return FALSE;
    case admin::StoreResult::Failed: return FALSE;
    }
    return FALSE;
}

// Works in two passes: the layouts are read into a local list and that recordset is finished
// before the items of each layout are queried. If the first pass fails, _ScreenLayouts is not
// touched. A failed item query is not reported, and the layout is still added with the items read
// so far.
BOOL CTalvoraApp::LoadScreenLayouts(int nUserID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    std::vector<tagScreenLayoutNode> layouts;
    bool ok = UseRecordset<CRSScreenLayout>(db, UserFilter(nUserID), "[ScreenLayoutID]", [&](CRSScreenLayout& rs) {
        while (!rs.IsEOF()) {
            tagScreenLayoutNode n{};
            n.ScreenLayoutID = rs.m_ScreenLayoutID;
            n.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(n.Name, rs.m_Name);
            zyv::Utf8CopyToField(n.Description, rs.m_Description);
            n.ScreenType = Int16(rs.m_ScreenType);
            layouts.push_back(std::move(n));
            rs.MoveNext();
        }
    });
    if (!ok) return FALSE;
    for (tagScreenLayoutNode& n : layouts) {
        CString f;
        f.Format("[ScreenLayoutID] = %d", n.ScreenLayoutID);
        UseRecordset<CRSSubScreenLayout>(db, f, nullptr, [&](CRSSubScreenLayout& rs) {
            while (!rs.IsEOF()) {
                // Names come from the device cache, not from the row, so a renamed camera shows
                // its current name. An empty string is the only sign of absence here, which means
                // a camera cached with an empty name is dropped too.
                CString dev = GetCachedDeviceName(rs.m_DeviceID);
                CString cam = GetCachedCameraName(rs.m_DeviceID, Int16(rs.m_CameraNumber));
                // An item whose device or camera is gone is dropped.
                if (!dev.IsEmpty() && !cam.IsEmpty()) {
                    tagScreenLayoutItem it{};
                    it.SubScreenLayoutID = rs.m_SubScreenLayoutID;
                    it.ScreenLayoutID = rs.m_ScreenLayoutID;
                    it.ScreenNumber = Int16(rs.m_ScreenNumber);
                    it.DeviceID = rs.m_DeviceID;
                    zyv::Utf8CopyToField(it.DeviceName, dev);
                    it.CameraID = rs.m_CameraID;
                    it.CameraNumber = Int16(rs.m_CameraNumber);
                    zyv::Utf8CopyToField(it.CameraName, cam);
                    n.Items.push_back(it);
                }
                rs.MoveNext();
            }
        });
        _ScreenLayouts.push_back(std::move(n));
    }
    return TRUE;
}

// Uses the same two passes as LoadScreenLayouts, with two child queries per site. Unlike layout
// items, the devices and layouts of a site keep the names stored in their own rows and are not
// checked against the device cache.
BOOL CTalvoraApp::LoadSites(int nUserID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    std::vector<tagSiteNode> sites;
    bool ok = UseRecordset<CRSSite>(db, UserFilter(nUserID), "[SiteID]", [&](CRSSite& rs) {
        while (!rs.IsEOF()) {
            tagSiteNode n{};
            n.SiteID = rs.m_SiteID;
            n.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(n.Name, rs.m_Name);
            zyv::Utf8CopyToField(n.Description, rs.m_Description);
            n.TreeStatusSiteTitle = Int16(rs.m_TreeStatusSiteTitle);
            n.TreeStatusDeviceTitle = Int16(rs.m_TreeStatusDeviceTitle);
            n.TreeStatusScreenLayoutTitle = Int16(rs.m_TreeStatusScreenLayoutTitle);
            sites.push_back(std::move(n));
            rs.MoveNext();
        }
    });
    if (!ok) return FALSE;
    for (tagSiteNode& n : sites) {
        CString f;
        f.Format("[SiteID] = %d", n.SiteID);
        UseRecordset<CRSSubSiteDevice>(db, f, "[CameraID]", [&](CRSSubSiteDevice& rs) {
            while (!rs.IsEOF()) {
                tagSiteDevice d{};
                d.SubSiteDeviceID = rs.m_SubSiteDeviceID;
                d.SiteID = rs.m_SiteID;
                d.DeviceID = rs.m_DeviceID;
                zyv::Utf8CopyToField(d.DeviceName, rs.m_DeviceName);
                d.CameraID = rs.m_CameraID;
                d.CameraNumber = Int16(rs.m_CameraNumber);
                zyv::Utf8CopyToField(d.CameraName, rs.m_CameraName);
                d.TreeStatusDevice = Int16(rs.m_TreeStatusDevice);
                d.ShowStatusCam = BoolByte(rs.m_ShowStatusCam);
                d.ShowStatusCamMonitor = Int16(rs.m_ShowStatusCamMonitor);
                d.ShowStatusCamClick = Int16(rs.m_ShowStatusCamClick);
                d.ShowStatusDVR = BoolByte(rs.m_ShowStatusDVR);
                d.ShowStatusDVRClick = Int16(rs.m_ShowStatusDVRClick);
                n.Devices.push_back(d);
                rs.MoveNext();
            }
        });
        UseRecordset<CRSSubSiteScreenLayout>(db, f, "[ScreenLayoutID]", [&](CRSSubSiteScreenLayout& rs) {
            while (!rs.IsEOF()) {
                tagSiteLayout l{};
                l.SubSiteScreenLayoutID = rs.m_SubSiteScreenLayoutID;
                l.SiteID = rs.m_SiteID;
                l.ScreenLayoutID = rs.m_ScreenLayoutID;
                zyv::Utf8CopyToField(l.ScreenLayoutName, rs.m_ScreenLayoutName);
                l.ShowStatusScreen = Int16(rs.m_ShowStatusScreen);
                n.Layouts.push_back(l);
                rs.MoveNext();
            }
        });
        _Sites.push_back(std::move(n));
    }
    return TRUE;
}

BOOL CTalvoraApp::LoadCustomCaptions() {
    int n = 0;
    // Position k names Notes(k+1): the rows are read in their key order, as
    // an engine that moves an updated row (PostgreSQL) would not give them
    // unasked; the cache has four positions and further rows are not read.
    bool ok = UseRecordset<CRSCustomCaption>(shell::SetupDb(), "", "[CustomCaptionID]", [&](CRSCustomCaption& rs) {
        while (!rs.IsEOF() && n < 4) {
            _CustomCaptions[n].CustomCaptionID = rs.m_CustomCaptionID;
            zyv::Utf8CopyToField(_CustomCaptions[n].CustomCaption, rs.m_CustomCaption);
            zyv::Utf8CopyToField(_CustomCaptions[n].Note, rs.m_Note);
            ++n;
            rs.MoveNext();
        }
    });
    // The message is for a table that was read but held no rows; a failed read returns FALSE
    // without it.
    if (ok && n == 0) shell::ShowStringBox(304);
    return ok && n > 0 ? TRUE : FALSE;
}

// Counts by walking the rows in the database, not the _Sites cache. The query's result is dropped,
// so 0 can also mean that the read failed.
int CTalvoraApp::CountUserSites(int nUserID) {
    int n = 0;
    UseRecordset<CRSSite>(shell::SetupDb(), UserFilter(nUserID), "[SiteID]", [&](CRSSite& rs) {
        while (!rs.IsEOF()) {
            ++n;
            rs.MoveNext();
        }
    });
    return n;
}

// Adds a row on each call without looking for existing sites, so the caller decides whether one is
// needed. Only the database changes: the new site appears in _Sites after the next LoadSites.
BOOL CTalvoraApp::AddDefaultSite(int nUserID) {
    bool written = false;
    bool ok = UseRecordset<CRSSite>(shell::SetupDb(), UserFilter(nUserID), nullptr, [&](CRSSite& rs) {
        rs.AddNew();
        rs.m_UserID = nUserID;
        rs.m_Name.LoadString(486);
        rs.m_Description = "";
        rs.m_TreeStatusSiteTitle = 1;
        rs.m_TreeStatusDeviceTitle = 1;
        rs.m_TreeStatusScreenLayoutTitle = 1;
        // Update's result is carried out through written, because the query can succeed while
        // storing the row fails. Both must hold for TRUE.
        written = rs.Update() != FALSE;
    });
    return ok && written ? TRUE : FALSE;
}

BOOL CTalvoraApp::LoadFontOptions() {
    // Defaults go in first, so the options are usable with no database or no stored row. That is
    // why this loader and LoadWindowOptions return TRUE in any case.
    SetDefaultFontOptions(_FontOptInfo, _UserInfo.UserID);
    if (CDatabase* db = shell::SetupDb()) admin::LoadOptionRow(*db, _UserInfo.UserID, _FontOptInfo);
    return TRUE;
}

BOOL CTalvoraApp::LoadWindowOptions() {
    SetDefaultWindowOptions(_WindowOptInfo, _UserInfo.UserID);
    if (CDatabase* db = shell::SetupDb()) admin::LoadOptionRow(*db, _UserInfo.UserID, _WindowOptInfo);
    return TRUE;
}

BOOL CTalvoraApp::LoadRecordTime(int nUserID) {
    admin::tagRecordTimeInfo row{};
    CDatabase* db = shell::SetupDb();
    // The row is read into a local structure and copied only when it was found, so a failure keeps
    // the present record time.
    if (!db || admin::LoadOptionRow(*db, nUserID, row) != admin::StoreResult::Stored) return FALSE;
    _nRecordTime = row.RecordTime;
    return TRUE;
}

BOOL CTalvoraApp::LoadEventConnectionMode(int nUserID) {
    bool found = false;
    UseRecordset<CRSEventConnectionMode>(shell::SetupDb(), UserFilter(nUserID), nullptr,
                                         [&](CRSEventConnectionMode& rs) {
                                             if (rs.IsEOF()) return;
                                             found = true;
                                             _nEventConnectionMode = Int16(rs.m_EventConnectionMode);
                                         });
    return found ? TRUE : FALSE;
}

BOOL CTalvoraApp::LoadEventView() {
    admin::tagEventViewOptInfo row{};
    CDatabase* db = shell::SetupDb();
    if (!db || admin::LoadOptionRow(*db, _UserInfo.UserID, row) != admin::StoreResult::Stored) return FALSE;
    // Only these two fields are taken from the row; the rest of _EventViewInfo keeps its values.
    _EventViewInfo.Popup = row.Popup;
    _EventViewInfo.Sound = row.Sound;
    return TRUE;
}

BOOL CTalvoraApp::LoadDevicePhoneInfo(int nUserID) {
    bool found = false;
    UseRecordset<CRSDevicePhoneInfo>(shell::SetupDb(), UserFilter(nUserID), nullptr, [&](CRSDevicePhoneInfo& rs) {
        if (rs.IsEOF()) return;
        found = true;
        tagDevicePhoneInfo& p = m_DevicePhoneInfo;
        // Cleared only once a row is known to exist, so a user without one leaves the earlier
        // phone record in place.
        std::memset(&p, 0, sizeof p);
        p.DevicePhoneInfoID = rs.m_DevicePhoneInfoID;
        p.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(p.AreaCode, rs.m_AreaCode);
        zyv::Utf8CopyToField(p.OutsideLine, rs.m_OutsideLine);
        p.AvailableLineCount = Int16(rs.m_AvailableLineCount);
    });
    return found ? TRUE : FALSE;
}

CString CTalvoraApp::GetCachedDeviceName(int nDeviceID) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    return d ? CString(d->Name) : CString();
}

CString CTalvoraApp::GetCachedCameraName(int nDeviceID, int nCameraNumber) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    // Camera numbers count from 1 and the array from 0, so number 16 reads index 15. With 16
    // channels, 0 and 17 both give an empty string. The limit of 64 holds the index to 63 even if
    // the device states more channels.
    if (!d || nCameraNumber < 1 || nCameraNumber > d->NumberOfChannels || nCameraNumber > 64) return CString();
    return CString(d->CameraName[nCameraNumber - 1]);
}

// The frame's look-ups by id in the setup database and in the cached device
// list.
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include "DbUse.h"
#include "DeviceInfoTable.h"

#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindow4.h>

#include <cstring>

using shell::UseRecordset;

namespace {

// Answers questions about cameras, devices, models and firmware by building a numeric filter,
// running it on a setup database table and copying what is needed out of the recordset inside a
// callback. A local flag set in the callback tells a found row from a missing one, and many of the
// look-ups report a missing row in a message box. Device and camera names for display come from
// the cached device list instead, without a query. LoadDeviceInfoById combines several look-ups
// and leaves its result in a scratch record shared by its callers.
CString CameraFilter(int nDeviceID, int nCameraNumber) {
    CString f;
    f.Format("[DeviceID] = %d AND [CameraNumber] = %d", nDeviceID, nCameraNumber);
    return f;
}

// The column name is put between the brackets unchanged, so callers pass fixed names;
// IdFilter("ModelID", 7) gives [ModelID] = 7.
CString IdFilter(const char* column, int id) {
    CString f;
    f.Format("[%s] = %d", column, id);
    return f;
}

}  // namespace

// A missing database gives 0 silently, while a missing row also shows a box, so this is not suited
// to quiet probing.
int CMainFrame::CameraExists(int nDeviceID, int nCameraNumber) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    bool found = false;
    UseRecordset<CRSCamera>(db, CameraFilter(nDeviceID, nCameraNumber), nullptr,
                            [&](CRSCamera& rs) { found = !rs.IsEOF(); });
    if (!found) shell::ShowStringBox(301);
    return found ? 1 : 0;
}

// Either output pointer may be null. Both targets stay untouched when nothing is found, so callers
// must test the result before reading them.
BOOL LoadCameraByNumber(int nDeviceID, int nCameraNumber, int* pCameraID, CString* pName) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    bool found = false;
    UseRecordset<CRSCamera>(db, CameraFilter(nDeviceID, nCameraNumber), nullptr, [&](CRSCamera& rs) {
        if (rs.IsEOF()) return;
        found = true;
        if (pCameraID) *pCameraID = rs.m_CameraID;
        if (pName) *pName = rs.m_Name;
    });
    if (!found) shell::ShowStringBox(301);
    return found ? TRUE : FALSE;
}

// Renames every row that matches, not just the first, and returns 1 if there was at least one. A
// null name is stored as empty text.
int CMainFrame::SetCameraName(int nDeviceID, int nCameraNumber, const char* pszName) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    bool any = false;
    UseRecordset<CRSCamera>(db, CameraFilter(nDeviceID, nCameraNumber), nullptr, [&](CRSCamera& rs) {
        while (!rs.IsEOF()) {
            any = true;
            // Edit has to come before the field is changed and Update before moving on; without
            // that pair the new name would not be written.
            rs.Edit();
            rs.m_Name = pszName ? pszName : "";
            rs.Update();
            rs.MoveNext();
        }
    });
    if (!any) shell::ShowStringBox(301);
    return any ? 1 : 0;
}

// Unlike CameraExists, this shows no box when the row is missing.
int CMainFrame::SiteCameraExists(int nDeviceID, int nCameraNumber) {
    bool found = false;
    UseRecordset<CRSSubSiteDevice>(shell::SetupDb(), CameraFilter(nDeviceID, nCameraNumber), nullptr,
                                   [&](CRSSubSiteDevice& rs) { found = !rs.IsEOF(); });
    return found ? 1 : 0;
}

// Works as SetCameraName does, but on the sub-site table and its CameraName field.
int CMainFrame::SetSiteCameraName(int nDeviceID, int nCameraNumber, const char* pszName) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    bool any = false;
    UseRecordset<CRSSubSiteDevice>(db, CameraFilter(nDeviceID, nCameraNumber), nullptr, [&](CRSSubSiteDevice& rs) {
        while (!rs.IsEOF()) {
            any = true;
            rs.Edit();
            rs.m_CameraName = pszName ? pszName : "";
            rs.Update();
            rs.MoveNext();
        }
    });
    if (!any) shell::ShowStringBox(301);
    return any ? 1 : 0;
}

// Returns -1 both without a database and for an unknown device; only the second case is remembered
// and reported.
int CMainFrame::GetEventDeviceModelId(int nDeviceID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return -1;
    int model = -1;
    bool found = false;
    UseRecordset<CRSDevice>(db, IdFilter("DeviceID", nDeviceID), nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        model = rs.m_ModelID;
    });
    if (!found) {
        // Events of a device deleted meanwhile keep arriving until its tiles
        // close: the box is shown once per device, not once per event.
        bool known = false;
        for (int id : m_vMissingEventDevices)
            if (id == nDeviceID) known = true;
        if (!known) {
            m_vMissingEventDevices.push_back(nDeviceID);
            shell::ShowStringBox(305);
        }
        return -1;
    }
    return model;
}

// An empty result can mean no database, no such model or a model without a name; only a missing
// row brings up the box.
CString CMainFrame::GetModelNameById(int nModelID) {
    CString name;
    bool found = false;
    CDatabase* db = shell::SetupDb();
    if (!db) return name;
    UseRecordset<CRSModel>(db, IdFilter("ModelID", nModelID), nullptr, [&](CRSModel& rs) {
        if (rs.IsEOF()) return;
        found = true;
        name = rs.m_ModelName;
    });
    if (!found) shell::ShowStringBox(305);
    return name;
}

CString CMainFrame::GetFirmwareNameById(int nFirmwareID) {
    CString name;
    bool found = false;
    CDatabase* db = shell::SetupDb();
    if (!db) return name;
    UseRecordset<CRSFirmware>(db, IdFilter("FirmwareID", nFirmwareID), nullptr, [&](CRSFirmware& rs) {
        if (rs.IsEOF()) return;
        found = true;
        name = rs.m_FirmwareName;
    });
    if (!found) shell::ShowStringBox(295);
    return name;
}

// The record is assembled in a local copy and moved to m_ScratchDeviceInfo only on success, so a
// failed load keeps the previous device there. The caller should copy what it needs before the
// next load.
BOOL CMainFrame::LoadDeviceInfoById(int nDeviceID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return FALSE;
    bool found = false;
    tagDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    UseRecordset<CRSDevice>(db, IdFilter("DeviceID", nDeviceID), nullptr, [&](CRSDevice& rs) {
        if (rs.IsEOF()) return;
        found = true;
        shell::CopyDeviceRow(rs, info);
        // These look-ups run while the device row is still open. A missing model or firmware shows
        // its own box but does not fail the load: the name stays empty, or the channel count 0.
        zyv::Utf8CopyToField(info.ModelName, GetModelNameById(rs.m_ModelID));
        info.NumberOfChannels = GetModelChannelCount(rs.m_ModelID);
        zyv::Utf8CopyToField(info.FirmwareName, GetFirmwareNameById(rs.m_FirmwareID));
    });
    if (!found) {
        shell::ShowStringBox(296);
        return FALSE;
    }
    m_ScratchDeviceInfo = info;
    return TRUE;
}

// Turns an event code into text for its channel. Codes in the first group give the cached camera
// name; three pairs give a string resource plus the number, so code 27 with channel 3 yields
// string 552 followed by " 3". Any other code gives empty text.
CString CMainFrame::GetEventChannelText(int nDeviceID, int nCode, int nChannel) {
    CString text;
    if ((nCode >= 17 && nCode <= 24) || nCode == 31 || nCode == 52 || nCode == 53 || (nCode >= 55 && nCode <= 60))
        return GetCameraNameFromCache(nDeviceID, nChannel);
    UINT id = 0;
    if (nCode == 25 || nCode == 26) id = 506;
    else if (nCode == 27 || nCode == 28) id = 552;
    else if (nCode == 29 || nCode == 30) id = 507;
    if (!id) return text;
    text.LoadString(id);
    text.AppendFormat(" %d", nChannel);
    return text;
}

CString CMainFrame::GetDeviceName(int nDeviceID) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    CString s;
    if (d) s.Format("%s", d->Name);
    return s;
}

// Channels count from 1, so channel 1 reads index 0. Both the device's own channel count and the
// limit of 64 are checked, because the first alone would not keep the index within that limit.
CString CMainFrame::GetCameraNameFromCache(int nDeviceID, int nChannel) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    if (!d || nChannel < 1 || nChannel > d->NumberOfChannels || nChannel > 64) return CString();
    return CString(d->CameraName[nChannel - 1]);
}

CString CMainFrame::GetEventItemName(int nEventItemID) {
    CString name;
    UseRecordset<CRSEventItem>(shell::SetupDb(), IdFilter("EventItemID", nEventItemID), nullptr, [&](CRSEventItem& rs) {
        if (!rs.IsEOF()) name = rs.m_Name;
    });
    return name;
}

// Returns 0 without a database or a matching model, so callers cannot tell these from a stored
// count of 0.
int CMainFrame::GetModelChannelCount(int nModelID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    int n = 0;
    bool found = false;
    UseRecordset<CRSModel>(db, IdFilter("ModelID", nModelID), nullptr, [&](CRSModel& rs) {
        if (rs.IsEOF()) return;
        found = true;
        n = static_cast<short>(rs.m_NumberOfChannels);
    });
    if (!found) shell::ShowStringBox(305);
    return n;
}

// The quiet counterpart of GetEventDeviceModelId: a missing device gives -1, with no box and no
// entry in the list of missing devices.
int CMainFrame::GetDeviceModelId(int nDeviceID) {
    int model = -1;
    UseRecordset<CRSDevice>(shell::SetupDb(), IdFilter("DeviceID", nDeviceID), nullptr, [&](CRSDevice& rs) {
        if (!rs.IsEOF()) model = rs.m_ModelID;
    });
    return model;
}

// Expects bare digits and uses at most the first twelve characters: 001A2B3C4D5E becomes
// 00:1A:2B:3C:4D:5E. Separators in the input are not removed but counted as characters, an odd
// length leaves a single character at the end, and empty text stays empty.
CString CMainFrame::FormatMacAddress(const CString& text) {
    std::string in(text.View().substr(0, 12)), out;
    for (size_t i = 0; i < in.size(); i += 2) {
        if (!out.empty()) out += ':';
        out += in.substr(i, 2);
    }
    return CString(out.c_str());
}

// Without reloaded settings the client does not go on: the frame is told to close. The message is
// posted, not sent, so this method returns FALSE to its caller before the close is handled.
BOOL CMainFrame::ReloadUserRights() {
    CTalvoraApp* app = TalvoraApp();
    if (!app || !app->ReloadUserSettings(TRUE, TRUE, TRUE)) {
        if (m_hWnd) ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return FALSE;
    }
    // The panes are refreshed only after the reload has succeeded, so they show the new user data;
    // a pane that does not exist is skipped.
    if (CDialogDockWindow1* sites = GetSitesPane()) {
        sites->m_bRebuilding = 1;
        sites->RefreshSiteTree();
    }
    if (CDialogDockWindow4* status = GetStatusPane()) status->ShowUserName(_UserInfo.UserName, _UserGroupInfo.Name);
    return TRUE;
}

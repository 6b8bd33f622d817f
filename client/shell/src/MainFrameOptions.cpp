// The logged-in user's option rows and their announcements to the frame's
// windows, the player, the map viewer and the instant player.
#include <admin/OptionRows.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <panes/DialogDualScreen.h>
#include <shell/Programs.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include "DbUse.h"

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <panes/DialogDockWindow4.h>
#include <panes/DialogMonitorControlPanel.h>
#include <videowall/TalvoraView.h>
#include <alarms/DialogDockWindow5.h>
#include <alarmconsole/DialogAlarmControl.h>

#include <zyvcommon/Console.h>

#include <cstring>

using shell::UseRecordset;

namespace {

CString UserFilter(int user) {
    CString f;
    f.Format("[UserID] = %d", user);
    return f;
}

// Shared by AddVideoOption and UpdateVideoOption so that both store the same columns. It must run
// after AddNew or Edit and before Update, which writes what was assigned in between. VideoOpt2ID
// is left out: UpdateVideoOption selects by it.
void WriteVideoOption(CRSVideoOpt2& rs, const tagVideoOpt2Info& r) {
    rs.m_UserID = r.UserID;
    rs.m_CameraID = r.CameraID;
    rs.m_ResolutionValue = r.ResolutionValue;
    rs.m_QualityValue = r.QualityValue;
    rs.m_FrameRateValue = r.FrameRateValue;
    rs.m_BitRateValue = r.BitRateValue;
    rs.m_ATC = r.ATC;
    rs.m_VideoFormatValue = r.VideoFormatValue;
    rs.m_CompressionValue = r.CompressionValue;
    rs.m_ModelID = r.ModelID;
}

}  // namespace

// A missing database also gives 0, so 0 does not prove that the user has no row for the camera.
int CMainFrame::VideoOptionExists(int nUserID, int nCameraID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    CString f;
    f.Format("[UserID] = %d AND [CameraID] = %d", nUserID, nCameraID);
    bool found = false;
    // The lambda writes to a local by reference and the result is read right after the call, so
    // this pattern depends on UseRecordset running it before returning.
    UseRecordset<CRSVideoOpt2>(db, f, nullptr, [&](CRSVideoOpt2& rs) { found = !rs.IsEOF(); });
    return found ? 1 : 0;
}

// Inserts without looking for an earlier row of the same user and camera; StoreVideoOptionRecord
// asks VideoOptionExists first to avoid a duplicate.
int CMainFrame::AddVideoOption(const tagVideoOpt2Info* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return 0;
    bool ok = false;
    UseRecordset<CRSVideoOpt2>(db, UserFilter(p->UserID), nullptr, [&](CRSVideoOpt2& rs) {
        rs.AddNew();
        WriteVideoOption(rs, *p);
        ok = rs.Update() != FALSE;
    });
    return ok ? 1 : 0;
}

// Overwrites every row that matches both ids. The result is 1 when a row matched and 0 when none
// did, so the id of another user's row changes nothing.
int CMainFrame::UpdateVideoOption(const tagVideoOpt2Info* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return 0;
    // Only a row of the user the record names.
    CString f;
    f.Format("[VideoOpt2ID] = %d AND [UserID] = %d", p->VideoOpt2ID, p->UserID);
    bool any = false;
    UseRecordset<CRSVideoOpt2>(db, f, nullptr, [&](CRSVideoOpt2& rs) {
        while (!rs.IsEOF()) {
            any = true;
            rs.Edit();
            WriteVideoOption(rs, *p);
            rs.Update();
            rs.MoveNext();
        }
    });
    return any ? 1 : 0;
}

// Inserts or updates, depending on whether the user already has a row for the camera. The caller
// gets no result; a record refused for its user leaves a trace line.
void CMainFrame::StoreVideoOptionRecord(const tagVideoOpt2Info* p) {
    if (!p) return;
    // The player and the map viewer store the options of the user logged in
    // here; a record naming anyone else is refused.
    if (p->UserID != _UserInfo.UserID) {
        CConsole::Trace("Video option record of user %d refused (logged in: %d)\n", p->UserID, _UserInfo.UserID);
        return;
    }
    if (VideoOptionExists(p->UserID, p->CameraID)) UpdateVideoOption(p);
    else AddVideoOption(p);
}

// Fills the shared m_ModelAudio from the first row of the model. Without a row it returns 0 and
// leaves zeros with ModelAudioID -1; without a database it returns 0 before the reset, so the
// earlier contents remain.
int CMainFrame::LoadModelAudio(int nModelID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    CString f;
    f.Format("[ModelID] = %d", nModelID);
    bool found = false;
    // Cleared before the query so that the values of a model loaded earlier cannot be taken for
    // this one's.
    std::memset(&m_ModelAudio, 0, sizeof m_ModelAudio);
    m_ModelAudio.ModelAudioID = -1;
    UseRecordset<CRSModelAudio>(db, f, nullptr, [&](CRSModelAudio& rs) {
        if (rs.IsEOF()) return;
        found = true;
        m_ModelAudio.ModelAudioID = rs.m_ModelAudioID;
        m_ModelAudio.ModelID = rs.m_ModelID;
        m_ModelAudio.Speaker = rs.m_Speaker ? 1 : 0;
        m_ModelAudio.SpeakerStart = static_cast<short>(rs.m_SpeakerStart);
        m_ModelAudio.SpeakerEnd = static_cast<short>(rs.m_SpeakerEnd);
        m_ModelAudio.SpeakerDefault = static_cast<short>(rs.m_SpeakerDefault);
        m_ModelAudio.Mic = rs.m_Mic ? 1 : 0;
        m_ModelAudio.MicStart = static_cast<short>(rs.m_MicStart);
        m_ModelAudio.MicEnd = static_cast<short>(rs.m_MicEnd);
        m_ModelAudio.MicDefault = static_cast<short>(rs.m_MicDefault);
    });
    return found ? 1 : 0;
}

// The silent check for an audio row: unlike FindAudioOption, it shows no message when there is
// none.
int CMainFrame::AudioOptionExists(int nUserID, int nDeviceID) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    CString f;
    f.Format("[UserID] = %d AND [DeviceID] = %d", nUserID, nDeviceID);
    bool found = false;
    UseRecordset<CRSAudioOpt>(db, f, nullptr, [&](CRSAudioOpt& rs) { found = !rs.IsEOF(); });
    return found ? 1 : 0;
}

// When no row matches both ids the user sees string 292 and the result is 0. A null record or a
// missing database gives 0 without a message.
int CMainFrame::UpdateAudioOption(const tagAudioOptRow* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return 0;
    CString f;
    f.Format("[AudioOptID] = %d AND [UserID] = %d", p->AudioOptID, p->UserID);
    bool any = false;
    UseRecordset<CRSAudioOpt>(db, f, nullptr, [&](CRSAudioOpt& rs) {
        while (!rs.IsEOF()) {
            any = true;
            rs.Edit();
            rs.m_UserID = p->UserID;
            rs.m_DeviceID = p->DeviceID;
            rs.m_SpeakerValue = p->SpeakerValue;
            rs.m_MicValue = p->MicValue;
            rs.Update();
            rs.MoveNext();
        }
    });
    if (!any) shell::ShowStringBox(292);
    return any ? 1 : 0;
}

// Does not look for an existing row, so a caller that wants one row per device has to ask
// AudioOptionExists first.
int CMainFrame::AddAudioOption(const tagAudioOptRow* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return 0;
    bool ok = false;
    // The recordset is opened on no row: adding needs none of the user's rows read.
    CString none;
    // The two conditions exclude each other, as in [UserID] = 7 AND [UserID] <> 7, so no row can
    // match.
    none.Format("[UserID] = %d AND [UserID] <> %d", p->UserID, p->UserID);
    UseRecordset<CRSAudioOpt>(db, none, nullptr, [&](CRSAudioOpt& rs) {
        rs.AddNew();
        rs.m_UserID = p->UserID;
        rs.m_DeviceID = p->DeviceID;
        rs.m_SpeakerValue = p->SpeakerValue;
        rs.m_MicValue = p->MicValue;
        ok = rs.Update() != FALSE;
    });
    return ok ? 1 : 0;
}

// Searches by the record's user and device and ignores its AudioOptID. Without a row it shows
// string 292 and returns -1; a missing database or record gives -1 silently.
int CMainFrame::FindAudioOption(const tagAudioOptRow* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return -1;
    CString f;
    f.Format("[UserID] = %d AND [DeviceID] = %d", p->UserID, p->DeviceID);
    int id = -1;
    UseRecordset<CRSAudioOpt>(db, f, nullptr, [&](CRSAudioOpt& rs) {
        if (!rs.IsEOF()) id = rs.m_AudioOptID;
    });
    if (id == -1) shell::ShowStringBox(292);
    return id;
}

// The test of db comes first, so LoadOptionRow is not reached without a database. On 0 the caller
// has to supply defaults, as OnWindowOptionsChanged does. The four loaders below work the same way
// on their own shared records.
int CMainFrame::LoadWindowOptions(int nUserID) {
    CDatabase* db = shell::SetupDb();
    return db && admin::LoadOptionRow(*db, nUserID, _WindowOptInfo) == admin::StoreResult::Stored ? 1 : 0;
}

int CMainFrame::LoadFontOptions(int nUserID) {
    CDatabase* db = shell::SetupDb();
    return db && admin::LoadOptionRow(*db, nUserID, _FontOptInfo) == admin::StoreResult::Stored ? 1 : 0;
}

int CMainFrame::LoadSnapshotOptions(int nUserID) {
    CDatabase* db = shell::SetupDb();
    return db && admin::LoadOptionRow(*db, nUserID, _SnapshotOptInfo) == admin::StoreResult::Stored ? 1 : 0;
}

int CMainFrame::LoadScreenSaverOptions(int nUserID) {
    CDatabase* db = shell::SetupDb();
    return db && admin::LoadOptionRow(*db, nUserID, _ScreenSaverOptInfo) == admin::StoreResult::Stored ? 1 : 0;
}

int CMainFrame::LoadInstantPlayerOptions(int nUserID) {
    CDatabase* db = shell::SetupDb();
    return db && admin::LoadOptionRow(*db, nUserID, _InstantPlayerOptInfo) == admin::StoreResult::Stored ? 1 : 0;
}

void CMainFrame::ReloadFontOptions() {
    if (!LoadFontOptions(_UserInfo.UserID)) SetDefaultFontOptions(_FontOptInfo, _UserInfo.UserID);
}

void CMainFrame::ReloadSnapshotOptions() {
    if (LoadSnapshotOptions(_UserInfo.UserID)) return;
    // Clears what an earlier load left, so the fields not set below are zero.
    std::memset(&_SnapshotOptInfo, 0, sizeof _SnapshotOptInfo);
    _SnapshotOptInfo.SnapshotID = -1;
    _SnapshotOptInfo.UserID = _UserInfo.UserID;
    CString folder;
    folder.Format("%sSnapshots", GetInstallPath().GetString());
    zyv::Utf8CopyToField(_SnapshotOptInfo.FolderName, folder);
    _SnapshotOptInfo.FileFormat = 1;
}

void CMainFrame::ReloadScreenSaverOptions() {
    // The braces fill the record by position, so this line depends on the order of its fields; the
    // instant player's defaults below do too.
    if (!LoadScreenSaverOptions(_UserInfo.UserID)) _ScreenSaverOptInfo = {-1, _UserInfo.UserID, 0, 5};
}

void CMainFrame::ReloadInstantPlayerOptions() {
    if (!LoadInstantPlayerOptions(_UserInfo.UserID)) _InstantPlayerOptInfo = {-1, _UserInfo.UserID, 180, 60, 180, 60};
}

// ---- announcements -------------------------------------------------------------

LRESULT CMainFrame::OnFontOptionsChanged(WPARAM, LPARAM) {
    // The Apply calls below pass no values, so the shared _FontOptInfo is brought up to date
    // before any window is told.
    ReloadFontOptions();
    if (CDialogDockWindow5* popup = GetPopupPane()) popup->ApplyFontOptions();
    if (CDialogDockWindow4* status = GetStatusPane()) status->ApplyColourOptions();
    if (CDialogAlarmControl* station = GetAlarmControl()) station->ApplyFontOptions();
    if (m_pDualScreen && m_pDualScreen->GetSafeHwnd()) m_pDualScreen->ApplyColourOptions();
    // A main view that is null or of another class makes the cast give null, and the panel is
    // skipped.
    if (auto* view = dynamic_cast<CTalvoraView*>(m_pMainView))
        if (auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(view->m_pControlPanel)) panel->ApplyColourOptions();
    // The map viewer is told.
    SendToSiteMap(WM_SETFONTOPTIONS, 0, 0);
    CConsole::Trace("SendMessageToBrisvane(WM_SETFONTOPTIONS) !!!\n");
    return 0;
}

LRESULT CMainFrame::OnWindowOptionsChanged(WPARAM, LPARAM) {
    // The shared record is refreshed, or set to defaults, before the tiles and the other programs
    // are told to use it.
    if (!LoadWindowOptions(_UserInfo.UserID)) SetDefaultWindowOptions(_WindowOptInfo, _UserInfo.UserID);
    CConsole::Trace("_WindowOptInfo.nWindowMode = %d\n", _WindowOptInfo.WindowMode);
    // The main view's tiles take the new render options, and the second screen's.
    for (int t = 0; t < 64; ++t)
        if (CWndMonitor* tile = GridMonitor(GRID_MAIN, t)) tile->ApplyRenderOptions();
    if (m_pDualScreen && m_pDualScreen->GetSafeHwnd()) m_pDualScreen->ApplyRenderOptions();
    // The alarm station redraws its side panel's picture for the new mode.
    if (CDialogAlarmControl* station = GetAlarmControl()) station->ApplyWindowOptions();
    // The last argument names the option group, since the snapshot and backup folder changes go
    // out under the same message.
    PostToPlayer(WM_OPTIONSCHANGED, 0, OPTIONS_WINDOW);
    PostToInstantPlayer(WM_OPTIONSCHANGED, 0, OPTIONS_WINDOW);
    NotifyInstantViewers(2);
    return 0;
}

LRESULT CMainFrame::OnBackupFolderChanged(WPARAM, LPARAM) {
    PostToPlayer(WM_OPTIONSCHANGED, 0, OPTIONS_BACKUPFOLDER);
    return 0;
}

LRESULT CMainFrame::OnSnapshotOptionsChanged(WPARAM, LPARAM) {
    ReloadSnapshotOptions();
    PostToPlayer(WM_OPTIONSCHANGED, 0, OPTIONS_SNAPSHOTFOLDER);
    PostToInstantPlayer(WM_OPTIONSCHANGED, 0, OPTIONS_SNAPSHOTFOLDER);
    return 0;
}

LRESULT CMainFrame::OnScreenSaverOptionsChanged(WPARAM, LPARAM) {
    // Only the frame's own copy is refreshed; no other window or program is told.
    ReloadScreenSaverOptions();
    return 0;
}

LRESULT CMainFrame::OnInstantPlayerOptionsChanged(WPARAM, LPARAM) {
    ReloadInstantPlayerOptions();
    return 0;
}

LRESULT CMainFrame::OnMapOptionsChanged(WPARAM, LPARAM) {
    SendToSiteMap(WM_OPTIONSCHANGED, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnVideoOptionRecord(WPARAM, LPARAM lParam) {
    // lParam points into this process: from another one it is only a number.
    if (zyv::CurrentSenderProcessId() != 0) return 0;
    // The answer is 0 whether the record is stored, refused or dropped. A null lParam is caught by
    // the called method.
    StoreVideoOptionRecord(reinterpret_cast<const tagVideoOpt2Info*>(lParam));
    return 0;
}

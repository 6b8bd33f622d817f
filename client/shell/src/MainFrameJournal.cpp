// The journal watch thread: every few minutes it asks the journal writer to
// check the current data file and start a new one when it is full; after a
// new file the three journal users open it on their next write.
#include <alarmconsole/AlarmRuleRows.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>

#include <journal/ADOHistory.h>
#include <journal/DialogHistory.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/TalvoraView.h>
#include <instantviewer/InstantViewer.h>
#include <shell/ProgramRecords.h>
#include <shell/resource.h>
#include <zyvcommon/Console.h>

#include <win/sync.h>
#include <win/thread.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Runs a background loop that lets the journal change files, and connects the journal window to
// the frame. StartHistoryThread and StopHistoryThread control the loop through a stop event, whose
// wait also serves as the timer between checks; the exit flag, the closing flag or too many
// journal failures end it too. The window part works through a host object that answers the
// journal's questions from the frame, the setup database and the cached user and device data. That
// host is registered before the window is built and released after the window is gone.
DWORD WINAPI HistoryThreadProc(LPVOID param) {
    auto* frame = static_cast<CMainFrame*>(param);
    for (;;) {
        // The stop event ends the wait at once, while a timeout means a check is due. Any other
        // result, a failed wait included, leaves the loop, since a failing wait returns
        // immediately and would otherwise spin.
        if (WaitForSingleObject(frame->m_hHistoryStopEvent, frame->m_dwHistoryCheckInterval) != WAIT_TIMEOUT) break;
        if (_bAppExiting) break;
        // During an export the check is skipped, not queued; the next attempt comes one full
        // interval later.
        if (!_bHistoryExporting) {
            if (frame->m_bClosing) break;
            CString folder = frame->m_strHistoryFolder;
            if (frame->m_pHistory && frame->m_pHistory->CheckAndRotate(folder)) {
                _bLogonHistoryOpened = 0;
                _bNormalEventHistoryOpened = 0;
                _bAlarmEventHistoryOpened = 0;
                ClearJournalStartFlags();
            }
            InterlockedIncrement(&frame->m_lHistoryChecks);
            if (_bAppExiting) break;
        }
        if (GetHistoryFailCount() >= kHistoryMaxFailures) break;
    }
    return 0;
}

}  // namespace

// Refuses a second thread for as long as a handle is stored. The event is manual-reset and kept
// between runs, so it must be reset here or a new thread would leave at its first wait.
BOOL CMainFrame::StartHistoryThread() {
    if (m_hHistoryThread) return FALSE;
    if (!m_hHistoryStopEvent) m_hHistoryStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_hHistoryStopEvent) return FALSE;
    ResetEvent(m_hHistoryStopEvent);
    // The thread compares this count with its limit after every pass, so a count left from an
    // earlier run could end the new thread after one interval.
    SetHistoryFailCount(0);
    DWORD id = 0;
    m_hHistoryThread = CreateThread(nullptr, 0, HistoryThreadProc, this, 0, &id);
    return m_hHistoryThread ? TRUE : FALSE;
}

// TRUE means no thread is left, also when none was started. FALSE comes after up to six seconds of
// waiting; the thread may then still be using the frame, and the kept handle makes
// StartHistoryThread refuse another.
BOOL CMainFrame::StopHistoryThread() {
    _bAppExiting = 1;
    if (!m_hHistoryThread) return TRUE;
    SetEvent(m_hHistoryStopEvent);
    // A thread inside a journal check is not killed: the frame waits for it
    // a little longer, then leaves it its handle and reports it.
    if (WaitForSingleObject(m_hHistoryThread, 1000) != WAIT_OBJECT_0 &&
        WaitForSingleObject(m_hHistoryThread, 5000) != WAIT_OBJECT_0) {
        CConsole::Trace("The journal thread did not end\n");
        return FALSE;
    }
    CloseHandle(m_hHistoryThread);
    m_hHistoryThread = nullptr;
    return TRUE;
}

// ---- the journal window ----------------------------------------------------------

namespace {

// What the journal window asks of the frame.
class CFrameJournalHost : public CJournalHost {
public:
    explicit CFrameJournalHost(CMainFrame* frame) : m_pFrame(frame) {}
    CDatabase* GetSetupDatabase() override {
        CTalvoraApp* app = TalvoraApp();
        if (!app) return nullptr;
        // The database is opened on first need, and the result is tested again because opening can
        // fail; the caller then gets null. The object stays the application's property.
        if (!app->m_dbSetup.IsOpen()) app->OpenSetupDatabase();
        return app->m_dbSetup.IsOpen() ? &app->m_dbSetup : nullptr;
    }
    CString GetDataFolder() override { return _strDataFolder; }
    CString GetInstallPath() override { return _strInstallPath; }
    int GetUserID() override { return _UserInfo.UserID; }
    int GetUserGroupID() override { return _UserInfo.UserGroupID; }
    void PrintJournalPages() override {
        if (auto* view = dynamic_cast<CTalvoraView*>(m_pFrame->m_pMainView)) view->OnFilePrint(false);
    }
    int GetDeviceModelId(int deviceID) override { return m_pFrame->GetDeviceModelId(deviceID); }
    // An unknown device ends the request, but a camera number outside 1 to 64 does not: the viewer
    // is still opened, with the camera id that the earlier steps left.
    void OpenEventViewer(int deviceID, int cameraNumber) override {
        tagPlugInDeviceInfo device{};
        tagSmallCameraInfo camera{};
        if (!m_pFrame->LoadDeviceInfoById(deviceID)) return;
        // This refers to the frame's shared scratch record, which the next successful
        // LoadDeviceInfoById overwrites, so it must be used up before another load.
        const tagDeviceInfo& info = m_pFrame->m_ScratchDeviceInfo;
        FillInstantViewerRequest(deviceID, info, cameraNumber, device);
        std::memcpy(camera.DeviceInfo, &info, sizeof info);
        for (const tagDeviceCameraInfo& d : _DeviceCache)
            if (d.DeviceID == deviceID && cameraNumber >= 1 && cameraNumber <= 64) {
                device.CameraID = camera.CameraID = d.CameraID[cameraNumber - 1];
                zyv::Utf8CopyToField(camera.CameraName, d.CameraName[cameraNumber - 1]);
            }
        camera.UserID = _UserInfo.UserID;
        m_pFrame->OpenEventViewer(&device, &camera);
    }
    // Builds the whole request from the journal row and sends it only when both the device record
    // and the cached camera are found; otherwise it returns without a message.
    void OpenInstantPlayer(const tagJournalEventRow& row) override {
        tagInstantPlayerRequest request{};
        std::memset(&request, 0, sizeof request);
        request.EventItemID = row.EventItemID;
        if (JournalWindow)
            zyv::Utf8CopyToField(request.EventText, JournalWindow->m_names.EventItemName(row.EventItemID));
        request.EventTime = row.DeviceTime;
        request.EventTimeZone = row.DeviceTimezone;
        request.EventDST = row.DeviceDST;
        request.DeviceID = row.DeviceID;
        if (JournalWindow) zyv::Utf8CopyToField(request.DeviceName, JournalWindow->m_names.DeviceName(row.DeviceID));
        request.CameraNumber = row.EventChannelNumber;
        zyv::Utf8CopyToField(request.CameraName, row.EventChannelName);
        request.UserID = row.UserID;
        if (!m_pFrame->LoadDeviceInfoById(row.DeviceID)) return;
        request.DeviceInfo = m_pFrame->m_ScratchDeviceInfo;
        // The id inside the device record is cleared and travels in DeviceID2 instead.
        request.DeviceInfo.DeviceID = 0;
        request.DeviceID2 = row.DeviceID;
        // For this vendor code the time is shifted by the local offset: a row time of 43200 reads
        // as 12:00, and on a client two hours ahead of UTC mktime turns that into 36000. The -1
        // lets mktime decide about daylight saving.
        if (GetModelVendorCode(request.DeviceInfo.ModelID) == 10) {
            // Read as a UTC wall-clock time and converted as a local one.
            std::time_t t = row.DeviceTime;
            std::tm tm{};
            gmtime_r(&t, &tm);
            tm.tm_isdst = -1;
            request.EventTime = static_cast<int32_t>(std::mktime(&tm));
        }
        // Channels count from 1 and arrays from 0. On a 16-channel device channel 16 reads index
        // 15, while channel 17 finds nothing and the request is dropped.
        bool found = false;
        for (const tagDeviceCameraInfo& d : _DeviceCache)
            if (d.DeviceID == row.DeviceID && row.EventChannelNumber >= 1 &&
                row.EventChannelNumber <= d.NumberOfChannels && row.EventChannelNumber <= 64) {
                request.CameraID = d.CameraID[row.EventChannelNumber - 1];
                zyv::Utf8CopyToField(request.CameraName2, d.CameraName[row.EventChannelNumber - 1]);
                found = true;
            }
        if (!found) return;
        request.CameraNumber2 = row.EventChannelNumber;
        m_pFrame->SendInstantPlayerRequest(&request);
    }
    BOOL HasHardDriveAccess(int deviceID) override {
        for (const tagHardDriveAccessInfo& r : _HardDriveAccess)
            if (r.DeviceID == deviceID && r.HardDrive) return TRUE;
        return FALSE;
    }

private:
    CMainFrame* m_pFrame;
};

// Owns the host; SetJournalHost receives only a bare pointer, so this must stay alive while that
// pointer is registered.
std::unique_ptr<CFrameJournalHost> s_journalHost;

}  // namespace

void CMainFrame::CreateJournalWindow() {
    if (m_pJournal) return;
    s_journalHost = std::make_unique<CFrameJournalHost>(this);
    SetJournalHost(s_journalHost.get());
    m_pJournal = new CDialogHistory(this);
    // On failure the member goes back to null, so a later call can try again and the other methods
    // see no window.
    if (!m_pJournal->Create(CDialogHistory::IDD, this)) {
        delete m_pJournal;
        m_pJournal = nullptr;
        return;
    }
    m_pJournal->ShowWindow(SW_HIDE);
}

// The window goes first because it may still call the host while closing; then the pointer is
// withdrawn, and only then is the host freed.
void CMainFrame::DestroyJournalWindow() {
    if (m_pJournal) {
        m_pJournal->DestroyWindow();
        delete m_pJournal;
        m_pJournal = nullptr;
    }
    SetJournalHost(nullptr);
    s_journalHost.reset();
}

// Names, page and layout are refreshed before the window is shown, so it does not appear with old
// contents.
void CMainFrame::ShowJournalTab(int nTab) {
    if (!m_pJournal) return;
    m_pJournal->ReloadNameTables();
    if (m_pJournal->m_pQuery) m_pJournal->m_pQuery->ResetAndShowPage(nTab);
    m_pJournal->RecalcLayout();
    m_pJournal->ShowWindow(SW_SHOW);
}

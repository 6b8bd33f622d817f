// 1,000 alarms of one rule with pop-up video, e-mail, FTP and telephone rows,
// journaled into a data file that already holds 9,000 rows, measured against
// the same work done straight through the wrapper and the recordsets in the
// same run: the insert with its key, the rule row, the five action tables,
// the schedule of each of the four rows, the devices of three, and the FTP,
// e-mail, telephone and line rows. The action manager has no plug-ins here,
// so both sides stop where the plug-ins would take over.
#include <zyvtest/ScratchFolder.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/DialogDockWindow2.h>

#include "NoHost.h"
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Seeded rows end just before the first alarm: they run from kTime - 9000 to kTime - 1, and
// Alarm(0) is stamped kTime.
constexpr int kAlarms = 1000, kExistingRows = 9000, kDevice = 10, kTime = 1765961400;
// The seeding, the pane, CountRows and BM_Direct all have to work on this one file, or the row
// check compares the wrong counts.
const char* const kFile = "QHistory[20261217-090000].mdb";

// The object is built on first call. Its m_dbSetup is opened in Made, so Add and BM_Direct can use
// it only after that step has succeeded.
CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

// Appends one row to the table of RS in the setup database. The callback sets just the fields it
// cares about, between AddNew and Update, and the new row's key is returned so that later rows can
// refer to it.
template <class RS, class Fn>
int Add(Fn&& fn) {
    RS rs(&App().m_dbSetup);
    rs.Open();
    rs.AddNew();
    fn(rs);
    rs.Update();
    // The key is read after Update, which writes the row, and before Close.
    int key = rs.GetInsertedKey();
    rs.Close();
    return key;
}

// The one instance is a static in Made, so the addresses of host and pane that are handed out
// there stay valid while the benchmarks run.
struct Setup {
    bool ok = false;
    int schedule = 0, alarm = 0;
    CWnd parent;
    std::unique_ptr<CDialogDockWindow2> pane;
    NoHost host;
};

// Builds the i-th alarm. Device, event item, channel and user equal those of the rule row added in
// Made; changing one here without the other means the rule no longer matches. Only the two times
// vary, one unit per alarm.
tagAlarmInfo Alarm(int i) {
    tagAlarmInfo a;
    // Zeroing gives the fields not set below a defined value: the DST fields are 0 and Comment is
    // an empty string when BM_Direct binds them.
    std::memset(&a, 0, sizeof a);
    a.UserID = 1;
    a.PCTime = kTime + i;
    a.PCTimezone = 180;
    a.DeviceTime = kTime + i;
    a.DeviceTimezone = 180;
    a.EventItemID = 17;
    a.DeviceID = kDevice;
    std::strcpy(a.DeviceName, "NVR");
    a.EventChannelNumber = 1;
    std::strcpy(a.EventChannelName, "Ворота");
    return a;
}

// Prepares databases, rows, caches and the pane once, whichever benchmark asks first. A failure is
// remembered, not retried: the initializer of once does not run again, so later callers get the
// same ok.
Setup& Made() {
    static Setup s;
    static bool once = [] {
        const std::string root = zyvtest::NewScratchFolderRemovedAtExit("talvora-alarms-bench");
        // The 1 replaces a ZYV_ROOT already in the environment, so the run stays in its scratch
        // folder. The 0 given for QT_QPA_PLATFORM below keeps a platform the caller chose. Both
        // are set before AfxWinInit.
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // windows without a display, as the tests make them
        if (!AfxWinInit()) return false;
        clientdb::ConnectStrings c;
        std::string err;
        if (!clientdb::EnsureInstallationDatabases(c, err)) return false;
        // These globals come first because the steps below read them: OpenEx takes the setup
        // string and the journal takes the data folder.
        _strDataFolder = c.dataFolder.c_str();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        _strInstallPath = (zyv::InstallRoot() + "/").c_str();
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        _nEventConnectionMode = 1;
        // Both filter caches are filled by hand with device 10 and event item 17, the pair that
        // every alarm from Alarm carries.
        _AlarmFilterDeviceCache = {{1, true, 1, kDevice, "NVR"}};
        _AlarmFilterEventCache = {{1, true, 1, 17, "Движение"}};
        if (!App().m_dbSetup.OpenEx(_strSetupDBConnect)) return false;
        CADOHistory history;
        history.SetFolder(_strDataFolder);
        if (!history.CreateDataFile(kFile)) return false;
        // The pane's rows must land in kFile for the whole run, since CountRows looks nowhere
        // else.
        SetHistoryCurrentFile(kFile, 1);
        SetHistoryRotating(0);
        {
            CADODataBase data;
            history.OpenDataFile(data, kFile);
            // One transaction spares a commit for each of the 9,000 inserts. The 17 and 10 in the
            // statement are literals, so a change of kDevice has to be repeated there.
            data.BeginTransaction();
            for (int i = 0; i < kExistingRows; ++i)
                data.Execute(
                    "INSERT INTO AlarmEvent (FileID, UserID, PCTime, EventItemID, DeviceID) VALUES (1, 1, ?, 17, 10)",
                    std::vector<LONG>{kTime - kExistingRows + i}, {});
            data.CommitTransaction();
        }
        Add<CRSDevice>([](CRSDevice& rs) {
            // The key is set explicitly, because the caches, the alarms and the rule rows all name
            // the device by kDevice.
            rs.m_DeviceID = kDevice;
            rs.m_Name = "NVR";
            rs.m_ModelID = 0x010201;
            rs.m_Connection = "127.0.0.1";
        });
        Add<CRSCamera>([](CRSCamera& rs) {
            rs.m_DeviceID = kDevice;
            rs.m_CameraNumber = 1;
            rs.m_Name = "Ворота";
        });
        // The schedule is added before the rule and the actions because its generated key goes
        // into each of them.
        s.schedule = Add<CRSWorkingHours>([](CRSWorkingHours& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Всегда";
        });
        Add<CRSSubWorkingHours>([&](CRSSubWorkingHours& rs) {
            rs.m_WorkingHoursID = s.schedule;
            rs.m_FormDayOfWeek = rs.m_ToDayOfWeek = 4;
            rs.m_ToHour = 24;
        });
        // The rule's key is kept for the action rows below. Its user, device, event item and
        // channel are the four fields BM_Direct filters on.
        s.alarm = Add<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_DeviceID = kDevice;
            rs.m_EventItemID = 17;
            rs.m_EventChannelNumber = 1;
            rs.m_WorkingHoursID = s.schedule;
        });
        // First of four action rows. All four carry the schedule, but only this one, the FTP row
        // and the e-mail row name a device; the loop counts 4 and 3 in BM_Direct follow from that.
        Add<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
            rs.m_AlarmID = s.alarm;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = 1;
            rs.m_ChannelNumber = 1;
            rs.m_WorkingHoursID = s.schedule;
        });
        Add<CRSFtp>([](CRSFtp& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "ftp";
            // The FTP action refers to its server by the default flag, not by key, so this row
            // must be marked as the default. The e-mail and telephone rows are paired in the same
            // way.
            rs.m_Default = TRUE;
            rs.m_NetworkAddress = "127.0.0.1";
        });
        Add<CRSSubAlarmFtpAction>([&](CRSSubAlarmFtpAction& rs) {
            rs.m_AlarmID = s.alarm;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = 14;
            rs.m_WorkingHoursID = s.schedule;
            rs.m_FtpDefault = TRUE;
        });
        Add<CRSEMail>([](CRSEMail& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "mail";
            rs.m_Default = TRUE;
            rs.m_ToAddress = "a@x";
        });
        Add<CRSSubAlarmEMailAction>([&](CRSSubAlarmEMailAction& rs) {
            rs.m_AlarmID = s.alarm;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = 13;
            rs.m_WorkingHoursID = s.schedule;
            rs.m_EMailDefault = TRUE;
            rs.m_MailSubject = "s";
        });
        Add<CRSPhone>([](CRSPhone& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "phone";
            rs.m_Default = TRUE;
        });
        Add<CRSSubAlarmPhoneAction>([&](CRSSubAlarmPhoneAction& rs) {
            rs.m_AlarmID = s.alarm;
            rs.m_ActionItemID = 15;
            rs.m_WorkingHoursID = s.schedule;
            rs.m_PhoneDefault = TRUE;
        });
        // The cache entry repeats the device and camera rows added above, so the two must be kept
        // in step.
        tagDeviceCameraInfo d;
        std::memset(&d, 0, sizeof d);
        d.DeviceID = kDevice;
        std::strcpy(d.Name, "NVR");
        d.NumberOfChannels = 1;
        std::strcpy(d.CameraName[0], "Ворота");
        _DeviceCache = {d};
        SetAlarmPaneHost(&s.host);
        if (!s.parent.CreateEx(0, nullptr, "bar", WS_POPUP, CRect(0, 0, 700, 300), nullptr, 0)) return false;
        s.pane = std::make_unique<CDialogDockWindow2>();
        if (!s.pane->CreatePane(&s.parent)) return false;
        // The manager receives a raw pointer while s.pane keeps ownership, so the pane must not be
        // replaced while alarms are being sent.
        CSingleTone<CActionMng>::Create()->SetHandler(s.pane.get());
        return true;
    }();
    // After a failure the other members may be only partly filled, so callers test ok before they
    // touch them.
    s.ok = once;
    return s;
}

// The AlarmEvent rows of the data file.
long CountRows() {
    CADODataBase data;
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    // Failure gives -1. If both counts of a run fail, their difference is 0, not 1,000, and the
    // benchmark still reports an error.
    if (!history.OpenDataFile(data, kFile)) return -1;
    CADORecordSet rs(&data);
    if (!rs.Open("SELECT COUNT(*) FROM AlarmEvent") || rs.IsEOF()) return -1;
    return rs.GetLong(0);
}

void BM_AlarmPane(benchmark::State& state) {
    Setup& s = Made();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const long before = CountRows();
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < kAlarms; ++i) {
            tagAlarmInfo a = Alarm(n++);
            // The message carries the address of a local. That works because SendMessage returns
            // only after the message is handled; a posted message would outlive the alarm.
            s.pane->SendMessage(WM_ALARMRECORD, reinterpret_cast<WPARAM>(&a));
        }
    // Every alarm got its row: the pane did the work it is measured on.
    if (CountRows() - before != static_cast<long>(state.iterations()) * kAlarms)
        state.SkipWithError("the pane wrote fewer rows than it took alarms");
    state.SetItemsProcessed(state.iterations() * kAlarms);
}

// The same statements and reads, straight.
void BM_Direct(benchmark::State& state) {
    Setup& s = Made();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    CADODataBase data;
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    history.OpenDataFile(data, kFile);
    CDatabase* db = &App().m_dbSetup;
    // Opens a recordset with the filter and walks it to the end, so fetching the rows is timed
    // too. The type_identity argument only carries the recordset type into the lambda.
    auto read = [&](auto tag, const CString& filter) {
        using RS = typename decltype(tag)::type;
        RS rs(db);
        rs.m_strFilter = filter;
        rs.Open();
        int rows = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++rows;
        rs.Close();
        benchmark::DoNotOptimize(rows);
    };
    auto id = [](const char* col, int v) {
        CString f;
        f.Format("[%s] = %d", col, v);
        return f;
    };
    int n = 0;
    for (auto _ : state)
        for (int i = 0; i < kAlarms; ++i) {
            tagAlarmInfo a = Alarm(n++);
            std::vector<zyv::db::BoundValue> v;
            // The order must follow the column list: these 12 integers, then two texts, fill the
            // 14 placeholders. The literal 1s are FileID and UserGroupID.
            for (int x : {1, a.UserID, 1, a.PCTime, a.PCTimezone, a.PCDST, a.DeviceTime, a.DeviceTimezone, a.DeviceDST,
                          a.EventItemID, a.DeviceID, a.EventChannelNumber})
                v.push_back(zyv::db::BoundValue::OfInt(x));
            v.push_back(zyv::db::BoundValue::OfText(a.EventChannelName));
            v.push_back(zyv::db::BoundValue::OfText(a.Comment));
            data.Execute(
                "INSERT INTO AlarmEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, "
                "DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, EventChannelName, "
                "Comment) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                std::move(v));
            benchmark::DoNotOptimize(data.ReadInsertedKey());
            CString rule;
            rule.Format("[UserID] = 1 AND [DeviceID] = %d AND [EventItemID] = 17 AND [EventChannelNumber] = 1",
                        kDevice);
            read(std::type_identity<CRSAlarm>{}, rule);
            read(std::type_identity<CRSSubAlarmAction>{}, id("AlarmID", s.alarm));
            // Made adds no row of this kind, so the walk counts none, yet the query is still part
            // of the work.
            read(std::type_identity<CRSSubAlarmAppAction>{}, id("AlarmID", s.alarm));
            read(std::type_identity<CRSSubAlarmFtpAction>{}, id("AlarmID", s.alarm));
            read(std::type_identity<CRSSubAlarmEMailAction>{}, id("AlarmID", s.alarm));
            read(std::type_identity<CRSSubAlarmPhoneAction>{}, id("AlarmID", s.alarm));
            // One turn for each action row. They share a schedule, so the same two reads are
            // repeated four times.
            for (int k = 0; k < 4; ++k) {
                CString f;
                f.Format("[WorkingHoursID] = %d AND [UserID] = 1", s.schedule);
                read(std::type_identity<CRSWorkingHours>{}, f);
                read(std::type_identity<CRSSubWorkingHours>{}, id("WorkingHoursID", s.schedule));
            }
            // One turn for each action row that names a device; the telephone row has none.
            for (int k = 0; k < 3; ++k) {
                read(std::type_identity<CRSDevice>{}, id("DeviceID", kDevice));
                read(std::type_identity<CRSModel>{}, id("ModelID", 0x010201));
                read(std::type_identity<CRSFirmware>{}, id("FirmwareID", 0));
            }
            read(std::type_identity<CRSFtp>{}, "[UserID] = 1 AND [Default] = TRUE");
            read(std::type_identity<CRSEMail>{}, "[UserID] = 1 AND [Default] = TRUE");
            read(std::type_identity<CRSPhone>{}, "[UserID] = 1 AND [Default] = TRUE");
            read(std::type_identity<CRSDevicePhoneInfo>{}, "[UserID] = 1");
        }
    state.SetItemsProcessed(state.iterations() * kAlarms);
}

// With one iteration, each repetition handles 1,000 alarms and leaves its rows behind: the first
// starts at 9,000 rows, the second at 10,000. The check uses a difference for that reason.
BENCHMARK(BM_AlarmPane)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
// This one appends to the same file, so run in the registered order it starts at 12,000 rows.
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

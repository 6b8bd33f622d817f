// The alarm pane with one NVR, its camera, an always-open schedule and an
// alarm rule for motion on channel 1: the fixture of the action tests.
#pragma once

#include "pane_fixture.h"

namespace alarmtest {

// Stores the rows and the cached device entry that an alarm of event 17 on channel 1 needs to
// start its actions. SetUp adds the schedule before the alarm rule, because the rule keeps the
// schedule's id. The helpers then attach actions to that rule, so they work only after SetUp. The
// tests send an alarm and read what ran from log_, which comes from the base class.
constexpr int kAlarmTime = 1765961400;  // Wednesday 17 December 2025, 08:50 UTC (11:50 at zone 180)

class ActionsTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        Add<CRSDevice>([](CRSDevice& rs) {
            rs.m_DeviceID = kDevice;
            rs.m_Name = "NVR";
            rs.m_ModelID = 0x010201;
            rs.m_Connection = "127.0.0.1";
            rs.m_Port = 9000;
            rs.m_UserName = "admin";
            rs.m_Password = "dev-pass";
        });
        Add<CRSCamera>([](CRSCamera& rs) {
            rs.m_DeviceID = kDevice;
            rs.m_CameraNumber = 1;
            rs.m_Name = "Ворота";
        });
        tagDeviceCameraInfo d;
        // Zeroing first leaves the unset fields at 0 and the names of channels 2 to 4 empty.
        std::memset(&d, 0, sizeof d);
        d.DeviceID = kDevice;
        std::strcpy(d.Name, "NVR");
        d.NumberOfChannels = 4;
        // Names are indexed from 0, so the camera numbered 1 above is at index 0.
        std::strcpy(d.CameraName[0], "Ворота");
        _DeviceCache = {d};
        schedule_ = Add<CRSWorkingHours>([](CRSWorkingHours& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Всегда";
        });
        // Wednesday (4), all day: "always" ends at 24:00.
        AddRange(schedule_, 4, 0, 0, 24, 0);
        alarmID_ = Add<CRSAlarm>([this](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Use = 1;
            rs.m_DeviceID = kDevice;
            rs.m_EventItemID = 17;
            rs.m_EventChannelNumber = 1;
            rs.m_WorkingHoursID = schedule_;
            rs.m_Priority = 1;
        });
    }
    void TearDown() override {
        // The cache is a global that outlives the fixture, so the entry set above must not reach
        // the next test.
        _DeviceCache.clear();
        PaneTest::TearDown();
    }
    // Both ends lie on the same day, with days counted so that 3 is Tuesday and 4 is Wednesday.
    // The end itself is outside the range, so a whole day has to end at 24:00.
    void AddRange(int schedule, int day, int fromH, int fromM, int toH, int toM) {
        Add<CRSSubWorkingHours>([&](CRSSubWorkingHours& rs) {
            rs.m_WorkingHoursID = schedule;
            rs.m_FormDayOfWeek = day;
            rs.m_FromHour = fromH;
            rs.m_FromMinute = fromM;
            rs.m_ToDayOfWeek = day;
            rs.m_ToHour = toH;
            rs.m_ToMinute = toM;
        });
    }
    // Fills the preset, sound and dwell fields whatever the item is, so one helper serves several
    // kinds of action. The schedule is a parameter because tests also pass one that is closed, or
    // an id that does not exist.
    void AddAction(int item, int schedule) {
        Add<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
            rs.m_AlarmID = alarmID_;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = item;
            rs.m_ChannelNumber = 1;
            rs.m_WorkingHoursID = schedule;
            rs.m_PresetID = 7;
            rs.m_DirectoryName = "/snd/bell.wav";
            rs.m_DwellTime = 5;
            rs.m_ActionName = item == 1 ? "Всплывающее видео" : "Действие";
        });
    }
    void AddFtpAction() {
        int ftp = Add<CRSFtp>([](CRSFtp& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "O'Brien FTP";
            rs.m_NetworkAddress = "127.0.0.1";
            rs.m_UserName = "up";
            rs.m_Password = clientdb::SealCredential("s3cret").c_str();
            // Above 32767, so the port would turn negative in a signed 16-bit field.
            rs.m_PortNumber = 40000;
            rs.m_UploadPath = "/incoming";
        });
        Add<CRSSubAlarmFtpAction>([&](CRSSubAlarmFtpAction& rs) {
            rs.m_AlarmID = alarmID_;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = 14;
            rs.m_ChannelNumber = 1;
            rs.m_WorkingHoursID = schedule_;
            rs.m_FtpDefault = FALSE;
            rs.m_FtpID = ftp;
            rs.m_FtpName = "O'Brien FTP";
        });
    }
    void AddEMailAction() {
        Add<CRSEMail>([](CRSEMail& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Дежурный";
            // The action below asks for the default address, so it relies on this flag, while it
            // names its message text by id.
            rs.m_Default = TRUE;
            rs.m_FromAddress = "talvora@example.org";
            rs.m_ToAddress = "guard@example.org";
        });
        int message = Add<CRSEMailUserDefineMessage>([](CRSEMailUserDefineMessage& rs) {
            rs.m_UserID = 1;
            rs.m_UserDefineName = "Определение пользователя 1";
            rs.m_Subject = "Тревога у ворот";
            rs.m_Message = "Движение у ворот";
        });
        Add<CRSSubAlarmEMailAction>([&](CRSSubAlarmEMailAction& rs) {
            rs.m_AlarmID = alarmID_;
            rs.m_DeviceID = kDevice;
            rs.m_ActionItemID = 13;
            rs.m_ChannelNumber = 1;
            rs.m_WorkingHoursID = schedule_;
            rs.m_EMailDefault = TRUE;
            rs.m_MailMessageDefault = FALSE;
            rs.m_MailAttach = TRUE;
            rs.m_MailSenderName = "Talvora";
            rs.m_lEMailUserDefineMessageID = message;
        });
    }
    int CountType(int type) const {
        int n = 0;
        for (const RecordedAction& a : *log_) n += a.ActionType == type;
        return n;
    }

    int schedule_ = 0, alarmID_ = 0;
};

}  // namespace alarmtest

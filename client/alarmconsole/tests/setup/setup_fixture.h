// A fresh setup database on both engines with what an alarm rule's setup
// needs: the stock rows (the administrator, event and action items, models),
// one recorder with two cameras in the database and the device cache, one
// schedule, an FTP server and an e-mail target of the administrator.
#pragma once

#include "setup_db_fixture.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <alarmconsole/DialogAlarmSetup.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>
#include <zyvtest/ModalScript.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace setuptest {

using setupdbtest::App;

constexpr int kDevice = 10;
constexpr int kModel = 2 << 11;  // the stock four-channel recorder (kind 2)

class SetupTest : public setupdbtest::SetupDbTest {
protected:
    void SetUp() override {
        SetupDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Run("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (10, 'NVR ''Север''', 4096)");
        Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (100, 10, 1, 'Вход')");
        Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (101, 10, 2, 'Двор')");
        schedule_ = Insert<CRSWorkingHours>([](CRSWorkingHours& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Всегда";
        });
        ftp_ = Insert<CRSFtp>([](CRSFtp& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Архив";
            rs.m_Default = TRUE;
        });
        email_ = Insert<CRSEMail>([](CRSEMail& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Охрана";
        });
        tagDeviceCameraInfo d{};
        d.DeviceID = kDevice;
        zyv::Utf8CopyToField(d.Name, "NVR 'Север'");
        d.ModelID = kModel;
        d.NumberOfChannels = 2;
        zyv::Utf8CopyToField(d.CameraName[0], "Вход");
        zyv::Utf8CopyToField(d.CameraName[1], "Двор");
        d.CameraID[0] = 100;
        d.CameraID[1] = 101;
        _DeviceCache = {d};
        manager_ = std::make_unique<CDialogAlarmManager>();
        manager_->m_AlarmInfo = tagAlarmRuleInfo{};
        manager_->m_AlarmInfo.UserID = 1;
        manager_->m_AlarmInfo.DeviceID = kDevice;
        manager_->m_AlarmInfo.ModelID = kModel;
        manager_->m_AlarmInfo.EventItemID = 19;
        manager_->m_AlarmInfo.EventChannelNumber = 2;
    }
    void TearDown() override {
        manager_.reset();
        _DeviceCache.clear();
        SetupDbTest::TearDown();
    }
    // Runs the setup dialog; step drives it while it is open.
    void RunSetup(zyvtest::ModalScript::Step step) {
        zyvtest::ModalScript script;
        script.On(CDialogAlarmSetup::IDD, [step = std::move(step)](CDialog& dlg) {
            // ZYV_KEEP_GRAB names a PNG for the dialog as it opened (to look at it).
            if (const char* keep = std::getenv("ZYV_KEEP_GRAB")) {
                for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
                zyv::GrabWindowToPng(dlg.GetSafeHwnd(), keep);
            }
            step(dlg);
        });
        CDialogAlarmSetup dlg;
        dlg.SetOwnerWnd(manager_.get());
        dlg.DoModal();
    }
    static void Click(CDialog& dlg, UINT id) {
        CWnd* w = dlg.GetDlgItem(id);
        ASSERT_TRUE(w);
        ASSERT_TRUE(zyv::ClickWindow(w->GetSafeHwnd(), 4, 4));
        zyv::PumpUiEvents();
    }

    int schedule_ = 0, ftp_ = 0, email_ = 0;
    std::unique_ptr<CDialogAlarmManager> manager_;
};

}  // namespace setuptest

// The "Time" tab against the simulated NVR, in a moved root whose machine
// clock and zone the page sets: the zones listed from the stock key, the
// tabs, the daylight box, Apply's three marks, and the internet-time update
// against a loopback replier (an answer sets the clock, silence leaves it).
#include <quorlan/DateTimePage.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Quorlan.h>

#include <zyvtest/Registry.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/utf8text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "../core/SntpReplier.h"
#include "NvrFixture.h"

namespace {

using namespace sntptest;

LONGLONG Now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
LONGLONG Host() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return 116444736000000000LL + static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}
// How far the root's clock is ahead of the host's, in seconds.
double Ahead() { return static_cast<double>(Now() - Host()) / 1e7; }

class QuorlanTime : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("TZ", "UTC", 1);  // the host's zone, which the root keeps until the page sets one
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
        QuorlanNvr::TearDown();
    }
    static CDateTimeManagerDlg* Page(CPropertySheet* sheet) {
        sheet->SetActivePage(7);
        return dynamic_cast<CDateTimeManagerDlg*>(sheet->GetPage(7));
    }
    static void SelectTab(CDateTimeManagerDlg* page, int index) {
        page->m_tab.SetCurSel(index);
        NMHDR nm{page->m_tab.GetSafeHwnd(), IDC_DT_TAB, TCN_SELCHANGE};
        page->SendMessage(WM_NOTIFY, IDC_DT_TAB, reinterpret_cast<LPARAM>(&nm));
    }
    static bool Visible(CWnd* page, UINT id) { return (page->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    static CComboBox* Zones(CWnd* page) { return static_cast<CComboBox*>(page->GetDlgItem(IDC_DT_ZONE)); }
    static void ChooseZone(CDateTimeManagerDlg* page, const char* display) {
        const int i = Zones(page)->FindStringExact(-1, display);
        ASSERT_GE(i, 0) << display;
        Zones(page)->SetCurSel(i);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DT_ZONE, CBN_SELCHANGE),
                          static_cast<LPARAM>(HwndToValue(Zones(page)->GetSafeHwnd())));
    }
    static void Click(CWnd* page, UINT id) {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(HwndToValue(page->GetDlgItem(id)->GetSafeHwnd())));
    }
    static void EditDateTime(CDateTimeManagerDlg* page, const SYSTEMTIME& local) {
        page->m_date.SetTime(&local);
        page->m_time.SetTime(&local);
        NMHDR nm{page->m_date.GetSafeHwnd(), IDC_DT_DATE, DTN_DATETIMECHANGE};
        page->SendMessage(WM_NOTIFY, IDC_DT_DATE, reinterpret_cast<LPARAM>(&nm));
    }
    static LONG ZoneBias() {
        TIME_ZONE_INFORMATION tz{};
        GetTimeZoneInformation(&tz);
        return tz.Bias;
    }
};

TEST_F(QuorlanTime, TheZonesTabsAndApplySetTheRootsZoneAndClock) {
    Exec(Setup(), "UPDATE NVR SET Name = 'Talvora NVR', TimeChangeValue = 5");
    StartSim();
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CDateTimeManagerDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        // The stock key was made in this root; the machine's UTC is selected.
        ASSERT_GT(theApp.m_timeZones.GetCount(), 200);
        EXPECT_EQ(Zones(page)->GetCount(), theApp.m_timeZones.GetCount());
        CString shown;
        Zones(page)->GetLBText(Zones(page)->GetCurSel(), shown);
        EXPECT_STREQ(shown, "(UTC+00:00) Etc/UTC");
        EXPECT_EQ(page->m_lTimeChangeValue, 5);
        EXPECT_EQ(page->m_tab.GetItemCount(), 3);
        // The "Time" tab first: its controls only.
        EXPECT_TRUE(Visible(page, IDC_DT_DATE));
        EXPECT_FALSE(Visible(page, IDC_DT_ZONE));
        EXPECT_FALSE(Visible(page, IDC_DT_DAYLIGHT));
        EXPECT_FALSE(Visible(page, IDC_DT_UPDATE));

        // "Timezone": a zone without daylight time hides the box, one with it shows it ticked.
        SelectTab(page, 1);
        EXPECT_TRUE(Visible(page, IDC_DT_ZONE));
        EXPECT_FALSE(Visible(page, IDC_DT_DATE));
        ChooseZone(page, "(UTC+05:30) Asia/Kolkata");
        EXPECT_FALSE(Visible(page, IDC_DT_DAYLIGHT));
        ChooseZone(page, "(UTC+01:00) Europe/Berlin");
        ASSERT_TRUE(Visible(page, IDC_DT_DAYLIGHT));
        EXPECT_EQ(static_cast<CButton*>(page->GetDlgItem(IDC_DT_DAYLIGHT))->GetCheck(), BST_CHECKED);
        if (const char* keep = std::getenv("ZYV_TIME_PNG"))  // for a look at the page
            EXPECT_TRUE(zyv::GrabWindowToPng(sheet->GetSafeHwnd(), keep));

        // A new local time (Berlin's winter: UTC+1) and Apply.
        SelectTab(page, 0);
        const SYSTEMTIME wall{2031, 1, 0, 15, 10, 0, 0, 0};
        EditDateTime(page, wall);
        Click(page, IDOK);
        TIME_ZONE_INFORMATION tz{};
        GetTimeZoneInformation(&tz);
        EXPECT_EQ(tz.Bias, -60);
        EXPECT_EQ(zyv::Utf16ToUtf8(tz.StandardName, 32), "CET");
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        EXPECT_EQ(utc.wYear, 2031);
        EXPECT_EQ(utc.wMonth, 1);
        EXPECT_EQ(utc.wDay, 15);
        EXPECT_TRUE(utc.wHour == 10 || utc.wHour == 9) << "the time set in the zone in force when it was set";
        EXPECT_LT(page->m_lTimeChangeValue, -100000000) << "the clock moved years ahead";

        // Apply on the "Internet time" tab does nothing.
        const double before = Ahead();
        SelectTab(page, 2);
        EXPECT_TRUE(Visible(page, IDC_DT_UPDATE));
        EXPECT_FALSE(Visible(page, IDC_DT_DAYLIGHT));
        EditDateTime(page, SYSTEMTIME{2040, 1, 0, 1, 0, 0, 0, 0});
        Click(page, IDOK);
        EXPECT_NEAR(Ahead(), before, 60);
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

TEST_F(QuorlanTime, OnlyTheDaylightBoxChangedLeavesTimeAndZoneAlone) {
    StartSim();
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CDateTimeManagerDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->m_lTimeChangeValue, -1) << "no row of the name";
        SelectTab(page, 1);
        // The selection moved by program (no notice): the zone mark stays clear.
        Zones(page)->SetCurSel(Zones(page)->FindStringExact(-1, "(UTC+01:00) Europe/Berlin"));
        page->UpdateDaylightBox();
        ASSERT_TRUE(Visible(page, IDC_DT_DAYLIGHT));
        static_cast<CButton*>(page->GetDlgItem(IDC_DT_DAYLIGHT))->SetCheck(BST_UNCHECKED);
        Click(page, IDC_DT_DAYLIGHT);
        Click(page, IDOK);
        EXPECT_FALSE(CTimeZoneList::IsAutoDaylightOn());
        EXPECT_EQ(ZoneBias(), 0) << "the zone stays the host's";
        EXPECT_NEAR(Ahead(), 0, 60) << "the clock stays";
    }));
}

TEST_F(QuorlanTime, UpdateSetsTheClockFromTheServerOrSaysItFailed) {
    // A server an hour ahead, then one that never answers.
    Replier ahead([](const uint8_t* req, size_t) {
        const NtpTimestamp now = NtpNow();
        return Reply(TransmitOf(req), now.seconds + 3600, now.seconds + 3600);
    });
    Replier silent([](const uint8_t*, size_t) { return std::vector<uint8_t>(); });
    zyvtest::SetMachineText(kQuorlanProductKey, "NtpServer1", "127.0.0.1:" + std::to_string(ahead.Port()));
    zyvtest::SetMachineText(kQuorlanProductKey, "NtpServer2", "127.0.0.1:" + std::to_string(silent.Port()));
    StartSim();
    zyv::MessageBoxScript boxes;
    boxes.Expect("Internet time sync success.", IDOK);
    boxes.Expect("Internet time sync fail.", IDOK);
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CDateTimeManagerDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        SelectTab(page, 2);
        auto* servers = static_cast<CComboBox*>(page->GetDlgItem(IDC_DT_SERVER));
        ASSERT_EQ(servers->GetCount(), 2);
        EXPECT_EQ(servers->GetCurSel(), 0);
        Click(page, IDC_DT_UPDATE);
        EXPECT_NEAR(Ahead(), 3600, 30);
        EXPECT_EQ(ahead.Requests(), 1);
        servers->SetCurSel(1);
        Click(page, IDC_DT_UPDATE);
        EXPECT_EQ(silent.Requests(), 1);
        EXPECT_NEAR(Ahead(), 3600, 30) << "a failed update leaves the clock";
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

}  // namespace

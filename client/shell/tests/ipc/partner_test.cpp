// The frame with real partner programs: announcements, records in both
// directions, the checks on who sent a record and of its size, launches,
// restarts after a crash and ending a program by its exact name.
#include "PartnerFixture.h"

#include <mfc/msgbox.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <algorithm>
#include <cstring>

using shelltest::PumpUntil;

namespace {

// Each test copies partner programs into the install folder, starts them, mostly through the
// frame, and compares the frame's fields and the client's globals with the lines the programs
// wrote to their logs. A program is steered by posting WM_APP + n to its window; what it then
// sends travels back through the frame's message handling, so waits go through PumpUntil. A test
// must wait for a window handle or a "ready" line before it posts to a program. Refusals leave no
// change to wait for, so there the sender's own "sent" line marks the step as done.
class PartnerTest : public shelltest::FrameFixture {};

TEST_F(PartnerTest, MapViewerIsStartedWithItsCommandLineAndItsRecordsReachTheFrameAndTheInstantPlayer) {
    Install(SITEMAP_EXE);
    Install(INSTANT_PLAYER_EXE);
    // The first and third values come back below as "opt=3 pre=15" in the forwarded record, so
    // they must be set before the map viewer's request passes through the frame.
    _InstantPlayerOptInfo = {3, 5, 15, 60, 180, 60};
    frame->StartInstantPlayer();
    // The instant player must be up before the map viewer makes its request, because the frame
    // passes that request on to it.
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "ready"); }));

    frame->LaunchSiteMap();
    EXPECT_EQ(_bSiteMapRunning, 1);
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd != HWND{}; }));
    EXPECT_EQ(_hSiteMapWnd, PartnerWindow("sitemap"));
    const std::string hwnd = std::to_string(HwndToValue(frame->m_hWnd));
    EXPECT_TRUE(Logged("sitemap", "start 5 2 " + hwnd + " show=-"));
    EXPECT_TRUE(Logged("instant", "start 5 " + hwnd + " show=-"));

    ::PostMessage(_hSiteMapWnd, WM_APP + 1, 0, 0);
    // One posted message sets off both the viewer's placement and its play request. The wait is on
    // the far end of the chain, viewer to frame to instant player; the placement is then checked
    // without a wait, so it has to arrive before the request is passed on.
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "copydata 32873"); }));
    EXPECT_EQ(frame->m_SiteMapPlacement.WPNormalWidth, 640);
    EXPECT_EQ(frame->m_SiteMapPlacement.WindowType, 3);
    // The request went on inside the 8148-byte record, with the options and
    // without the device's password.
    EXPECT_TRUE(Logged("instant", "copydata 32873 8148 " + hwnd + " password=clear device=7 name=Склад opt=3 pre=15"))
        << ::testing::PrintToString(Log("instant"));

    // An alarm's event record goes to the map viewer as it is.
    BYTE event[CD_EVENTRECORD_SIZE] = {};
    event[0] = 1;
    EXPECT_TRUE(frame->SendEventToSiteMap(event, sizeof(event)));
    // The log line holds the record's number, its size in bytes and the frame's window: 812 is the
    // full size of the event block, so nothing was cut off or wrapped.
    ASSERT_TRUE(PumpUntil([&] { return Logged("sitemap", "copydata 1207 812 " + hwnd); }));

    // Options changed: the map viewer is told while its window is known.
    EXPECT_EQ(frame->SendToSiteMap(WM_OPTIONSCHANGED, 0, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return Logged("sitemap", "msg 32879 0 0"); }));

    // Once the map viewer has gone, nothing more is sent to it.
    ::PostMessage(_hSiteMapWnd, WM_APP + 3, 0, 0);
    // WM_APP + 3 makes the viewer end and say so. The frame then clears the window handle and the
    // running flag together; a crash, by contrast, sends no such message.
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd == HWND{}; }));
    EXPECT_EQ(_bSiteMapRunning, 0);
    // The client's closing reaches the instant player.
    frame->PostClientClosing();
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "msg 32874"); }));
    // The same call answered 1 while the viewer's window was known; with the handle cleared it
    // answers 0.
    EXPECT_EQ(frame->SendToSiteMap(WM_OPTIONSCHANGED, 0, 0), 0);
}

TEST_F(PartnerTest, DeviceSetupToolFoundByTitleGetsTheDeviceWithoutItsPassword) {
    Install("RuvoroSetup.exe");
    zyv::ProcessStart s;
    s.path = install_ + "RuvoroSetup.exe";
    s.args = {"0"};
    // The test starts this program itself, so the frame has no handle from a launch or an
    // announcement and must find the window on its own. The process handle belongs to the test,
    // which ends the program and closes the handle below.
    HANDLE h = zyv::StartProcess(s);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Logged("devicesetup", "ready"); }));
    tagDeviceInfo info;
    memset(&info, 0, sizeof(info));
    strcpy(info.UserName, "admin");
    strcpy(info.Password, "s3cret");
    EXPECT_TRUE(frame->SendDeviceSetupRecord(&info));
    EXPECT_STREQ(info.Password, "s3cret");  // the caller's block is left alone
    // Together with the check above, this shows that the password is blanked in a copy: the
    // partner sees it cleared while the caller's block still holds "s3cret".
    ASSERT_TRUE(PumpUntil([&] { return Logged("devicesetup", "copydata 32907 5680 0 password=clear user=admin"); }))
        << ::testing::PrintToString(Log("devicesetup"));
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 30000);
    CloseHandle(h);
}

TEST_F(PartnerTest, LockedClientDropsInstantPlayRequests) {
    Install(INSTANT_PLAYER_EXE);
    frame->StartInstantPlayer();
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "ready"); }));
    tagInstantPlayerRequest req;
    memset(&req, 0, sizeof(req));
    // The two requests carry different device numbers, 11 while locked and 12 after, so the log
    // can tell which one arrived.
    req.DeviceID = 11;
    _bProgramLocked = 1;
    EXPECT_EQ(frame->SendInstantPlayerRequest(&req), -1);
    _bProgramLocked = 0;
    req.DeviceID = 12;
    EXPECT_EQ(frame->SendInstantPlayerRequest(&req), 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "copydata"); }));
    // One record in total, and it names device 12: the locked request was dropped with -1 and not
    // kept for sending after the unlock.
    EXPECT_EQ(CountLogged("instant", "copydata"), 1u);
    EXPECT_NE(Log("instant").back().find("device=12"), std::string::npos);
}

TEST_F(PartnerTest, InstantPlayerIsStartedWhenNoWindowHasItsTitle) {
    Install(INSTANT_PLAYER_EXE);
    // Precondition: a window left over with this title would take the message, and the start of
    // the program would not be tested.
    ASSERT_EQ(::FindWindow(nullptr, INSTANT_PLAYER_TITLE), HWND{});
    // The sender waits up to a second for the new program's window.
    int sent = frame->PostToInstantPlayer(WM_CLIENTCLOSING, 0, 0);
    // Both outcomes are valid, depending on how fast the program comes up. A non-zero answer means
    // its window appeared within the wait and got the message; on 0 the test waits for "ready" and
    // the second call must then succeed.
    if (sent) {
        ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "msg 32874"); }));
    } else {
        ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "ready"); }));
        EXPECT_EQ(frame->PostToInstantPlayer(WM_CLIENTCLOSING, 0, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "msg 32874"); }));
    }
    // On either path a single start is expected, so the repeated call found the running program
    // and did not launch another.
    EXPECT_EQ(CountLogged("instant", "start"), 1u);
}

TEST_F(PartnerTest, RecordsAreTakenOnlyFromTheAnnouncedWindowsProcessAndWithTheirSize) {
    Install(PLAYER_EXE);
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    // Kept apart from the global, so that the checks below can show that the stray's messages left
    // _hPlayerWnd as it was.
    const HWND player = _hPlayerWnd;

    // A program that is not the player names the player's window.
    ASSERT_NE(StartStray(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Logged("stray", "ready"); }));
    HWND stray = PartnerWindow("stray");
    ::PostMessage(stray, WM_APP + 6, (WPARAM)HwndToValue(player), 0);
    // The count of "sent" lines goes up by one with each step, so waiting for 1, 2, 3 and 4 ties
    // each check to the message just posted.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("stray", "sent") == 1; }));
    EXPECT_EQ(frame->m_PlayerPlacement.WPNormalWidth, 0);
    // ... and announces the player's end.
    ::PostMessage(stray, WM_APP + 5, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("stray", "sent") == 2; }));
    EXPECT_EQ(_hPlayerWnd, player);
    EXPECT_EQ(_bPlayerRunning, 1);
    // ... and sends the messages whose lParam points to a record inside the
    // client: from another process they are numbers and are not followed.
    ::PostMessage(stray, WM_APP + 7, 0, 0);
    // There is no value to compare here. The proof is that the client keeps running: a number from
    // another process, used as an address, would point at arbitrary memory in the client.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("stray", "sent") == 3; }));
    // ... and announces the player's window as the map viewer's.
    ::PostMessage(stray, WM_APP + 9, (WPARAM)HwndToValue(player), 0);
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("stray", "sent") == 4; }));
    EXPECT_EQ(_hSiteMapWnd, HWND{});

    // The player itself: a record of the wrong size is refused, its own is taken.
    ::PostMessage(player, WM_APP + 4, CD_PLAYERPLACEMENT, 0);
    ASSERT_TRUE(PumpUntil([&] { return Logged("player", "sent"); }));
    EXPECT_EQ(frame->m_PlayerPlacement.WPNormalWidth, 0);
    ::PostMessage(player, WM_APP + 1, 0, 0);
    // The same window is accepted once the size is right, so the refusal before it came from the
    // size and not from the sender.
    ASSERT_TRUE(PumpUntil([&] { return frame->m_PlayerPlacement.WPNormalWidth == 800; }));
}

TEST_F(PartnerTest, SecondPlayerLaunchBringsTheShownWindowForwardAndACrashedPlayerIsStartedAgain) {
    Install(PLAYER_EXE);
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    const std::string hwnd = std::to_string(HwndToValue(frame->m_hWnd));
    EXPECT_TRUE(Logged("player", "start 5 " + hwnd));
    EXPECT_EQ(frame->m_bPlayerStarted, 1);

    frame->LaunchPlayer();
    // The second launch adds no start line and no process, because the announced window still
    // exists.
    EXPECT_EQ(CountLogged("player", "start"), 1u);
    EXPECT_EQ(zyv::FindProcessesByName(PLAYER_EXE).size(), 1u);
    EXPECT_EQ(frame->SendToPlayer(WM_SCREENSAVERSTOPRESULT, 1, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return Logged("player", "msg 32877 1 0"); }));

    const HWND first = _hPlayerWnd;
    ::PostMessage(first, WM_APP + 2, 0, 0);
    // A crash sends nothing to the frame, so the global cannot be used to wait for it; the test
    // watches the old window disappear instead.
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(first); }));
    frame->LaunchPlayer();
    // This wait relies on LaunchPlayer dropping the dead handle before it returns. If the old
    // value stayed, the wait would be met at once and the next check would find the first window
    // again.
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    EXPECT_NE(_hPlayerWnd, first);
    EXPECT_EQ(CountLogged("player", "start"), 2u);
    EXPECT_EQ(zyv::FindProcessesByName(PLAYER_EXE).size(), 1u);
}

TEST_F(PartnerTest, MapViewerIsStartedOnceWhileItRunsAndAgainAfterItCrashed) {
    Install(SITEMAP_EXE);
    frame->LaunchSiteMap();
    frame->LaunchSiteMap();  // started, not announced yet: counts as running
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd != HWND{}; }));
    frame->LaunchSiteMap();  // announced and running: ignored
    // Three launches, one start: the second call came before the announcement, so a check of the
    // window handle alone would have started another copy.
    EXPECT_EQ(CountLogged("sitemap", "start"), 1u);

    const HWND map = _hSiteMapWnd;
    ::PostMessage(map, WM_APP + 2, 0, 0);  // ends without telling the client
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(map); }));
    frame->LaunchSiteMap();
    // The old handle is excluded as well as the empty one, so the wait holds until the new viewer
    // has announced itself, even if the dead handle is still stored.
    ASSERT_TRUE(PumpUntil([&] { return _hSiteMapWnd != HWND{} && _hSiteMapWnd != map; }));
    EXPECT_EQ(CountLogged("sitemap", "start"), 2u);
    EXPECT_EQ(zyv::FindProcessesByName(SITEMAP_EXE).size(), 1u);
}

TEST_F(PartnerTest, PlayerAnnouncingNoWindowIsReported) {
    zyv::MessageBoxScript boxes;
    // The expected box must be registered before the message goes out, since SendMessage returns
    // after the handler has run and the box opens inside it.
    boxes.Expect("Invalid Player Handle received.", IDOK);
    frame->SendMessage(WM_PLAYERCREATED, 0, 0);
    EXPECT_TRUE(boxes.Done()) << ::testing::PrintToString(boxes.Failures());
    EXPECT_EQ(_hPlayerWnd, HWND{});
    EXPECT_EQ(_bPlayerRunning, 0);
}

TEST_F(PartnerTest, ExclusivePlayerEndingLeavesTheClientLockedUntilTheOperatorLogsIn) {
    Install(PLAYER_EXE);
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    // The exclusive state is set up by hand: the flag, the missing system menu and the lock, the
    // same three that LaunchPlayer sets in the one-session test below.
    frame->m_nExclusivePlayer = 1;
    frame->ModifyStyle(WS_SYSMENU, 0);
    _bProgramLocked = 1;
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // While the player is exclusive the frame refuses the maximize command, so the window keeps
    // its normal size.
    EXPECT_FALSE(frame->IsZoomed());

    ::PostMessage(_hPlayerWnd, WM_APP + 3, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd == HWND{}; }));
    EXPECT_EQ(frame->m_nExclusivePlayer, 0);
    EXPECT_EQ(_bPlayerRunning, 0);
    EXPECT_TRUE(frame->GetStyle() & WS_SYSMENU);
    // The player's end alone does not unlock the client.
    EXPECT_EQ(_bProgramLocked, 1);
}

TEST_F(PartnerTest, PlayerForAOneSessionRecorderHasItToItselfWhileTheClientIsLocked) {
    Install(PLAYER_EXE);
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    ASSERT_NE(dpm->LoadDP((shelltest::TestsDir() + "/zyvtest-onesession.so").c_str()), nullptr);
    tagDeviceEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.nConnectionNumber = -1;
    entry.DeviceInfo.ModelID = 0x7E02;
    // The entry has to be in the frame's list before the launch, because LaunchPlayer decides from
    // the listed devices whether the player must run alone.
    frame->m_vDeviceEntries.push_back(entry);
    frame->ShowWindow(SW_SHOWNORMAL);

    // No tile shows a camera: no question, the client steps back first.
    zyv::MessageBoxScript boxes;
    frame->LaunchPlayer();
    // The script expects no box, so an empty list shows that the launch asked the operator
    // nothing.
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(frame->m_nExclusivePlayer, 1);
    EXPECT_EQ(_bProgramLocked, 1);
    EXPECT_FALSE(frame->GetStyle() & WS_SYSMENU);
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    // The window was shown at normal size before the launch, so the launch minimized it, and the
    // restore command did not bring it back while the client was locked.
    EXPECT_TRUE(frame->IsIconic());

    ::PostMessage(_hPlayerWnd, WM_APP + 3, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd == HWND{}; }));
    EXPECT_EQ(frame->m_nExclusivePlayer, 0);
    EXPECT_TRUE(frame->GetStyle() & WS_SYSMENU);
    EXPECT_EQ(_bProgramLocked, 1);
    frame->m_vDeviceEntries.clear();
    // The manager is shared by the whole process, so the test that created it also removes it,
    // after taking its device entry out of the frame.
    CSingleTone<CZyvDPM>::Destroy();
}

TEST_F(PartnerTest, EndingByNameEndsOnlyTheProgramOfExactlyThatName) {
    Install(PLAYER_EXE);
    Install("TalPlayer2.exe");
    HANDLE procs[2];
    int i = 0;
    for (const char* name : {PLAYER_EXE, "TalPlayer2.exe"}) {
        zyv::ProcessStart s;
        s.path = install_ + name;
        s.args = {"0", "0"};
        procs[i++] = zyv::StartProcess(s);
        ASSERT_NE(procs[i - 1], nullptr);
    }
    // "TalPlayer" is the start of both running names, so a match by prefix would have ended a
    // program here; 0 means none was ended.
    EXPECT_EQ(frame->KillProcessByName("TalPlayer"), 0);
    EXPECT_EQ(frame->KillProcessByName(PLAYER_EXE), 1);
    EXPECT_EQ(WaitForSingleObject(procs[0], 30000), WAIT_OBJECT_0);
    // A wait of 0 ms just asks for the state: WAIT_TIMEOUT means that the second process is still
    // running.
    EXPECT_EQ(WaitForSingleObject(procs[1], 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(frame->KillProcessByName(PLAYER_EXE), 0);
    TerminateProcess(procs[1], 0);
    WaitForSingleObject(procs[1], 30000);
    for (HANDLE h : procs) CloseHandle(h);
}

TEST_F(PartnerTest, DiscoveryHelpersRunHiddenAndTheirRecordsReachTheOpenDeviceManager) {
    Install(UPNP_HELPER_EXE);
    Install(CAMERA_HELPER_EXE);
    OpenDeviceManager("D-Link",
                      {{"[D-Link] DCS-931", 0x60400}, {"[D-Link] DCS-932", 0x60401}, {"[Sony] SNC-CH140", 0x10400}});
    frame->LaunchUpnpSearchHelper();
    // The launch itself turns the busy indicator on, so the wait that follows cannot be met before
    // the helper has reported its end.
    EXPECT_TRUE(manager->IsBusy());
    // Two devices, then the end: the busy indicator stops and the helper is ended.
    ASSERT_TRUE(PumpUntil([&] { return !manager->IsBusy(); }));
    ASSERT_EQ(manager->DiscoveryList().size(), 2u);
    EXPECT_STREQ(manager->DiscoveryList()[0].Label, "[D-Link] DCS-931");
    // The name is built from the model and the serial number, joined by " - "; the second device,
    // which has no serial number, shows the model alone.
    EXPECT_STREQ(manager->DiscoveryList()[0].Name, "DCS-931 - 00055D010203");
    EXPECT_STREQ(manager->DiscoveryList()[1].IPAddress, "10.0.0.2");
    EXPECT_STREQ(manager->DiscoveryList()[1].Name, "DCS-932") << "no serial number: the model alone";
    // show=0 is SW_HIDE, so the helper was started hidden; the map viewer and the instant player
    // log "show=-" instead.
    EXPECT_TRUE(Logged("upnp", "start " + std::to_string(HwndToValue(frame->m_hWnd)) + " show=0"));
    EXPECT_TRUE(zyv::FindProcessesByName(UPNP_HELPER_EXE).empty());

    manager->SetManufacturer("Sony");
    frame->LaunchCameraDiscoveryHelper();
    // The second search adds to the list and does not clear it: two devices from before plus one
    // make three, and the new one is at index 2.
    ASSERT_TRUE(PumpUntil([&] { return manager->DiscoveryList().size() == 3 && Logged("camera", "ready"); }));
    EXPECT_STREQ(manager->DiscoveryList()[2].Label, "[Sony] SNC-CH140");
    EXPECT_STREQ(manager->DiscoveryList()[2].MACAddress, "08:00:46:11:22:33");
    EXPECT_EQ(manager->DiscoveryList()[2].Port, 80);
    EXPECT_TRUE(Logged("camera", "start " + std::to_string(HwndToValue(frame->m_hWnd)) + " show=0"));

    // Without the device manager, a helper's records change nothing.
    frame->m_pDialogDeviceManager = nullptr;
    frame->LaunchCameraDiscoveryHelper();
    // The log still holds the "ready" line of the first camera search, so the second run is
    // recognized by a count of 2.
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("camera", "ready") == 2; }))
        << ::testing::PrintToString(Log("camera"));
    EXPECT_EQ(manager->DiscoveryList().size(), 3u);
}

// The options pages' messages reach the partner programs through the
// frame: the backup folder (0x2000) the player only, the snapshot settings
// (8) and the window options (0x20) the player and the instant player.
TEST_F(PartnerTest, SavedOptionsAreAnnouncedToThePlayerAndTheInstantPlayer) {
    Install(PLAYER_EXE);
    Install(INSTANT_PLAYER_EXE);
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; })) << ::testing::PrintToString(Log("player"));
    frame->StartInstantPlayer();
    ASSERT_TRUE(PumpUntil([&] { return Logged("instant", "ready"); }));
    frame->SendMessage(WM_BACKUPFOLDERCHANGED, 0, 0);
    frame->SendMessage(WM_SNAPSHOTOPTIONSCHANGED, 0, 0);
    frame->SendMessage(WM_WINDOWOPTIONSCHANGED, 0, 0);
    // Compares whole lines, because Logged also accepts part of a line: "msg 32879 0 8" is the
    // beginning of "msg 32879 0 8192", so the backup folder's message would pass for the snapshot
    // settings'.
    auto got = [&](const char* role, const std::string& line) {
        const auto lines = Log(role);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (const char* line : {"msg 32879 0 8192", "msg 32879 0 8", "msg 32879 0 32"})
        EXPECT_TRUE(PumpUntil([&] { return got("player", line); })) << line << ::testing::PrintToString(Log("player"));
    for (const char* line : {"msg 32879 0 8", "msg 32879 0 32"})
        EXPECT_TRUE(PumpUntil([&] { return got("instant", line); }))
            << line << ::testing::PrintToString(Log("instant"));
    // The backup folder's message was sent to the frame first, and the two later ones have reached
    // the instant player by now, so a wrongly forwarded one would be expected in the log already.
    EXPECT_FALSE(Logged("instant", "msg 32879 0 8192")) << "the backup folder is the player's only";
}

}  // namespace

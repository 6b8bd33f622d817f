// The station opened from the alarm pane's "Alarm Control": its pages, the
// detail panel beside it, the video verification page's instant view and
// playback, and the confirmation page acknowledging and commenting the alarm
// through the pane, down to the journal row.
#include "station_fixture.h"

#include <alarmconsole/AlarmDialogs.h>
#include <zyvtest/ModalScript.h>

#include <cstdlib>

namespace stationtest {
namespace {

using alarmtest::kAlarmTime;

TEST_F(StationTest, AnAlarmOpensOnTheVideoPageWithItsCameraAndTheDetailPanelBesideIt) {
    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    AttachStill(e, SolidPicture(352, 240, kBlue), kAlarmTime);
    OpenStation(0);
    ASSERT_EQ(paneHost_.shown.size(), 1u);
    ASSERT_TRUE(station_->IsWindowVisible());
    EXPECT_EQ(station_->m_Request.nKind, kRequestAlarm);
    EXPECT_EQ(RequestAlarm(station_->m_Request).AlarmEventID, e.info.AlarmEventID);
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageVideo);
    EXPECT_TRUE(station_->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    CString prompt;
    prompt.LoadString(463);
    EXPECT_EQ(std::string(station_->GetPromptLine(1).GetMainText()), std::string(prompt));

    CDialogACVideoVerification* video = station_->GetVideoPage();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(Selected(video->m_viewDevice), "NVR");
    EXPECT_EQ(Selected(video->m_viewCamera), "Ворота");
    EXPECT_EQ(Selected(video->m_playDevice), "NVR");
    EXPECT_EQ(Selected(video->m_playCamera), "Ворота");

    // The panel: docked to the station's right edge, the alarm's facts and its still.
    CDialogSubAlarmControl& panel = station_->GetPanel();
    EXPECT_EQ(station_->m_bPanelCollapsed, 0);
    ASSERT_TRUE(panel.IsWindowVisible());
    CRect sr, pr;
    station_->GetWindowRect(&sr);
    panel.GetWindowRect(&pr);
    EXPECT_EQ(pr.left, sr.right);
    CAlarmFactsView& facts = panel.Facts();
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kType)), "Движение");
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kTime).IsEmpty());
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kSource)), std::string(Pane().FormatAlarmField(e.info, 3)));
    EXPECT_TRUE(facts.GetField(CAlarmFactsView::kUser).IsEmpty()) << "not acknowledged yet";
    EXPECT_FALSE(facts.IsNoImageShown());
    const RECT snap = facts.GetSnapshotRect();
    EXPECT_GT(snap.right - snap.left, 0);

    // On a display of the test's: the station and its panel as the operator sees them.
    if (const char* png = std::getenv("ZYV_ALARM_STATION_PNG")) {
        // The user's colours as the options set them: white text on dark blue.
        const tagFontOptInfo kept = _FontOptInfo;
        _FontOptInfo.TextColor = RGB(255, 255, 255);
        _FontOptInfo.BackColor = RGB(0, 0, 96);
        station_->ApplyFontOptions();
        _FontOptInfo = kept;
        station_->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        station_->ExpandDetailPanel();
        for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
        EXPECT_EQ(std::system(("import -window root '" + std::string(png) + "'").c_str()), 0);
        Click(station_.get(), CDialogAlarmControl::IDC_ACTION);
        for (int i = 0; i < 20; ++i) zyv::PumpUiEvents();
        EXPECT_EQ(std::system(("import -window root '" + std::string(png) + "-action.png'").c_str()), 0);
        Click(station_.get(), CDialogAlarmControl::IDC_VIDEO_VERIFICATION);
    }

    // Collapsing hides the panel, expanding shows it again.
    station_->CollapseDetailPanel();
    EXPECT_FALSE(panel.IsWindowVisible());
    EXPECT_FALSE(station_->GetDlgItem(CDialogAlarmControl::IDC_COLLAPSE)->IsWindowVisible());
    station_->ExpandDetailPanel();
    EXPECT_TRUE(panel.IsWindowVisible());

    // The three page buttons.
    Click(station_.get(), CDialogAlarmControl::IDC_ACTION);
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageAction);
    Click(station_.get(), CDialogAlarmControl::IDC_CONFIRMATION);
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageConfirmation);
    prompt.LoadString(475);
    EXPECT_EQ(std::string(station_->GetPromptLine(1).GetMainText()), std::string(prompt));
    // The close box hides the station.
    station_->SendMessage(WM_CLOSE);
    EXPECT_FALSE(station_->IsWindowVisible());
}

TEST_F(StationTest, EventAndTileRequestsLeaveConfirmationOff) {
    auto r = EventRequest(17, kDevice, 1, "NVR", "Ворота", kAlarmTime);
    station_->SetAlarm(r.get());
    station_->ShowWindow(SW_SHOW);
    EXPECT_FALSE(station_->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    EXPECT_EQ(Selected(station_->GetVideoPage()->m_viewCamera), "Ворота");
    EXPECT_EQ(std::string(station_->GetPanel().Facts().GetField(CAlarmFactsView::kType)), "Движение");
    EXPECT_TRUE(station_->GetPanel().Facts().IsNoImageShown());
    // An update of another kind than an alarm changes nothing.
    r->EventRecord[0] = 0x5A;
    station_->UpdateAlarm(r.get());
    EXPECT_EQ(station_->m_Request.EventRecord[0], 0);

    r = TileRequest(kDevice, 1, "NVR", "Ворота");
    station_->SetAlarm(r.get());
    EXPECT_FALSE(station_->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    EXPECT_EQ(std::string(station_->GetPanel().Facts().GetField(CAlarmFactsView::kSource)), "NVR.Ворота");
    // Playback of a tile is the live source (1).
    tagInstantPlayerRequest play;
    ASSERT_TRUE(station_->GetVideoPage()->BuildPlaybackRequest(play));
    EXPECT_EQ(play.Source, 1);
    EXPECT_EQ(play.DeviceID, kDevice);
    EXPECT_EQ(play.CameraNumber, 1);
    station_->ShowWindow(SW_HIDE);
}

// The viewer's record names the device chosen on the page, not the request's.
TEST_F(StationTest, InstantViewNamesTheChosenDeviceAndPlaybackReachesThePlayer) {
    Add<CRSDevice>([](CRSDevice& rs) {
        rs.m_DeviceID = 11;
        rs.m_Name = "Склад";
        rs.m_ModelID = 0x7E01;
        rs.m_Connection = "127.0.0.2";
        rs.m_Port = 9001;
    });
    Add<CRSCamera>([](CRSCamera& rs) {
        rs.m_DeviceID = 11;
        rs.m_CameraNumber = 2;
        rs.m_Name = "Рампа";
    });
    tagDeviceCameraInfo d;
    std::memset(&d, 0, sizeof d);
    d.DeviceID = 11;
    d.ModelID = 0x7E01;
    std::strcpy(d.Name, "Склад");
    d.NumberOfChannels = 2;
    std::strcpy(d.CameraName[1], "Рампа");
    _DeviceCache.push_back(d);

    Raise(kAlarmTime);
    OpenStation(0);
    CDialogACVideoVerification* video = station_->GetVideoPage();
    ASSERT_NE(video, nullptr);
    Click(video, CDialogACVideoVerification::IDC_VIEW_BUTTON);
    ASSERT_EQ(paneHost_.viewers, 1);
    EXPECT_STREQ(paneHost_.viewerRequest.DeviceName, "NVR");

    video->m_viewDevice.SetCurSel(video->m_viewDevice.FindStringExact(-1, "Склад"));
    video->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogACVideoVerification::IDC_VIEW_DEVICE, CBN_SELCHANGE),
                       static_cast<LPARAM>(HwndToValue(video->m_viewDevice.GetSafeHwnd())));
    EXPECT_EQ(Selected(video->m_viewCamera), "Рампа");
    Click(video, CDialogACVideoVerification::IDC_VIEW_BUTTON);
    ASSERT_EQ(paneHost_.viewers, 2);
    EXPECT_STREQ(paneHost_.viewerRequest.DeviceName, "Склад");
    EXPECT_STREQ(paneHost_.viewerContext.CameraName, "Рампа");

    // Playback of the alarm's camera: the alarm's time, source 0.
    Click(video, CDialogACVideoVerification::IDC_PLAY_BUTTON);
    ASSERT_EQ(paneHost_.players.size(), 1u);
    const tagInstantPlayerRequest& p = paneHost_.players[0];
    EXPECT_EQ(p.Source, 0);
    EXPECT_EQ(p.EventItemID, 17);
    EXPECT_EQ(p.EventTime, kAlarmTime - 5);
    EXPECT_EQ(p.DeviceID, kDevice);
    EXPECT_STREQ(p.DeviceName, "NVR");
    EXPECT_EQ(p.CameraNumber, 1);
    EXPECT_STREQ(p.CameraName, "Ворота");
    EXPECT_EQ(p.UserID, 1);
}

TEST_F(StationTest, TheConfirmationPageAcknowledgesAndCommentsThroughThePane) {
    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    const int id = e.info.AlarmEventID;
    OpenStation(0);
    Click(station_.get(), CDialogAlarmControl::IDC_CONFIRMATION);
    CDialogACConfirmation* page = station_->GetConfirmationPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_nGroup, 1);
    EXPECT_TRUE(page->GetDlgItem(CDialogACConfirmation::IDC_ACK)->IsWindowVisible());

    Click(page, CDialogACConfirmation::IDC_ACK);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].ack, -1);
    EXPECT_GT(rows[0].ackTime, 0);
    ASSERT_FALSE(paneHost_.updated.empty());
    EXPECT_EQ(RequestAlarm(station_->m_Request).AckState, kAlarmAcknowledged);
    EXPECT_EQ(RequestAlarm(page->m_Request).AckState, kAlarmAcknowledged) << "the page's copy too";
    CAlarmFactsView& facts = station_->GetPanel().Facts();
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kUser)), std::string(LoadUserName(1)));
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kAckTime).IsEmpty());

    // The comment: an empty text is refused and the dialog stays; then 200
    // Cyrillic letters typed, of which the edit keeps what fits the field.
    page->SendMessage(WM_AC_CONFIRMITEM, 2, 0);
    EXPECT_EQ(page->m_nGroup, 2);
    ASSERT_TRUE(page->GetDlgItem(CDialogACConfirmation::IDC_COMMENT)->IsWindowVisible());
    std::string typed, kept;
    for (int i = 0; i < 200; ++i) typed += "ж";
    boxes_->Expect("Введите комментарий", IDOK);
    zyvtest::ModalScript script;
    script.On(CDialogAlarmEventComment::IDD, [&](CDialog& dlg) {
        HWND edit = dlg.GetDlgItem(CDialogAlarmEventComment::IDC_COMMENT_TEXT)->GetSafeHwnd();
        ::SetWindowText(edit, "");
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(::IsWindow(edit)) << "an empty comment keeps the dialog";
        EXPECT_EQ(boxes_->Pending(), 0u);
        EXPECT_TRUE(Rows()[0].comment.empty());
        zyv::TypeText(edit, typed.c_str());
        kept = Text(dlg.GetDlgItem(CDialogAlarmEventComment::IDC_COMMENT_TEXT));
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    Click(page, CDialogACConfirmation::IDC_COMMENT);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(kept.size(), 254u) << "127 letters: the 255 bytes of the field";
    EXPECT_EQ(kept, typed.substr(0, 254));
    rows = Rows();
    EXPECT_EQ(rows[0].comment, kept) << "the journal has the comment whole";
    EXPECT_EQ(std::string(RequestAlarm(station_->m_Request).Comment), kept);
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kComment)), kept);

    // The second comment opens with the first.
    std::string shown;
    script.On(CDialogAlarmEventComment::IDD, [&](CDialog& dlg) {
        shown = Text(dlg.GetDlgItem(CDialogAlarmEventComment::IDC_COMMENT_TEXT));
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
    });
    Click(page, CDialogACConfirmation::IDC_COMMENT);
    EXPECT_EQ(shown, kept);
}

// An operator sees the devices with a camera he may see, and only those
// cameras; of two devices of one name the one loaded last is chosen; an
// empty station plays nothing back but still views.
TEST_F(StationTest, TheVideoPageListsByRightsAndTakesTheLastOfTwoNames) {
    auto device = [](int id, int model, const char* name, std::initializer_list<const char*> cameras) {
        tagDeviceCameraInfo d;
        std::memset(&d, 0, sizeof d);
        d.DeviceID = id;
        d.ModelID = model;
        std::strcpy(d.Name, name);
        int n = 0;
        for (const char* c : cameras) std::strcpy(d.CameraName[n++], c);
        d.NumberOfChannels = n;
        return d;
    };
    for (int id : {11, 12}) {
        Add<CRSDevice>([&](CRSDevice& rs) {
            rs.m_DeviceID = id;
            rs.m_Name = "Склад";
            rs.m_ModelID = 0x7E01;
            rs.m_Connection = "127.0.0.2";
            rs.m_Port = 9001;
        });
        Add<CRSCamera>([&](CRSCamera& rs) {
            rs.m_DeviceID = id;
            rs.m_CameraNumber = 2;
            rs.m_Name = "Рампа";
        });
    }
    _DeviceCache.push_back(device(11, 0x7E01, "Склад", {"Двор", "Рампа", "Крыша"}));
    _DeviceCache.push_back(device(12, 0x7E01, "Склад", {"Двор", "Рампа"}));
    const auto keptGroup = _UserInfo.UserGroupID;
    const auto keptAccess = _CameraAccess;
    _UserInfo.UserGroupID = 2;
    tagDeviceAccessInfo none{}, some{};
    none.DeviceID = kDevice;
    none.FlagCount = 4;
    some.DeviceID = 11;
    some.FlagCount = 3;
    some.Flags[1] = 1;  // camera 2 only
    _CameraAccess = {none, some};

    auto r = std::make_unique<tagAlarmControlRequest>();
    std::memset(r.get(), 0, sizeof *r);
    station_->SetAlarm(r.get());
    CDialogACVideoVerification* video = station_->GetVideoPage();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_viewDevice.GetCount(), 1);
    EXPECT_EQ(Selected(video->m_viewDevice), "Склад");
    EXPECT_EQ(video->m_viewCamera.GetCount(), 1);
    EXPECT_EQ(Selected(video->m_viewCamera), "Рампа");
    EXPECT_EQ(video->m_playDevice.GetCount(), 1) << "its model's vendor plays back";

    // Nothing is played back for an empty station; the viewer still opens,
    // for the device of the name loaded last.
    Click(video, CDialogACVideoVerification::IDC_PLAY_BUTTON);
    EXPECT_TRUE(paneHost_.players.empty());
    _UserInfo.UserGroupID = keptGroup;
    _CameraAccess = keptAccess;
    station_->SetAlarm(r.get());
    video->m_viewDevice.SetCurSel(video->m_viewDevice.FindStringExact(-1, "Склад"));
    video->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogACVideoVerification::IDC_VIEW_DEVICE, CBN_SELCHANGE),
                       static_cast<LPARAM>(HwndToValue(video->m_viewDevice.GetSafeHwnd())));
    video->m_viewCamera.SetCurSel(video->m_viewCamera.FindStringExact(-1, "Рампа"));
    const int before = paneHost_.viewers;
    Click(video, CDialogACVideoVerification::IDC_VIEW_BUTTON);
    ASSERT_EQ(paneHost_.viewers, before + 1);
    EXPECT_EQ(paneHost_.viewerRequest.DeviceID, 12);
    EXPECT_EQ(paneHost_.viewerRequest.CameraNumber, 2);
}

// The panel's lines by event code and acknowledgement: code 54 names the
// device alone, 55 the device and the channel; an automatic acknowledgement
// names no user; a second acknowledgement keeps the first one's time.
TEST_F(StationTest, ThePanelsLinesByCodeAndAcknowledgement) {
    for (int code : {54, 55}) {
        station_->SetAlarm(EventRequest(code, kDevice, 2, "NVR", "Канал 2").get());
        EXPECT_EQ(std::string(station_->GetPanel().Facts().GetField(CAlarmFactsView::kSource)),
                  code == 54 ? "NVR" : "NVR.Канал 2")
            << code;
        EXPECT_TRUE(station_->GetPanel().Facts().GetField(CAlarmFactsView::kTime).IsEmpty()) << "no time: " << code;
    }

    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    tagAlarmInfo a = e.info;
    a.AckState = kAlarmAcknowledged;
    a.AutoAck = 1;
    a.AckTime = kAlarmTime + 60;
    auto r = std::make_unique<tagAlarmControlRequest>();
    std::memset(r.get(), 0, sizeof *r);
    r->nKind = kRequestAlarm;
    std::memcpy(r->AlarmRecord, &a, sizeof a);
    station_->SetAlarm(r.get());
    CAlarmFactsView& facts = station_->GetPanel().Facts();
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kUser)), "Automatic acknowledgment");
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kAckTime).IsEmpty());

    OpenStation(0);
    EXPECT_TRUE(facts.GetField(CAlarmFactsView::kUser).IsEmpty()) << "not acknowledged";
    EXPECT_TRUE(facts.GetField(CAlarmFactsView::kAckTime).IsEmpty());
    Click(station_.get(), CDialogAlarmControl::IDC_CONFIRMATION);
    CDialogACConfirmation* page = station_->GetConfirmationPage();
    page->SendMessage(WM_AC_CONFIRMITEM, 2, 0);
    Click(page, CDialogACConfirmation::IDC_ACK);
    const int first = Rows()[0].ackTime;
    ASSERT_GT(first, 0);
    EXPECT_EQ(page->m_nGroup, 2) << "an update keeps the group";
    // The pane's alarm marked with a time of its own: a second press must
    // leave it (and the row) as they are.
    constexpr int kMark = 1700000000;
    for (auto* list : {&Pane().m_dataAlarmEvent, &Pane().m_dataAlarmList})
        for (CDialogDockWindow2::AlarmEntry& x : *list) x.info.AckTime = kMark;
    Click(page, CDialogACConfirmation::IDC_ACK);
    EXPECT_EQ(Rows()[0].ackTime, first);
    EXPECT_EQ(RequestAlarm(station_->m_Request).AckTime, kMark) << "the station shows the pane's record";
    // A new request returns to the acknowledge group.
    OpenStation(0);
    EXPECT_EQ(page->m_nGroup, 1);
}

// The panel draws the still into its rectangle with the grey margin around
// it; in window mode 2 the still fills the whole area, redrawn when the
// window options change.
TEST_F(StationTest, TheSnapshotKeepsItsMarginOrFillsTheAreaInWindowMode2) {
    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    AttachStill(e, SolidPicture(352, 240, kBlue), kAlarmTime);
    const int mode = _WindowOptInfo.WindowMode;
    _WindowOptInfo.WindowMode = 0;
    OpenStation(0);
    CAlarmFactsView& facts = station_->GetPanel().Facts();
    auto pixel = [&](int x, int y) {
        const COLORREF c = facts.GetPictureBitmap()->GetPixel(x, y);
        return static_cast<DWORD>(GetRValue(c)) << 16 | static_cast<DWORD>(GetGValue(c)) << 8 | GetBValue(c);
    };
    const CRect area = facts.GetPictureRect();
    RECT r = facts.GetSnapshotRect();
    ASSERT_NE(facts.GetPictureBitmap(), nullptr);
    EXPECT_EQ(r.top, 10);
    EXPECT_NEAR((r.right - r.left) / 352.0, (r.bottom - r.top) / 240.0, 0.01) << "352:240";
    EXPECT_TRUE(Near(pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), kBlue));
    EXPECT_TRUE(Near(pixel(r.left + 2, r.top + 2), kBlue));
    EXPECT_EQ(pixel(r.left - 3, r.top + 20), 0x7D7D7Du) << "the grey margin";
    EXPECT_EQ(pixel(area.Width() / 2, 3), 0x7D7D7Du);

    _WindowOptInfo.WindowMode = 2;
    station_->ApplyWindowOptions();
    r = facts.GetSnapshotRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, area.Width());
    EXPECT_EQ(r.bottom, area.Height());
    EXPECT_TRUE(Near(pixel(1, 1), kBlue));
    EXPECT_TRUE(Near(pixel(area.Width() - 2, area.Height() - 2), kBlue));
    _WindowOptInfo.WindowMode = mode;
}

// Enter and Escape never end or hide the station; the panel follows the
// expanded station and stays hidden while it is collapsed; the page trees
// answer clicks on an item's label only, for the texts they know.
TEST_F(StationTest, KeysMovesAndTreeClicks) {
    Raise(kAlarmTime);
    OpenStation(0);
    CWnd* control = station_->GetDlgItem(CDialogAlarmControl::IDC_ACTION);
    for (UINT vk : {VK_RETURN, VK_ESCAPE}) {
        MSG m{};
        m.hwnd = control->GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        EXPECT_TRUE(station_->PreTranslateMessage(&m)) << vk;
    }
    EXPECT_TRUE(station_->IsWindowVisible());

    CDialogSubAlarmControl& panel = station_->GetPanel();
    CRect sr, pr;
    station_->SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    zyv::PumpUiEvents();
    station_->GetWindowRect(&sr);
    panel.GetWindowRect(&pr);
    EXPECT_EQ(pr.left, sr.right);
    EXPECT_GT(pr.top, sr.top) << "below the menu bar's height";
    station_->CollapseDetailPanel();
    station_->SetWindowPos(nullptr, 90, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    zyv::PumpUiEvents();
    EXPECT_FALSE(panel.IsWindowVisible());

    Click(station_.get(), CDialogAlarmControl::IDC_CONFIRMATION);
    CDialogACConfirmation* page = station_->GetConfirmationPage();
    ASSERT_NE(page, nullptr);
    CTreeCtrlACConfirmation& tree = page->m_tree;
    HTREEITEM ack = tree.GetRootItem(), comment = tree.GetNextSiblingItem(ack);
    ASSERT_NE(comment, nullptr);
    auto clickLabel = [&](HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
        EXPECT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), r.left + 3, r.CenterPoint().y));
        zyv::PumpUiEvents();
    };
    EXPECT_EQ(page->m_nGroup, 1);
    clickLabel(comment);
    EXPECT_EQ(page->m_nGroup, 2);
    clickLabel(ack);
    EXPECT_EQ(page->m_nGroup, 1);
    // Below the items: nothing.
    CRect client;
    tree.GetClientRect(&client);
    ASSERT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), 20, client.bottom - 4));
    zyv::PumpUiEvents();
    EXPECT_EQ(tree.GetHitItem(), nullptr);
    EXPECT_EQ(page->m_nGroup, 1);
    // A text the tree does not know: nothing.
    tree.SetItemText(comment, "Прочее");
    clickLabel(comment);
    EXPECT_EQ(page->m_nGroup, 1);
}

// The pages' buttons are drawn from their up, pressed and disabled pictures;
// the two arrows beside the panel from their up and pressed ones, at their
// pictures' size.
TEST_F(StationTest, TheButtonsShowTheirPictures) {
    Raise(kAlarmTime);
    OpenStation(0);
    alarmtest::ExpectPictureButtons(*station_->GetVideoPage(), {CDialogACVideoVerification::IDC_VIEW_BUTTON,
                                                                CDialogACVideoVerification::IDC_PLAY_BUTTON});
    alarmtest::ExpectPictureButtons(*station_->GetConfirmationPage(),
                                    {CDialogACConfirmation::IDC_ACK, CDialogACConfirmation::IDC_COMMENT});
    alarmtest::ExpectPictureButtons(
        *station_->GetActionPage(),
        {CDialogACAction::IDC_BTN_BACKGROUND, CDialogACAction::IDC_BTN_EMAIL, CDialogACAction::IDC_BTN_FTP,
         CDialogACAction::IDC_BTN_PHONE, CDialogACAction::IDC_BTN_PRINT, CDialogACAction::IDC_BTN_RECORD,
         CDialogACAction::IDC_BTN_RELAY, CDialogACAction::IDC_BTN_SAVE});
    for (UINT id : {CDialogAlarmControl::IDC_EXPAND, CDialogAlarmControl::IDC_COLLAPSE}) {
        auto* arrow = dynamic_cast<CBitmapButton*>(CWnd::FromHandlePermanent(station_->GetDlgItem(id)->GetSafeHwnd()));
        ASSERT_NE(arrow, nullptr) << id;
        EXPECT_EQ(arrow->GetStyle() & BS_TYPEMASK, DWORD(BS_OWNERDRAW)) << id;
        EXPECT_NE(arrow->m_bitmap.m_hObject, nullptr) << id;
        EXPECT_NE(arrow->m_bitmapSel.m_hObject, nullptr) << id;
        CRect r;
        arrow->GetWindowRect(&r);
        EXPECT_EQ(r.Width(), 12) << id;
        EXPECT_EQ(r.Height(), 31) << id;
    }
}

// The pane's details dialog shows the alarm's facts and its still, laid out as the panel.
TEST_F(StationTest, ThePanesDetailsDialogShowsTheFactsAndTheStill) {
    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    AttachStill(e, SolidPicture(352, 240, kRed), kAlarmTime);
    int row = 0;
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    zyvtest::ModalScript script;
    std::string type, source;
    bool image = false;
    script.On(CDialogAlarmListDetails::IDD, [&](CDialog& dlg) {
        auto& details = static_cast<CDialogAlarmListDetails&>(dlg);
        type = details.Facts().GetField(CAlarmFactsView::kType).GetString();
        source = details.Facts().GetField(CAlarmFactsView::kSource).GetString();
        image = !details.Facts().IsNoImageShown();
        dlg.SendMessage(WM_COMMAND, IDCANCEL);
    });
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_DETAILS);
    EXPECT_EQ(type, std::string(Pane().FormatAlarmField(e.info, 1)));
    EXPECT_EQ(source, std::string(Pane().FormatAlarmField(e.info, 3)));
    EXPECT_TRUE(image);
}

}  // namespace
}  // namespace stationtest

// The recording pages offscreen, driven as the installer drives them: the
// mode editor with its checks, event tree and advanced settings against the
// catalog; then the whole program connected to the simulated NVR, the
// "Record" page painting the week with the toolkit's mouse input under a
// clock and time zone of the test's, and the notices the NVR receives.
#include <recording/NewRecordDlg.h>
#include <recording/RecordingModes.h>

#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>

#include <zyvtest/ModalScript.h>

#include <mfc/commctrl.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/time.h>

#include "RecordingFixture.h"

#include <cstdlib>
#include <cstring>

// One application object at namespace scope, so it is constructed before main and exists before
// the first test opens a dialog.
CQuorlanApp theApp;

namespace {

using namespace rectest;

// Copies the text out as a std::string, so that it compares by value with literals and prints
// readably when a check fails.
std::string Text(CWnd& d, UINT id) {
    CString s;
    d.GetDlgItemText(id, s);
    return s.GetString();
}

// Returns the entries in list order, so a comparison against a vector checks order as well as
// content. The cast is unchecked: id has to be a combo box that exists in d.
std::vector<std::string> Entries(CWnd& d, UINT id) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(id));
    std::vector<std::string> out;
    for (int i = 0; i < c->GetCount(); ++i) {
        CString s;
        c->GetLBText(i, s);
        out.push_back(s.GetString());
    }
    return out;
}

// GetCurSel is negative when nothing is selected; the guard then leaves the text empty. An empty
// result therefore means either no selection or an entry without text.
std::string Selected(CWnd& d, UINT id) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(id));
    CString s;
    if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
    return s.GetString();
}

// Picks the entry as a user would. SelectString searches from the top and matches by prefix, so
// the text must be long enough to single out its entry. A selection made in code sends no
// CBN_SELCHANGE, so the message is sent by hand; without it the dialog would not react. A failed
// ASSERT leaves this helper only, and the calling test goes on.
void Choose(CWnd& d, UINT id, const char* text) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(id));
    ASSERT_GE(c->SelectString(-1, text), 0) << text;
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), static_cast<LPARAM>(HwndToValue(c->GetSafeHwnd())));
}

bool On(CWnd& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// Real mouse input through the toolkit, so a check box changes its state before its dialog is
// told. Press below skips the control and does not toggle anything.
void Click(CWnd& d, UINT id) { ASSERT_TRUE(zyv::ClickWindow(d.GetDlgItem(id)->GetSafeHwnd())); }

// Sends the click notification straight to the dialog's handler. SendMessage returns after the
// handler has finished, so where the handler opens a modal dialog, that dialog's scripted step has
// run and the dialog has closed by the next line of the test.
void Press(CWnd& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Searches two levels, each root before its own children, and returns the first exact match or
// nullptr. Deeper items are not visited, and a text used twice resolves to the one nearer the top.
HTREEITEM FindItem(CEventTreeCtrl& tree, const char* text) {
    for (HTREEITEM r = tree.GetRootItem(); r; r = tree.GetNextSiblingItem(r)) {
        if (tree.GetItemText(r) == text) return r;
        for (HTREEITEM c = tree.GetChildItem(r); c; c = tree.GetNextSiblingItem(c))
            if (tree.GetItemText(c) == text) return c;
    }
    return nullptr;
}

// A click on the item's label, through the toolkit.
void ClickItem(CEventTreeCtrl& tree, HTREEITEM item) {
    ASSERT_NE(item, nullptr);
    RECT r{};
    // TRUE asks for the rectangle of the text alone, so its middle lies on the label and not in
    // the blank part of the row. The call fails for an item hidden under a collapsed parent.
    ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
    ASSERT_TRUE(zyv::ClickWindow(tree.GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

void ClickRow(CCellListCtrl& list, int row) {
    RECT r{};
    // The bounds cover all columns of the row, so the click below uses a fixed offset from the
    // left edge rather than a middle that moves with the column widths.
    ASSERT_TRUE(list.GetItemRect(row, &r, LVIR_BOUNDS));
    ASSERT_TRUE(zyv::ClickWindow(list.GetSafeHwnd(), r.left + 40, (r.top + r.bottom) / 2));
}

// Where the grid's cell (day 1..7, time 1..48) lies in the page's client area.
CPoint CellOnPage(CNewRecordDlg& page, int day, int time) {
    // Days and times count from 1 while the array counts from 0: day 3, time 28 is cells[2][27].
    // The rectangle is in the grid's own coordinates, so the point goes through screen coordinates
    // to reach the page's.
    const RECT& cell = page.m_geometry.cells[static_cast<size_t>(day - 1)][static_cast<size_t>(time - 1)];
    CPoint p((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    page.m_grid.ClientToScreen(&p);
    page.ScreenToClient(&p);
    return p;
}

// Drags from the middle of one cell to the middle of another, both ends included: from (4, 20) to
// (4, 21) paints two cells, and the same cell twice paints one. The input goes to the page's
// window, which is why the points are in page coordinates.
void Stroke(CNewRecordDlg& page, int day0, int time0, int day1, int time1) {
    const CPoint a = CellOnPage(page, day0, time0), b = CellOnPage(page, day1, time1);
    ASSERT_TRUE(zyv::DragInWindow(page.GetSafeHwnd(), a.x, a.y, b.x, b.y));
}

// Grabs a window to PNG (kept in ZYV_RECORDING_PNG's folder when set).
void Grab(const std::string& root, CWnd& w, const char* name) {
    const char* keep = std::getenv("ZYV_RECORDING_PNG");
    // The file name is fixed by the caller; the variable changes the folder and nothing else.
    const std::string path = (keep ? std::string(keep) : root) + "/" + name + ".png";
    EXPECT_TRUE(zyv::GrabWindowToPng(w.GetSafeHwnd(), path.c_str())) << path;
}

using RecordingDialogs = RecordingCatalog;

// The editor against the catalog, its owner the recording modes dialog, as
// the shell opens them once connected.
TEST_F(RecordingDialogs, TheEditorChecksItsInputStoresTheModeAndKeepsItOverTwoEdits) {
    ConnectProgram();
    zyv::MessageBoxScript boxes;
    // Steps are registered here and run later, when a dialog of that template opens. Steps for the
    // same template are used in the order of registration, so the four editor steps below must
    // match the four presses in the modes step: add, edit, edit, add.
    zyvtest::ModalScript script;
    const std::string nameRefused = "The database refused";
    script.On(IDD_REC_MODES, [&](CDialog& d) {
        auto& modes = static_cast<CRecordingModeDlg2&>(d);
        EXPECT_EQ(Entries(d, IDC_MODES_CAMERA), (std::vector<std::string>{kGateName, kYardName}));
        EXPECT_EQ(Selected(d, IDC_MODES_CAMERA), kGateName) << "camera row 0 is channel 1";
        EXPECT_EQ(modes.m_nSelectedCameraMappingID, 501);
        EXPECT_TRUE(On(d, IDC_MODES_ADD));
        // Edit and Remove act on the selected row, so both stay disabled until ClickRow below
        // selects one.
        EXPECT_FALSE(On(d, IDC_MODES_EDIT));
        EXPECT_FALSE(On(d, IDC_MODES_REMOVE));
        Press(d, IDC_MODES_ADD);  // the add step below
        ASSERT_EQ(modes.m_arrModes.size(), 1u);
        EXPECT_EQ(modes.m_list.GetItemCount(), 1);
        // The colour picked in the editor, RGB(250, 3, 0), shows as its three decimal parts and
        // also fills the cell.
        EXPECT_STREQ(modes.m_list.GetCellInfo(0, 0)->m_strText, "250 3 0");
        EXPECT_EQ(modes.m_list.GetCellInfo(0, 0)->m_clrProgressBar, RGB(250, 3, 0));
        EXPECT_STREQ(modes.m_list.GetCellInfo(0, 1)->m_strText, "Night's watch");
        Grab(root(), d, "recording-modes");
        ClickRow(modes.m_list, 0);
        EXPECT_EQ(modes.m_nSelectedMode, 0);
        EXPECT_TRUE(On(d, IDC_MODES_EDIT) && On(d, IDC_MODES_REMOVE));
        // The second press comes without a new click on the row, so the selection has to survive
        // the first edit and the update of the list that follows it.
        Press(d, IDC_MODES_EDIT);
        Press(d, IDC_MODES_EDIT);
        Press(d, IDC_MODES_ADD);  // the refused ones
    });
    // The first add: the checks, the advanced settings, the tree; then stored.
    script.On(IDD_REC_MODE_EDITOR, [&](CDialog& d) {
        // The cast gives access to the editor's own members, such as the tree and the normal set,
        // which have no dialog text to read back.
        auto& ed = static_cast<CRecordingModeEditor&>(d);
        CString title;
        d.GetWindowText(title);
        EXPECT_STREQ(title, "Add Recording Mode");
        EXPECT_TRUE(On(d, IDC_REC_VIDEO_MODE)) << "vendor 15 with MJPEG";
        EXPECT_EQ(Selected(d, IDC_REC_VIDEO_MODE), "Record video on Kelvane as transmitted from a network camera");
        // In the "as transmitted" mode the choice is between kinds of frames. Switching the video
        // mode further down replaces both entries with rates in ips.
        EXPECT_EQ(Entries(d, IDC_REC_NORMAL_RATE), (std::vector<std::string>{"I-Frame", "All-Frames"}));
        EXPECT_EQ(Selected(d, IDC_REC_NORMAL_RATE), "I-Frame");
        EXPECT_EQ(Selected(d, IDC_REC_ALARM_RATE), "All-Frames");
        EXPECT_FALSE(On(d, IDC_REC_NORMAL_ADVANCED));
        EXPECT_FALSE(On(d, IDC_REC_ALARM_ADVANCED));
        EXPECT_EQ(Selected(d, IDC_REC_POST_DURATION), "10");
        EXPECT_EQ(Selected(d, IDC_REC_FROM), "Alarm Start");
        EXPECT_EQ(Entries(d, IDC_REC_PRE_DURATION), (std::vector<std::string>{"1", "2", "3", "5", "10"}));
        EXPECT_EQ(Selected(d, IDC_REC_PRE_DURATION), "3");
        // The tree: motion with the camera, the sensor kind with both inputs, the relay.
        CEventTreeCtrl& tree = ed.m_tree;
        // GetCount counts every level: the three roots Motion Detection, Sensor Input and Relay
        // Output, plus one camera, two sensors and one siren make 7.
        EXPECT_EQ(tree.GetCount(), 7u);
        ASSERT_NE(FindItem(tree, "Door sensor"), nullptr);
        EXPECT_EQ(tree.GetParentItem(FindItem(tree, kGateName)), FindItem(tree, "Motion Detection"));

        // The answer has to be queued before OK is sent, because the box opens and waits inside
        // SendMessage. The checks come in a fixed order: first the name, then at least one kind of
        // recording, then the events of alarm recording.
        boxes.Expect("Please enter a recording mode name.", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(zyv::TypeText(d.GetDlgItem(IDC_REC_NAME)->GetSafeHwnd(), "Night's watch"));
        boxes.Expect("Please select recording mode more than one.", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);

        Choose(d, IDC_REC_VIDEO_MODE, "Adjust video transmission rate to match recording rate");
        EXPECT_EQ(Entries(d, IDC_REC_NORMAL_RATE),
                  (std::vector<std::string>{"1 ips", "2 ips", "3 ips", "5 ips", "6 ips", "10 ips", "15 ips", "30 ips"}));
        EXPECT_EQ(Selected(d, IDC_REC_NORMAL_RATE), "5 ips") << "the default 4 is not listed: the next one";
        Click(d, IDC_REC_NORMAL);
        EXPECT_TRUE(On(d, IDC_REC_NORMAL_ADVANCED));
        Choose(d, IDC_REC_NORMAL_RATE, "30 ips");
        // Opens a third dialog on top of the modes dialog and the editor. The four checks after it
        // show that its OK wrote the values into the editor's normal set and not straight to the
        // database.
        Press(d, IDC_REC_NORMAL_ADVANCED);  // the advanced step below
        EXPECT_EQ(ed.m_normalSet.BitRateUse, 1);
        EXPECT_EQ(ed.m_normalSet.BitRate, 4000);
        EXPECT_EQ(ed.m_normalSet.IFrameInterval, 300);
        EXPECT_EQ(ed.m_normalSet.Resolution, CString("320x240"));

        Click(d, IDC_REC_ALARM);
        EXPECT_TRUE(On(d, IDC_REC_PRE_ALARM) && On(d, IDC_REC_EVENT_TREE));
        EXPECT_FALSE(On(d, IDC_REC_PRE_DURATION));
        // Alarm recording is ticked but no event is, which is the last of the three checks. The
        // name and the normal recording are already valid, so nothing else can stop OK here.
        boxes.Expect("Please select event(s).", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        Click(d, IDC_REC_PRE_ALARM);
        EXPECT_TRUE(On(d, IDC_REC_PRE_DURATION));
        Choose(d, IDC_REC_PRE_DURATION, "5");
        Click(d, IDC_REC_POST_ALARM);
        Choose(d, IDC_REC_POST_DURATION, "30");
        Choose(d, IDC_REC_FROM, "Alarm End");
        ClickItem(tree, FindItem(tree, kGateName));
        EXPECT_EQ(tree.GetCheckState(FindItem(tree, "Motion Detection")), kEventChecked) << "its only child";
        // One of the two sensors is ticked, so the parent becomes partly checked, whereas the
        // camera above was the single child and made its parent fully checked.
        ClickItem(tree, FindItem(tree, "Window sensor"));
        EXPECT_EQ(tree.GetCheckState(FindItem(tree, "Sensor Input")), kEventPartlyChecked);
        ClickItem(tree, FindItem(tree, "Relay Output"));
        EXPECT_EQ(tree.GetCheckState(FindItem(tree, "Siren")), kEventChecked) << "a root checks its children";
        ed.m_colourButton.PickColor(RGB(250, 3, 0));
        Grab(root(), d, "recording-mode-add");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(d.IsWindowVisible()) << "stored and closed";
    });
    // Runs from inside the first editor step, at the press of the advanced button, and not in the
    // order in which it is written here.
    script.On(IDD_REC_ADVANCED, [&](CDialog& d) {
        EXPECT_EQ(Text(d, IDC_ADV_BITRATE), "0");
        EXPECT_EQ(Text(d, IDC_ADV_IFRAME), "100");
        EXPECT_EQ(Entries(d, IDC_ADV_RESOLUTION), (std::vector<std::string>{"320x240", "640x480"}));
        EXPECT_EQ(Selected(d, IDC_ADV_RESOLUTION), "640x480") << "the default value";
        EXPECT_FALSE(On(d, IDC_ADV_QUALITY)) << "vendor 15: only the resolution";
        EXPECT_FALSE(On(d, IDC_ADV_COMPRESSION));
        EXPECT_FALSE(On(d, IDC_ADV_BITRATE_CONTROL));
        EXPECT_EQ(Entries(d, IDC_ADV_COMPRESSION),
                  (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80", "90"}));
        EXPECT_EQ(Selected(d, IDC_ADV_COMPRESSION), "60");
        // The box is disabled for this vendor; the bit rate is still checked under control.
        d.CheckDlgButton(IDC_ADV_BITRATE_CONTROL, BST_CHECKED);
        // The values just outside the range 32 to 4000, and "1e3", which would be 1000 if read as
        // a floating-point number but is not plain digits. The dialog must stay open after each
        // refusal so that the next value can be tried.
        for (const char* bad : {"31", "4001", "1e3"}) {
            d.SetDlgItemText(IDC_ADV_BITRATE, bad);
            boxes.Expect("Please enter a bitrate value(32 ~ 4000).", IDOK);
            d.SendMessage(WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(d.IsWindowVisible()) << bad;
        }
        d.SetDlgItemText(IDC_ADV_BITRATE, "4000");
        // The bit rate is now at its upper limit and accepted, so the box that follows can come
        // from the interval alone. 40000 is refused, 300 is taken.
        d.SetDlgItemText(IDC_ADV_IFRAME, "40000");
        boxes.Expect("I-frame interval", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(d.IsWindowVisible());
        d.SetDlgItemText(IDC_ADV_IFRAME, "300");
        // Differs from the preselected 640x480, so the editor's check of the resolution proves
        // that the choice was carried over.
        Choose(d, IDC_ADV_RESOLUTION, "320x240");
        Grab(root(), d, "recording-advanced");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // Two edits in a row without a change keep the rate, the events and the tree's states.
    for (int pass = 0; pass < 2; ++pass)
        script.On(IDD_REC_MODE_EDITOR, [&, pass](CDialog& d) {
            // Adding and editing share one dialog template but not one class. This unchecked cast
            // is right because the second and third editor steps are the ones opened by Edit.
            auto& ed = static_cast<CEditRecordingModeDlg1&>(d);
            CString title;
            d.GetWindowText(title);
            EXPECT_STREQ(title, "Edit Recording Mode");
            EXPECT_EQ(Text(d, IDC_REC_NAME), "Night's watch");
            EXPECT_EQ(Selected(d, IDC_REC_VIDEO_MODE), "Adjust video transmission rate to match recording rate");
            // The rate goes to the database as a code and comes back as text. The second pass
            // reads what the first one saved, so a value lost or shifted in saving shows up here.
            EXPECT_EQ(Selected(d, IDC_REC_NORMAL_RATE), "30 ips") << "pass " << pass;
            EXPECT_EQ(Selected(d, IDC_REC_PRE_DURATION), "5");
            EXPECT_EQ(Selected(d, IDC_REC_POST_DURATION), "30");
            EXPECT_EQ(Selected(d, IDC_REC_FROM), "Alarm End");
            // Window sensor is ticked and Door sensor is not, so the parent must come back partly
            // checked; the two lines below verify the children it depends on.
            EXPECT_EQ(ed.m_tree.GetCheckState(FindItem(ed.m_tree, "Sensor Input")), kEventPartlyChecked);
            EXPECT_EQ(ed.m_tree.GetCheckState(FindItem(ed.m_tree, "Window sensor")), kEventChecked);
            EXPECT_EQ(ed.m_tree.GetCheckState(FindItem(ed.m_tree, "Door sensor")), kEventUnchecked);
            EXPECT_EQ(ed.m_tree.GetCheckState(FindItem(ed.m_tree, "Motion Detection")), kEventChecked);
            EXPECT_EQ(ed.m_normalSet.BitRate, 4000);
            if (pass == 1) Grab(root(), d, "recording-mode-edit");
            d.SendMessage(WM_COMMAND, IDOK, 0);
            EXPECT_FALSE(d.IsWindowVisible());
        });
    // The name of another mode of the camera, then a row the database refuses.
    script.On(IDD_REC_MODE_EDITOR, [&](CDialog& d) {
        ASSERT_TRUE(zyv::TypeText(d.GetDlgItem(IDC_REC_NAME)->GetSafeHwnd(), "Night's watch"));
        Click(d, IDC_REC_NORMAL);
        // This refusal comes from the program's own check of the camera's mode names, before the
        // constraint below exists. The name is then changed so that the next OK gets past that
        // check and reaches the database.
        boxes.Expect("The recording mode is already in use. Please use another name.", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        d.SetDlgItemText(IDC_REC_NAME, "Refused");
        // Added in the middle of the step so that the earlier saves are not affected. The stored
        // row "Night's watch" satisfies it, so the ALTER succeeds and the row named "Refused" is
        // what fails. The box must contain the constraint's name, so the database's own reason
        // reaches the user.
        Exec(Setup(), "ALTER TABLE RecordingMode ADD CONSTRAINT no_refused CHECK (Name <> 'Refused')");
        boxes.Expect("no_refused", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(d.IsWindowVisible()) << "the dialog stays open";
        EXPECT_EQ(boxes.Boxes().back().caption, "NVR Setup");
        EXPECT_EQ(static_cast<CRecordingModeEditor&>(d).m_pOwner->m_arrModes.size(), 1u)
            << "the refused mode is not in the list";
    });
    CRecordingModeDlg2 dlg(nullptr);
    // The last argument is the camera row to open on: 0 gives the gate here, 1 gives the yard in
    // the next test. It has to be set before DoModal, which runs all the steps above and returns
    // once the dialog is closed.
    dlg.SetOpenInfo(FALSE, -1, 0);
    dlg.DoModal();
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);

    const std::string columns =
        "Name, ColorR, ColorG, ColorB, ServerVideoSetUse, NormalRecording, NRVideoFormatValue, NRResolutionValue, "
        "NRFrameRateValue, NRBitRateUse, NRBitRateValue, NRiFrameInterval, AlarmRecording, ARVideoFormatValue, "
        "ARResolutionValue, ARFrameRateValue, PreAlarm, PreAlarmDuration, PostAlarm, PostAlarmDuration, PostAlarmMode";
    // Several choices are stored as codes. Resolution is 1 for the chosen 320x240 and 2 for the
    // default 640x480; the rate is 12 for 30 ips and 8 for 5 ips; the closing 2 stands for "Alarm
    // End". The alarm set was not touched in the advanced dialog, which is why its values differ
    // from the normal set's.
    EXPECT_EQ(Rows(columns, "FROM RecordingMode"), "Night's watch|250|3|0|0|1|8|1|12|1|4000|300|1|8|2|8|1|5|1|30|2")
        << "30 fps stored as code 12 after two edits; the alarm set keeps the defaults (640x480, 5 fps)";
    EXPECT_EQ(Rows("EventItemID, EventItemNumber", "FROM SubRecordingModeEvent"), "19|1");
    // A single row: the ticked window sensor is stored, the unticked door sensor leaves no row.
    EXPECT_EQ(Rows("EventItemID, EventItemNumber, SensorInputMappingID", "FROM SubRecordingModeEventSensorInput"),
              "25|2|602");
    // The siren was not clicked itself; it is stored because the click on its root checked it.
    EXPECT_EQ(Rows("EventItemID, EventItemNumber, RelayOutputMappingID", "FROM SubRecordingModeEventRelayOutput"),
              "29|1|651");
}

// A camera whose model has no DeviceModelVideo row: no video mode, no
// frame rates; its normal mode stores the device's format and zeros.
TEST_F(RecordingDialogs, ACameraWithoutCapabilitiesStoresItsDeviceFormatAndZeros) {
    ConnectProgram();
    zyv::MessageBoxScript boxes;
    zyvtest::ModalScript script;
    script.On(IDD_REC_MODES, [&](CDialog& d) {
        EXPECT_EQ(Selected(d, IDC_MODES_CAMERA), kYardName);
        Press(d, IDC_MODES_ADD);
    });
    script.On(IDD_REC_MODE_EDITOR, [&](CDialog& d) {
        EXPECT_TRUE(Entries(d, IDC_REC_VIDEO_MODE).empty());
        EXPECT_FALSE(On(d, IDC_REC_VIDEO_MODE));
        EXPECT_TRUE(Entries(d, IDC_REC_NORMAL_RATE).empty());
        // A different list from the gate camera's 1, 2, 3, 5, 10, so the choices depend on the
        // camera.
        EXPECT_EQ(Entries(d, IDC_REC_PRE_DURATION), (std::vector<std::string>{"10", "20", "30", "40", "50", "60"}));
        ASSERT_TRUE(zyv::TypeText(d.GetDlgItem(IDC_REC_NAME)->GetSafeHwnd(), kYardName));
        Click(d, IDC_REC_NORMAL);
        // Ticking normal recording does not enable the rate when there is nothing to choose from,
        // and OK below must still be accepted without one.
        EXPECT_FALSE(On(d, IDC_REC_NORMAL_RATE));
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(d.IsWindowVisible());
    });
    CRecordingModeDlg2 dlg(nullptr);
    dlg.SetOpenInfo(FALSE, -1, 1);
    dlg.DoModal();
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
    // After the mapping 502 and the normal flag come format 13, then zeros for resolution,
    // quality, compression and rate. The I-frame interval is the exception: it keeps 100, the same
    // default the advanced dialog shows for the other camera.
    EXPECT_EQ(Rows("Name, DeviceModelID, CameraMappingID, NormalRecording, NRVideoFormatValue, NRResolutionValue, "
                   "NRQualityValue, NRCompression, NRFrameRateValue, NRiFrameInterval",
                   "FROM RecordingMode"),
              std::string(kYardName) + "|" + std::to_string(kPlainModel) + "|502|1|13|0|0|0|0|100");
}

// ---- the whole program ------------------------------------------------------------------

class ScheduleProgram : public RecordingCatalog {
protected:
    void SetUp() override {
        RecordingCatalog::SetUp();
        const char* tz = std::getenv("TZ");
        // Remembers whether TZ was set at all, because an empty TZ and an unset one are different
        // and are restored in different ways. The value is copied before setenv, which may
        // invalidate the pointer from getenv.
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        setenv("TZ", "America/New_York", 1);
    }
    // The environment belongs to the whole process, so the zone must be put back or later tests
    // would run in New York time.
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        RecordingCatalog::TearDown();
    }
    // The notices (change type, a, b) the recorder got from index from on.
    std::vector<std::vector<std::uint32_t>> Notices(size_t from) const {
        std::vector<std::vector<std::uint32_t>> out;
        // One copy of the list, so that its size and its elements agree even if the recorder
        // receives another notice during the loop. An index at or past the end gives an empty
        // result.
        const auto all = sim_->Stats().notices;
        for (size_t i = from; i < all.size(); ++i) out.push_back({all[i].changeType, all[i].a, all[i].b});
        return out;
    }
    // Takes the total number of notices since the simulator started, so callers pass seen plus the
    // new ones. Messages are pumped while waiting, so the program can keep working. More notices
    // than asked for also satisfy it, so exact comparisons with Notices follow.
    bool WaitNotices(size_t count) {
        return zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= count; }, 2400);
    }
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(ScheduleProgram, ModesAndTheWeekArePaintedStoredAndToldToTheNvr) {
    StartSim();
    zyv::MessageBoxScript boxes;
    // A failed ASSERT inside the callback leaves the callback and not the test. This flag is set
    // on its last line, so a run that stopped early is still reported at the end.
    bool ran = false;
    // The one notice expected throughout this test; its last value is the mapping ID of the gate
    // camera.
    const std::vector<std::uint32_t> told = {13, 15, 501};
    // No storage in use: the warning of CheckScheduleReady comes when the
    // page is first shown, not while the sheet opens on the assign page.
    Exec(Setup(), "UPDATE Disk SET DiskUse = 0");
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
        boxes.Expect("configure the storage at storage setup.", IDOK);
        ASSERT_TRUE(sheet->SetActivePage(1));
        EXPECT_EQ(boxes.Pending(), 0u);
        // The disks are still unused during this second visit, so the single box shows that the
        // warning is remembered and not that its cause has gone.
        ASSERT_TRUE(sheet->SetActivePage(0));
        ASSERT_TRUE(sheet->SetActivePage(1));
        EXPECT_EQ(boxes.Boxes().size(), 1u) << "asked once";
        Exec(Setup(), "UPDATE Disk SET DiskUse = 1");
        auto* page = dynamic_cast<CNewRecordDlg*>(sheet->GetPage(1));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(theMainFrame->m_pNewRecordDlg, page) << "registered with the frame";
        // Tuesday 12 March 2024, 17:45 UTC: 13:45 in New York (daylight time).
        page->m_clock = [](FILETIME& ft) {
            // The time is UTC, as SystemTimeToFileTime expects; the weekday field is ignored by
            // that call. In New York 13:45 is 27 full half hours and a part after midnight, so
            // slot 28 is running. Without daylight time it would be slot 26, and read as local
            // time 17:45 would be slot 36.
            SYSTEMTIME st{};
            st.wYear = 2024;
            st.wMonth = 3;
            st.wDay = 12;
            st.wHour = 17;
            st.wMinute = 45;
            return SystemTimeToFileTime(&st, &ft) != FALSE;
        };
        ASSERT_EQ(page->m_arrCameras.size(), 8u);
        EXPECT_EQ(page->m_listCameras.GetItemCount(), 8);
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(0, 3)->m_strText, kGateName);
        EXPECT_EQ(page->m_listCameras.GetCellInfo(0, 1)->m_nImage, 1) << "assigned";
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 3)->m_strText, "Camera 3");
        // A negative image index means that the cell shows no image: channel 3 has no camera
        // assigned.
        EXPECT_LT(page->m_listCameras.GetCellInfo(2, 1)->m_nImage, 0);
        EXPECT_EQ(page->m_nSelectedCamera, 0);
        EXPECT_EQ(Entries(*page, IDC_SCH_MODE_COMBO), (std::vector<std::string>{"None"}));
        EXPECT_EQ(Selected(*page, IDC_SCH_MODE_COMBO), "");
        EXPECT_FALSE(On(*page, IDC_SCH_SELECT_ALL)) << "inactive";
        // The row size: the camera list's rows follow its images, both ways.
        auto rowHeight = [&] {
            RECT rc{};
            EXPECT_TRUE(page->m_listCameras.GetItemRect(0, &rc, LVIR_BOUNDS));
            return rc.bottom - rc.top;
        };
        // Measured before the first change, so that the return to small icons can be compared with
        // the exact starting height.
        const int small = rowHeight();
        EXPECT_GE(small, 17);
        Choose(*page, IDC_SCH_ICON_SIZE, "Large Icon");
        EXPECT_GE(rowHeight(), 32);
        Choose(*page, IDC_SCH_ICON_SIZE, "Small Icon");
        EXPECT_EQ(rowHeight(), small);

        // A free channel: nothing to set.
        ClickRow(page->m_listCameras, 2);
        EXPECT_EQ(page->m_nSelectedCamera, 2);
        EXPECT_FALSE(On(*page, IDC_SCH_ACTIVE) || On(*page, IDC_SCH_SETTING) || On(*page, IDC_SCH_MODE_COMBO));
        ClickRow(page->m_listCameras, 0);
        EXPECT_TRUE(On(*page, IDC_SCH_ACTIVE) && On(*page, IDC_SCH_SETTING));

        // "Setting": two modes added, one edited and one removed; the NVR hears of the last two.
        size_t seen = sim_->Stats().notices.size();
        {
            zyvtest::ModalScript script;
            script.On(IDD_REC_MODES, [&](CDialog& d) {
                auto& modes = static_cast<CRecordingModeDlg2&>(d);
                EXPECT_EQ(theMainFrame->m_pRecordingModeDlg, &modes);
                Press(d, IDC_MODES_ADD);
                Press(d, IDC_MODES_ADD);
                ASSERT_EQ(modes.m_arrModes.size(), 2u);
                EXPECT_EQ(Notices(seen).size(), 0u) << "adding tells nobody";
                // Row 1 is "Spare", the second mode added; both the edit and the removal below act
                // on it.
                ClickRow(modes.m_list, 1);
                Press(d, IDC_MODES_EDIT);
                ASSERT_TRUE(WaitNotices(seen + 1));
                EXPECT_EQ(Notices(seen), (std::vector<std::vector<std::uint32_t>>{told}));
                // Cancel comes first and must leave the list as it is. The two spaces before the
                // name are part of the text the program shows.
                boxes.Expect("Are you sure to remove the recording mode named  Spare?", IDCANCEL);
                Press(d, IDC_MODES_REMOVE);
                EXPECT_EQ(modes.m_arrModes.size(), 2u);
                boxes.Expect("Are you sure to remove the recording mode named  Spare?", IDOK);
                Press(d, IDC_MODES_REMOVE);
                ASSERT_EQ(modes.m_arrModes.size(), 1u);
                EXPECT_EQ(modes.m_nSelectedMode, -1) << "the last row was removed";
                EXPECT_FALSE(On(d, IDC_MODES_EDIT));
                ASSERT_TRUE(WaitNotices(seen + 2));
                // Counted from the same start, so exactly two notices mean one for the edit, one
                // for the confirmed removal and none for the cancelled one.
                EXPECT_EQ(Notices(seen), (std::vector<std::vector<std::uint32_t>>{told, told}));
                EXPECT_EQ(boxes.Boxes().back().caption, "NVR Setup");
            });
            // The name is captured by value because the steps run after this loop has ended. These
            // two steps serve the two adds; the one after them serves the edit.
            for (const char* name : {"Day", "Spare"})
                script.On(IDD_REC_MODE_EDITOR, [&, name](CDialog& d) {
                    ASSERT_TRUE(zyv::TypeText(d.GetDlgItem(IDC_REC_NAME)->GetSafeHwnd(), name));
                    Choose(d, IDC_REC_VIDEO_MODE, "Adjust video transmission rate to match recording rate");
                    Click(d, IDC_REC_NORMAL);
                    static_cast<CRecordingModeEditor&>(d).m_colourButton.PickColor(
                        std::strcmp(name, "Day") == 0 ? RGB(0, 160, 0) : RGB(0, 0, 200));
                    d.SendMessage(WM_COMMAND, IDOK, 0);
                });
            script.On(IDD_REC_MODE_EDITOR, [&](CDialog& d) {
                d.SetDlgItemText(IDC_REC_DESC, "spare one");
                d.SendMessage(WM_COMMAND, IDOK, 0);
            });
            // Up to here the steps were only registered. This press opens the modes dialog, runs
            // them all and returns when it has closed, so the checks below see the final state.
            Press(*page, IDC_SCH_SETTING);
        }
        EXPECT_EQ(Q("SELECT COUNT(*) FROM RecordingMode"), "1");
        EXPECT_EQ(theMainFrame->m_pRecordingModeDlg, nullptr) << "unregistered when destroyed";
        EXPECT_EQ(Entries(*page, IDC_SCH_MODE_COMBO), (std::vector<std::string>{"None", "Day"}));
        EXPECT_EQ(Selected(*page, IDC_SCH_MODE_COMBO), "Day");
        EXPECT_STREQ(page->m_listDetails.GetCellInfo(0, 0)->m_strText, "Day");
        EXPECT_STREQ(page->m_listDetails.GetCellInfo(0, 1)->m_strText, "MJPEG");
        EXPECT_STREQ(page->m_listDetails.GetCellInfo(0, 3)->m_strText, "5 /") << "normal recording only";
        // The ID is given out by the database, so it is read back here and compared with the
        // painted cells later.
        const std::string day = Q("SELECT RecordingModeID FROM RecordingMode");

        // Pressing on the grid while inactive does nothing.
        Stroke(*page, 3, 28, 3, 28);
        EXPECT_EQ(Q("SELECT COUNT(*) FROM RecordingSchedule"), "0");
        // Active: a new schedule without a mode in the running half hour tells nobody.
        Click(*page, IDC_SCH_ACTIVE);
        EXPECT_TRUE(On(*page, IDC_SCH_SELECT_ALL));
        EXPECT_EQ(Rows("CameraMappingID, ActiveRecordingSchedule", "FROM RecordingSchedule"), "501|1");
        // Wednesday afternoon: stored, not told.
        Stroke(*page, 4, 20, 4, 21);
        EXPECT_EQ(Rows("COUNT(*), MIN(TimeIndex), MAX(TimeIndex), MIN(DayOfWeekIndex), MAX(RecordingModeID)",
                       "FROM SubRecordingScheduleMode"),
                  "2|20|21|4|" + day);
        // Tuesday 13:30-14:00 (day index 3, time index 28): told.
        seen = sim_->Stats().notices.size();
        Stroke(*page, 3, 28, 3, 28);
        EXPECT_EQ(Q("SELECT COUNT(*) FROM SubRecordingScheduleMode WHERE DayOfWeekIndex = 3"), "1");
        ASSERT_TRUE(WaitNotices(seen + 1));
        EXPECT_EQ(Notices(seen), (std::vector<std::vector<std::uint32_t>>{told}));
        EXPECT_EQ(page->m_listCameras.GetCellInfo(0, 2)->m_nImage, 2) << "saved active since the page opened";
        Grab(root(), *page, "recording-schedule");

        // A save the database refuses: said so, rolled back, the stored week shown, nobody told.
        Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode ADD CONSTRAINT no_monday CHECK (DayOfWeekIndex <> 2)");
        const std::string before = Rows("DayOfWeekIndex, TimeIndex", "FROM SubRecordingScheduleMode ORDER BY 1");
        boxes.Expect("no_monday", IDOK);
        Stroke(*page, 2, 1, 2, 10);
        EXPECT_EQ(Rows("DayOfWeekIndex, TimeIndex", "FROM SubRecordingScheduleMode ORDER BY 1"), before);
        // The page's array counts from 0: [1][0] is Monday's first slot, back to -1 for no mode,
        // and [2][27] is the running Tuesday slot, which still holds its mode.
        EXPECT_EQ(page->m_nSlotMode[1][0], -1) << "the page shows what is stored";
        EXPECT_EQ(page->m_nSlotMode[2][27], std::atol(day.c_str()));
        // Has to go before "Select All", which also fills Monday.
        Exec(Setup(), "ALTER TABLE SubRecordingScheduleMode DROP CONSTRAINT no_monday");

        // "None" clears; "Select All" fills the week; the running half hour is cleared: told.
        Choose(*page, IDC_SCH_MODE_COMBO, "None");
        EXPECT_FALSE(page->m_listDetails.IsWindowVisible());
        // Three slots around the running one, 13:00 to 14:30, so clearing them takes in slot 28.
        Stroke(*page, 3, 27, 3, 29);
        Choose(*page, IDC_SCH_MODE_COMBO, "Day");
        Press(*page, IDC_SCH_SELECT_ALL);
        // 7 days of 48 half hours are 336 rows, so the cells cleared just before are filled again
        // and none is stored twice.
        EXPECT_EQ(Q("SELECT COUNT(*) FROM SubRecordingScheduleMode"), "336");
        // Inactive again: told.
        Click(*page, IDC_SCH_ACTIVE);
        EXPECT_EQ(Q("SELECT ActiveRecordingSchedule FROM RecordingSchedule"), "0");
        ASSERT_TRUE(WaitNotices(seen + 4));
        // Four notices since the running slot was painted: the painting itself, its clearing, its
        // filling by "Select All", and the switch to inactive. The refused Monday save added none.
        EXPECT_EQ(Notices(seen), (std::vector<std::vector<std::uint32_t>>{told, told, told, told}));
        ran = true;
    }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
}

}  // namespace

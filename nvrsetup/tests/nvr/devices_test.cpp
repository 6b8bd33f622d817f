// The device dialogs against the setup catalog on PostgreSQL with a seed
// model catalog: a two-port camera added by hand on channel 3 in the running
// program (its rows, recording defaults and the notices the simulated NVR
// got), edited and freed again; the add dialog's checks, a refused save that
// leaves nothing behind, the edit dialog keeping what it does not show, and
// the quick add of a found device.
#include <quorlan/CameraAssign.h>
#include <quorlan/DeviceDialogs.h>
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/resource.h>

#include <win/registry.h>
#include <zyvtest/ModalScript.h>

#include "ModelCatalog.h"
#include "NvrFixture.h"

#include <functional>
#include <tuple>

namespace {

using namespace devtest;

// Joins the entries in list order, so that one comparison checks their text, their order and their
// number. An empty list gives an empty string, and the test on i keeps the comma off the front. An
// entry that held a comma itself could not be told from two entries.
std::string Items(CDialog& d, UINT id) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(static_cast<int>(id)));
    std::string out;
    for (int i = 0; i < c->GetCount(); ++i) {
        CString s;
        c->GetLBText(i, s);
        out += (i ? "," : "") + std::string(s.GetString());
    }
    return out;
}

// With nothing selected GetCurSel gives -1, so no text is fetched and the result is an empty
// string.
std::string Sel(CDialog& d, UINT id) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(static_cast<int>(id)));
    CString s;
    if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
    return s.GetString();
}

std::string Text(CDialog& d, UINT id) {
    CString s;
    d.GetDlgItemText(static_cast<int>(id), s);
    return s.GetString();
}

// SetCurSel sends no notice to the parent, so CBN_SELCHANGE is sent by hand. Without it the dialog
// would not refill what depends on the choice, such as the models after a vendor. A failed ASSERT
// leaves only this helper, and the calling step goes on.
void Choose(CDialog& d, UINT id, const char* text) {
    auto* c = static_cast<CComboBox*>(d.GetDlgItem(static_cast<int>(id)));
    ASSERT_GE(c->FindStringExact(-1, text), 0) << text;
    c->SetCurSel(c->FindStringExact(-1, text));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), static_cast<LPARAM>(HwndToValue(c->GetSafeHwnd())));
}

// The four bytes are the dotted parts from left to right: 10, 0, 0, 20 gives 10.0.0.20. The last
// one is called e because d is the dialog.
void Address(CDialog& d, BYTE a, BYTE b, BYTE c, BYTE e) {
    static_cast<CIPAddressCtrl*>(d.GetDlgItem(IDC_DEV_ADDRESS))->SetAddress(a, b, c, e);
}

bool Enabled(CDialog& d, UINT id) { return d.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }

// For a look at the windows: grabbed into $ZYV_DEVICE_PNG_DIR when set.
void Grab(CWnd& w, const char* name) {
    // With the variable unset nothing is written and the test runs the same. A failed grab is
    // reported but does not stop the step.
    if (const char* dir = std::getenv("ZYV_DEVICE_PNG_DIR"))
        EXPECT_TRUE(zyv::GrabWindowToPng(w.GetSafeHwnd(), (std::string(dir) + "/" + name + ".png").c_str()));
}

// Gives 0 when no window of the thread has the focus. The address control passes the focus to one
// of its inner fields, whose ID is not the control's, so the checks that include it use FocusIn
// instead.
int Focus() { return CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0; }

// The focus is on the control or inside it (the address control's fields).
bool FocusIn(CDialog& d, UINT id) {
    CWnd* f = CWnd::GetFocus();
    HWND control = d.GetDlgItem(static_cast<int>(id))->GetSafeHwnd();
    return f && (f->GetSafeHwnd() == control || ::IsChild(control, f->GetSafeHwnd()));
}

// Each time the frame's waiting box is shown or hidden: its kind, its text
// and what the probe (a query on another connection) saw at that moment.
class WaitingBoxSpy {
public:
    // Subclasses the box by swapping its window procedure. The box's window must already exist and
    // must outlive the spy, and only one spy can be alive at a time because Proc finds it through
    // a static pointer.
    WaitingBoxSpy(CWaitingDlg& box, std::function<std::string()> probe) : box_(box), probe_(std::move(probe)) {
        // Set before the swap, since Proc needs it from its first message on to reach the spy.
        self_ = this;
        before_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(box.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WaitingBoxSpy::Proc)));
    }
    ~WaitingBoxSpy() {
        // The old procedure goes back before self_ is cleared. In the other order a message
        // arriving in between would find Proc installed with no procedure to pass it to.
        SetWindowLongPtr(box_.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(before_));
        self_ = nullptr;
    }
    // One entry for each WM_SHOWWINDOW in the order they came, for example "shown 3 Please waiting
    // for processing... 0": direction, kind, text, probe result.
    std::vector<std::string> seen;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        // WM_SHOWWINDOW carries a nonzero wParam when the window is about to be shown and zero
        // when it is about to be hidden. The entry is made before the message is passed on, so the
        // probe runs at the moment of the change.
        if (msg == WM_SHOWWINDOW && self_) {
            CString text;
            self_->box_.GetDlgItemText(IDC_WAIT_TEXT, text);
            self_->seen.push_back(std::string(w ? "shown " : "hidden ") + std::to_string(self_->box_.Kind()) + " " +
                                  text.GetString() + " " + self_->probe_());
        }
        // Every message, recorded or not, goes on to the box's own procedure, so the box behaves
        // as it would without the spy.
        return ::CallWindowProc(self_ ? self_->before_ : nullptr, h, msg, w, l);
    }
    // A window procedure is a plain function without an object, so the spy is reached through this
    // static pointer.
    static inline WaitingBoxSpy* self_ = nullptr;
    CWaitingDlg& box_;
    std::function<std::string()> probe_;
    // The box's own procedure, which Proc forwards to and the destructor puts back.
    WNDPROC before_ = nullptr;
};

// Gives each test the NVR fixture plus the seeded vendors, models and firmware. A test then either
// runs the whole program or calls ConnectProgram and opens the dialogs directly; in both cases the
// results are read back with SQL.
class DeviceDialogs : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        SeedModelCatalog([&](const std::string& sql) { Exec(Setup(), sql); });
    }
    // The program's connection and NVR record, for dialogs run without the frame.
    void ConnectProgram() {
        // The data source joins host and port with a comma, and the port is that of the fixture's
        // setup database.
        const CString source = CString("127.0.0.1,") + std::to_string(cfg_.setupDbPort).c_str();
        ASSERT_TRUE(theApp.m_data.OpenDatabases(source, "sa", kSaPassword));
        // New device rows take this number as their NVRID, which is the leading 1 in the expected
        // rows.
        _NVRInfo.NVRID = 1;
        RegisterQuorlanResources();
    }
    // Several rows come back in one string joined by commas, and no row gives an empty string.
    // Queries that expect more than one row therefore need an ORDER BY to be comparable.
    std::string Q(const std::string& sql) const { return Column(Setup(), sql); }
    // Each row becomes one string with its columns parted by "|". CONCAT_WS leaves out NULL
    // arguments together with their separator, while an empty string keeps its place: an empty
    // Description shows as "||", but a NULL one would shift the columns after it to the left.
    std::string Rows(const std::string& columns, const std::string& rest) const {
        return Q("SELECT CONCAT_WS('|', " + columns + ") " + rest);
    }
    // The order here is the order of the fields in the expected strings, so the two change
    // together. DeviceID is left out because the tests compare it apart or select by it.
    static constexpr const char* kDeviceColumns =
        "NVRID, Name, Description, DeviceModelID, DeviceFirmwareID, SerialNumber, ConnectionType, Connection, Port, "
        "VideoFormat, UserName, Password, Port2, Port3, Port4, Port5";
    // Rows in every table a device and its assignment write.
    std::string Counts() const {
        // Twelve counts in the order of the list, parted by spaces, so a fully emptied setup reads
        // as twelve zeros.
        std::string out;
        for (const char* t : {"Device", "Camera", "CameraMapping", "CameraMappingDevice", "SensorInputMapping",
                              "RelayOutputMapping", "RecordingMode", "SubRecordingModeEvent",
                              "SubRecordingModeEventSensorInput", "SubRecordingModeEventRelayOutput",
                              "RecordingSchedule", "SubRecordingScheduleMode"})
            out += std::string(out.empty() ? "" : " ") + Q(std::string("SELECT COUNT(*) FROM ") + t);
        return out;
    }
};

// Manual Add of the two-port Axis model on channel 3, then Edit, then the
// device freed channel by channel, all in the running program.
TEST_F(DeviceDialogs, ManualAddEditAndFreeInTheRunningProgram) {
    StartSim();
    // Set by the last statement of the callback. A failed ASSERT inside the callback returns from
    // the callback alone, so RunProgram's own result does not tell whether the steps ran to their
    // end.
    bool ran = false;
    // Takes the notices from a remembered count onward as triples of change type and two numbers.
    // Each part of the test notes the count before it acts, so it compares its own notices and not
    // those of earlier parts.
    auto changes = [&](size_t from) {
        std::vector<std::vector<std::uint32_t>> out;
        const auto all = sim_->Stats().notices;
        for (size_t i = from; i < all.size(); ++i) out.push_back({all[i].changeType, all[i].a, all[i].b});
        return out;
    };
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        ASSERT_TRUE(sheet->SetActivePage(0));
        auto* page = dynamic_cast<CDeviceAssignDlg*>(sheet->GetPage(0));
        ASSERT_NE(page, nullptr);
        zyv::MessageBoxScript boxes;
        zyvtest::ModalScript script;
        // Channels are counted from 0 here and from 1 in the database, so index 2 is the channel
        // stored as number 3.
        page->SelectChannel(2);
        const size_t before = sim_->Stats().notices.size();
        // The step only gets registered here. It runs when the dialog opens, which happens inside
        // the click sent further down, because that SendMessage does not return until the modal
        // dialog has closed.
        script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(caption, "Add Device");
            // Vendors of the listed codes, alphabetical; Nadatel (3) and
            // the numbered vendors are not offered, Harvelle is named in full.
            EXPECT_EQ(Items(d, IDC_DEV_VENDOR), "ACTi,Axis,CNB,Harvelle Electronics,KT&C,Panasonic,Seyeon Tech,Sony");
            // The lists depend on each other: the vendor fills the models, and the model fills
            // ports, firmware, cameras, formats, inputs and connection types. The choices have to
            // be made in that order.
            Choose(d, IDC_DEV_VENDOR, "Axis");
            // The code-2 model under the Axis name is offered; the recorder is not.
            EXPECT_EQ(Items(d, IDC_DEV_MODEL), "AX-Old,M-6,Q-2");
            Choose(d, IDC_DEV_MODEL, "Q-2");
            // The one port field shows both ports of a two-port model, parted by a comma.
            EXPECT_EQ(Text(d, IDC_DEV_PORT), "80, 554");
            EXPECT_EQ(Items(d, IDC_DEV_FIRMWARE), "5.1,5.2");
            EXPECT_EQ(Text(d, IDC_DEV_CAMERAS), "2");
            EXPECT_EQ(Items(d, IDC_DEV_VIDEO), "H.264,MJPEG") << "in query order";
            EXPECT_EQ(Items(d, IDC_DEV_CAMERA), "Camera 1,Camera 2");
            EXPECT_EQ(Items(d, IDC_DEV_SENSOR), "None,Sensor Input 1,Sensor Input 2,Sensor Input 3,Sensor Input 4");
            // The first real input is proposed although "None" stands before it in the list.
            EXPECT_EQ(Sel(d, IDC_DEV_SENSOR), "Sensor Input 1");
            EXPECT_EQ(Items(d, IDC_DEV_CONN_TYPE), "Static IP Address,Domain Name");
            // An empty name is refused and nothing is written.
            boxes.Expect("Please enter a device name.", IDOK);
            // The message box is answered while this call is running, and the dialog then stays
            // open for the steps that follow.
            d.SendMessage(WM_COMMAND, IDOK, 0);
            EXPECT_EQ(Focus(), IDC_DEV_NAME);
            EXPECT_EQ(Q("SELECT COUNT(*) FROM Device"), "0");

            d.SetDlgItemText(IDC_DEV_NAME, "Gate's Q-2");
            Address(d, 10, 0, 0, 20);
            // The port box is a second modal dialog on top of this one, so its step must be
            // registered before the focus moves to the port field.
            zyvtest::ModalScript ports;
            ports.On(IDD_ADD_PORT2, [&](CDialog& box) {
                box.SetDlgItemText(IDC_PORT2_FIRST, "8080");
                box.SetDlgItemText(IDC_PORT2_SECOND, "554");
                box.SendMessage(WM_COMMAND, IDOK, 0);
            });
            // Giving the port field the focus opens the port box. When this call returns the box
            // has been answered and its two numbers have been joined back into the field as "8080,
            // 554".
            d.GetDlgItem(IDC_DEV_PORT)->SetFocus();
            EXPECT_EQ(Text(d, IDC_DEV_PORT), "8080, 554");
            d.SetDlgItemText(IDC_DEV_USER, "root");
            d.SetDlgItemText(IDC_DEV_PASSWORD, "pw'1");
            d.SetDlgItemText(IDC_DEV_CONFIRM, "pw'1");
            // The choices from here on differ from the first entries where the list has more than
            // one, so the rows show that the form's choice was stored and not a default.
            Choose(d, IDC_DEV_FIRMWARE, "5.2");
            Choose(d, IDC_DEV_CAMERA, "Camera 2");
            Choose(d, IDC_DEV_SENSOR, "Sensor Input 2");
            Choose(d, IDC_DEV_RELAY, "Relay Output 1");
            Grab(d, "add");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        {
            // The waiting box stands while the rows are written: shown before
            // any is committed, hidden once all are.
            ASSERT_NE(theMainFrame, nullptr);
            // The probe asks over a connection other than the program's, so it sees only committed
            // rows. The braces around the spy end it before the later edits and deletes use the
            // box again.
            WaitingBoxSpy spy(theMainFrame->m_dlgWaiting, [&] { return Q("SELECT COUNT(*) FROM CameraMapping"); });
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_MANUAL_ADD, BN_CLICKED), 0);
            // The whole list is compared, so a second flicker of the box would fail as well. The
            // mapping count goes from 0 on showing to 1 on hiding.
            EXPECT_EQ(spy.seen, (std::vector<std::string>{"shown 3 Please waiting for processing... 0",
                                                          "hidden 3 Please waiting for processing... 1"}));
            EXPECT_FALSE(theMainFrame->m_dlgWaiting.IsWindowVisible());
        }

        // The database hands out the IDs, so they are read back here and built into the
        // expectations below.
        const std::string dev = Q("SELECT DeviceID FROM Device");
        ASSERT_FALSE(dev.empty());
        // The field "8080, 554" is split into Port 8080 and Port2 554. Description and
        // SerialNumber are empty strings, hence the two "||". The video format was left at its
        // first entry, H.264, and is stored as 13.
        EXPECT_EQ("1|Gate's Q-2||" + std::to_string(kAxisQ2) + "|" + std::to_string(kAxisFirmware52) +
                      "||Static IP Address|10.0.0.20|8080|13|root|pw'1|554|0|0|0",
                  Rows(kDeviceColumns, "FROM Device"));
        // A row is written for each camera port of the device, also for Camera 1, which no channel
        // uses yet.
        EXPECT_EQ(dev + "|1|Camera 1," + dev + "|2|Camera 2",
                  Rows("DeviceID, CameraNumber, Name", "FROM Camera ORDER BY CameraNumber"));
        const std::string cam2 = Q("SELECT CameraID FROM Camera WHERE CameraNumber = 2");
        const std::string map = Q("SELECT CameraMappingID FROM CameraMapping");
        // The leading 3 is the channel, and the CameraID has to be that of camera number 2, as
        // chosen in the form.
        EXPECT_EQ("3|Gate's Q-2|1|" + dev + "|" + cam2 + "|1",
                  Rows("CameraMappingNumber, Name, NVRID, DeviceID, CameraID, SendMessage", "FROM CameraMapping"));
        const std::string cmd = Q("SELECT CameraMappingDeviceID FROM CameraMappingDevice WHERE DeviceID = " + dev);
        ASSERT_FALSE(cmd.empty());
        // The two numbers have different sources: 3 is the channel the input is mapped under, and
        // 2 is the input chosen on the device. The name is put together from the device's name and
        // the entry's text.
        EXPECT_EQ(cmd + "|3|Gate's Q-2 - Sensor Input 2|2",
                  Rows("CameraMappingDeviceID, SensorInputMappingNumber, Name, SensorInputNumber",
                       "FROM SensorInputMapping"));
        EXPECT_EQ(cmd + "|3|Gate's Q-2 - Relay Output 1|1",
                  Rows("CameraMappingDeviceID, RelayOutputMappingNumber, Name, RelayOutputNumber",
                       "FROM RelayOutputMapping"));
        EXPECT_EQ("Record Continuous,Record Motion,Record Event,Record Coutinuous/Event",
                  Q("SELECT Name FROM RecordingMode ORDER BY RecordingModeID"));
        EXPECT_EQ("Record Motion|19,Record Event|19,Record Event|21,Record Coutinuous/Event|19,"
                  "Record Coutinuous/Event|21",
                  Rows("m.Name, e.EventItemID", "FROM SubRecordingModeEvent e JOIN RecordingMode m ON "
                                                "m.RecordingModeID = e.RecordingModeID ORDER BY e.RecordingModeID, "
                                                "e.EventItemID"));
        // The last field is 3, the mapping number of the sensor input, and not 2, its number on
        // the device. The relay rows below follow the same rule, with 3 and not 1.
        EXPECT_EQ("Record Event|25|3,Record Coutinuous/Event|25|3",
                  Rows("m.Name, e.EventItemID, e.EventItemNumber",
                       "FROM SubRecordingModeEventSensorInput e JOIN RecordingMode m ON m.RecordingModeID = "
                       "e.RecordingModeID ORDER BY e.RecordingModeID"));
        EXPECT_EQ("Record Event|29|3,Record Coutinuous/Event|29|3",
                  Rows("m.Name, e.EventItemID, e.EventItemNumber",
                       "FROM SubRecordingModeEventRelayOutput e JOIN RecordingMode m ON m.RecordingModeID = "
                       "e.RecordingModeID ORDER BY e.RecordingModeID"));
        EXPECT_EQ(map + "|1", Rows("CameraMappingID, ActiveRecordingSchedule", "FROM RecordingSchedule"));
        // Only schedule entries that point to "Record Continuous" are counted, so a new schedule
        // filled with another mode would give a lower number.
        EXPECT_EQ("336", Q("SELECT COUNT(*) FROM SubRecordingScheduleMode s JOIN RecordingMode m ON "
                           "m.RecordingModeID = s.RecordingModeID WHERE m.Name = 'Record Continuous'"));
        // The page has taken over the new assignment in its own array and list, without the test
        // asking it to reload.
        EXPECT_EQ(page->m_arrCameras[2].Mapped, 1);
        EXPECT_STREQ(page->m_listCameras.GetCellInfo(2, 2)->m_strText, "Gate's Q-2");
        const std::uint32_t m = std::stoul(map), sensor = std::stoul(Q("SELECT SensorInputMappingID FROM "
                                                                         "SensorInputMapping")),
                            relay = std::stoul(Q("SELECT RelayOutputMappingID FROM RelayOutputMapping"));
        // The notices arrive while messages are pumped, so the test waits for the count to be
        // reached. Waiting with >= and then comparing the whole list also catches an extra notice
        // that has come in by then.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= before + 4; }, 2400));
        // The order counts too: first the camera mapping, then the sensor input, then the relay
        // output, and the camera mapping once more with type 13. The third number is the row's ID
        // in its own table.
        EXPECT_EQ(changes(before),
                  (std::vector<std::vector<std::uint32_t>>{{1, 6, m}, {4, 6, sensor}, {7, 6, relay}, {13, 6, m}}));
        Grab(*sheet, "page");

        // Edit: the form shows the device; a changed description alone is
        // written without telling the NVR of the device.
        const size_t edited = sim_->Stats().notices.size();
        // Adding and editing share one dialog template, so the same ID is scripted again and the
        // caption tells which of the two has opened.
        script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(caption, "Edit Device");
            EXPECT_EQ(Text(d, IDC_DEV_NAME), "Gate's Q-2");
            EXPECT_EQ(Sel(d, IDC_DEV_VENDOR), "Axis");
            EXPECT_EQ(Sel(d, IDC_DEV_MODEL), "Q-2");
            // Vendor and model are fixed once a device exists; they are shown but cannot be
            // changed in an edit.
            EXPECT_FALSE(Enabled(d, IDC_DEV_VENDOR));
            EXPECT_FALSE(Enabled(d, IDC_DEV_MODEL));
            EXPECT_EQ(Sel(d, IDC_DEV_FIRMWARE), "5.2");
            EXPECT_EQ(Text(d, IDC_DEV_PORT), "8080, 554");
            EXPECT_EQ(Sel(d, IDC_DEV_CAMERA), "Camera 2");
            EXPECT_EQ(Sel(d, IDC_DEV_SENSOR), "Sensor Input 2");
            EXPECT_EQ(Sel(d, IDC_DEV_RELAY), "Relay Output 1");
            EXPECT_EQ(Text(d, IDC_DEV_PASSWORD), "pw'1");
            d.SetDlgItemText(IDC_DEV_DESCRIPTION, "by the gate");
            Grab(d, "edit");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_EDIT, BN_CLICKED), 0);
        EXPECT_EQ("by the gate", Q("SELECT Description FROM Device"));
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= edited + 1; }, 2400));
        // Type 2 carries the ID of the camera mapping. A notice of type 12 with the device's ID
        // would mean that the device itself was reported as changed.
        EXPECT_EQ(changes(edited), (std::vector<std::vector<std::uint32_t>>{{2, 6, m}})) << "the rename notice only";

        // A new password is the NVR's concern (32928 first, change type 12),
        // and a new relay output replaces the channel's mapping.
        const size_t second = sim_->Stats().notices.size();
        // Both password fields are filled, since a confirmation that differs is refused.
        script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
            d.SetDlgItemText(IDC_DEV_PASSWORD, "new-pw");
            d.SetDlgItemText(IDC_DEV_CONFIRM, "new-pw");
            Choose(d, IDC_DEV_RELAY, "Relay Output 2");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_EDIT, BN_CLICKED), 0);
        EXPECT_EQ("new-pw", Q("SELECT Password FROM Device"));
        // The mapping row is replaced and not updated, so the new row has an ID of its own. The
        // old one is still in relay and is needed for the notices below.
        const std::string relay2 = Q("SELECT RelayOutputMappingID FROM RelayOutputMapping");
        EXPECT_EQ("3|2", Rows("RelayOutputMappingNumber, RelayOutputNumber", "FROM RelayOutputMapping"));
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= second + 4; }, 2400));
        // Type 12 occurs twice with different IDs, first for the device and then for the relay
        // mapping that was removed. The new relay mapping follows with type 7, as a first
        // assignment does.
        EXPECT_EQ(changes(second), (std::vector<std::vector<std::uint32_t>>{{12, 6, std::stoul(dev)},
                                                                            {2, 6, m},
                                                                            {12, 6, relay},
                                                                            {7, 6, std::stoul(relay2)}}));

        // A second channel of the device, then freed one channel at a time:
        // first only its mapping, then the device with its last channel.
        CameraAssignRequest r;
        // Assigns the free camera port of the existing device without a dialog. The entries are
        // the same texts the combo boxes show, and "None" stands for no sensor input or relay
        // output.
        r.deviceId = std::stol(dev);
        r.mappingName = "Gate's Q-2 (2)";
        r.cameraEntry = "Camera 1";
        r.sensorEntry = "None";
        r.relayEntry = "None";
        page->SelectChannel(3);
        ASSERT_TRUE(page->AssignSelectedChannel(r));
        boxes.Expect("Are you sure to remove the device named Gate's Q-2 (2)?", IDOK);
        // OnDelete works on the selected channel and asks with the mapping's name. Channel 3 still
        // uses the device, so this takes away one mapping and leaves the device row.
        page->OnDelete();
        EXPECT_EQ(Q("SELECT CameraMappingNumber FROM CameraMapping"), "3");
        EXPECT_EQ(Q("SELECT COUNT(*) FROM Device"), "1");
        const size_t last = sim_->Stats().notices.size();
        page->SelectChannel(2);
        boxes.Expect("Are you sure to remove the device named Gate's Q-2?", IDOK);
        page->OnDelete();
        // With the last channel gone the recording modes, their events and the schedules have gone
        // too, not only the device and its mappings.
        EXPECT_EQ(Counts(), "0 0 0 0 0 0 0 0 0 0 0 0");
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= last + 1; }, 2400));
        EXPECT_EQ(changes(last), (std::vector<std::vector<std::uint32_t>>{{12, 6, std::stoul(dev)}}));

        // An Axis search result in the found-device list (a second one with
        // the same MAC and one with a short serial add no row), assigned to
        // channel 1 through the quick add dialog.
        tagSearchResultInfo found{};
        std::snprintf(found.IPAddress, sizeof found.IPAddress, "10.0.0.41");
        std::snprintf(found.Name, sizeof found.Name, "AXIS Q-2 - Network Camera");
        std::snprintf(found.SerialNumber, sizeof found.SerialNumber, "00408C0A0B0C");
        // Rows are told apart by MAC. The serial 00408C0A0B0C has twelve digits and becomes
        // 00:40:8C:0A:0B:0C; the same one again adds nothing, and neither does the one with eight
        // digits. Three calls leave one row.
        page->AddAxisDevice(found);
        page->AddAxisDevice(found);
        std::snprintf(found.SerialNumber, sizeof found.SerialNumber, "00408C0A");
        page->AddAxisDevice(found);
        ASSERT_EQ(page->m_arrFound.size(), 1u);
        EXPECT_EQ(page->m_listDevices.GetItemCount(), 1);
        // The list keeps only the model from the found name "AXIS Q-2 - Network Camera" and puts
        // the vendor in brackets before it.
        EXPECT_STREQ(page->m_listDevices.GetCellInfo(0, 0)->m_strText, "[Axis] Q-2");
        EXPECT_STREQ(page->m_listDevices.GetCellInfo(0, 2)->m_strText, "00:40:8C:0A:0B:0C");
        page->SelectChannel(0);
        // The selection is set directly, so the message below has to be sent for the page to act
        // on it. A channel is selected first, because Assign joins the found device to a channel.
        page->m_nSelectedDevice = 0;
        page->SendMessage(WM_ASSIGN_DEVICESELECTED);
        EXPECT_TRUE(page->GetDlgItem(IDC_ASSIGN_ASSIGN)->IsWindowEnabled());
        Grab(*sheet, "found");
        // Only the name is typed. The ports, user name and password in the row checked below are
        // therefore the dialog's own proposals.
        script.On(IDD_QUICK_ADD_DEVICE, [&](CDialog& d) {
            EXPECT_EQ(Text(d, IDC_DEV_PORT), "80, 554");
            EXPECT_EQ(Text(d, IDC_DEV_PASSWORD), "tuvo");
            d.SetDlgItemText(IDC_DEV_NAME, "Yard");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        const size_t quick = sim_->Stats().notices.size();
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_ASSIGN, BN_CLICKED), 0);
        EXPECT_EQ("1|Yard", Rows("CameraMappingNumber, Name", "FROM CameraMapping"));
        EXPECT_EQ("Yard|10.0.0.41|80|554|root|tuvo", Rows("Name, Connection, Port, Port2, UserName, Password", "FROM Device"));
        EXPECT_EQ(page->m_arrCameras[0].Mapped, 1);
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sim_->Stats().notices.size() >= quick + 4; }, 2400));
        EXPECT_TRUE(boxes.Done());
        ran = true;
    }));
    EXPECT_TRUE(ran);
}

// The add dialog's checks, each with its string and focus and nothing
// written; then the DDNS type of a code-2 model and a refused camera row
// that rolls the device back and keeps the dialog open.
TEST_F(DeviceDialogs, AddDialogChecksAndSavesInOneTransaction) {
    ConnectProgram();
    zyv::MessageBoxScript boxes;
    zyvtest::ModalScript script;
    // Made with new and not deleted here: a CFrameWnd deletes itself once its window is destroyed,
    // which DestroyWindow does at the end of the test.
    CFrameWnd* owner = new CFrameWnd;
    ASSERT_TRUE(owner->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    owner->ShowWindow(SW_SHOW);  // so a dialog a step leaves open is cancelled
    // The row belongs to NVR 2 while the dialog works for NVR 1, so the refusal of "Taken" shows
    // that names are compared across NVRs. It stays through the whole test, which is why the
    // queries leave out DeviceID 90.
    Exec(Setup(), "INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID) VALUES (90, 2, 'Taken', 1)");
    script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
        Choose(d, IDC_DEV_VENDOR, "Sony");
        Choose(d, IDC_DEV_MODEL, "M-8");
        EXPECT_EQ(Text(d, IDC_DEV_PORT), "80");
        // A list with nothing to offer is both empty and disabled, here for the video formats and
        // for the relay outputs.
        EXPECT_EQ(Items(d, IDC_DEV_VIDEO), "") << "Sony lists no video formats";
        EXPECT_FALSE(Enabled(d, IDC_DEV_VIDEO));
        EXPECT_EQ(Items(d, IDC_DEV_RELAY), "");
        EXPECT_FALSE(Enabled(d, IDC_DEV_RELAY));
        // Each case spoils one thing and fills in the rest, so the message can only come from that
        // field. A null left skips the text check, as for the address control. For the port, an
        // empty field and 32768 get the short message, while "-80" and "8o" get the one that names
        // the range.
        struct Case {
            const char *name, *type, *text, *port, *user, *password, *confirm;
            bool address;
            const char* message;
            UINT focus;
            const char* left;  // the field's text afterwards
        } const cases[] = {
            {"Taken", "Static IP Address", "", "80", "u", "p", "p", true, "already in use", IDC_DEV_NAME, "Taken"},
            {"Cam", "Static IP Address", "", "80", "u", "p", "p", false, "Please enter a IP address.", IDC_DEV_ADDRESS, nullptr},
            {"Cam", "Domain Name", "", "80", "u", "p", "p", true, "Please enter a domain name.", IDC_DEV_CONN_TEXT, ""},
            {"Cam", "Static IP Address", "", "", "u", "p", "p", true, "Please enter a port number.", IDC_DEV_PORT, ""},
            {"Cam", "Static IP Address", "", "-80", "u", "p", "p", true, "Please enter a port number(0 ~ 32767).", IDC_DEV_PORT, "-80"},
            {"Cam", "Static IP Address", "", "8o", "u", "p", "p", true, "Please enter a port number(0 ~ 32767).", IDC_DEV_PORT, "8o"},
            {"Cam", "Static IP Address", "", "32768", "u", "p", "p", true, "Please enter a port number.", IDC_DEV_PORT, "32768"},
            {"Cam", "Static IP Address", "", "80", "", "p", "p", true, "Please enter a device user name.", IDC_DEV_USER, ""},
            {"Cam", "Static IP Address", "", "80", "u", "", "", true, "Please enter a device password.", IDC_DEV_PASSWORD, ""},
            {"Cam", "Static IP Address", "", "80", "u", "p", "q", true, "does not match", IDC_DEV_CONFIRM, ""},
        };
        for (const Case& c : cases) {
            // Every field is set again in each round, because a refusal can clear one, as the
            // mismatched confirmation is. The type comes first since it decides which connection
            // control is in use.
            Choose(d, IDC_DEV_CONN_TYPE, c.type);
            d.SetDlgItemText(IDC_DEV_NAME, c.name);
            // Cleared before the address is set, or the case without an address would still hold
            // the one from the round before.
            static_cast<CIPAddressCtrl*>(d.GetDlgItem(IDC_DEV_ADDRESS))->ClearAddress();
            if (c.address) Address(d, 10, 0, 0, 8);
            if (std::string(c.type) == "Domain Name") d.SetDlgItemText(IDC_DEV_CONN_TEXT, c.text);
            d.SetDlgItemText(IDC_DEV_PORT, c.port);
            d.SetDlgItemText(IDC_DEV_USER, c.user);
            d.SetDlgItemText(IDC_DEV_PASSWORD, c.password);
            d.SetDlgItemText(IDC_DEV_CONFIRM, c.confirm);
            boxes.Expect(c.message, IDOK);
            d.SendMessage(WM_COMMAND, IDOK, 0);
            // FocusIn and not Focus, because for the missing address the focus lands in a field
            // inside the control.
            EXPECT_TRUE(FocusIn(d, c.focus)) << c.message;
            if (c.left) EXPECT_EQ(Text(d, c.focus), c.left) << c.message;
        }
        EXPECT_EQ(Q("SELECT COUNT(*) FROM Device"), "1");
        // Leading zeros are a port; an apostrophe is stored as typed.
        Choose(d, IDC_DEV_CONN_TYPE, "Static IP Address");
        Address(d, 10, 0, 0, 8);
        d.SetDlgItemText(IDC_DEV_NAME, "O'Brien's");
        d.SetDlgItemText(IDC_DEV_DESCRIPTION, "it's here");
        // Stored as the number 80: the check is on the digits and the value, not on the length of
        // the text.
        d.SetDlgItemText(IDC_DEV_PORT, "00080");
        d.SetDlgItemText(IDC_DEV_USER, "admin");
        d.SetDlgItemText(IDC_DEV_PASSWORD, "p");
        d.SetDlgItemText(IDC_DEV_CONFIRM, "p");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        // DoModal returns once the step has closed the dialog. The members read after it are what
        // the dialog hands to its caller: the new device's ID and the entries to assign. The relay
        // entry is empty because this model offers no relay outputs.
        CAddDeviceDlg dlg(owner);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_GT(dlg.m_nDeviceId, 0);
        EXPECT_EQ(dlg.m_strCameraEntry, CString("Camera 1"));
        EXPECT_EQ(dlg.m_strSensorEntry, CString("Sensor Input 1"));
        EXPECT_EQ(dlg.m_strRelayEntry, CString(""));
    }
    // VideoFormat is -1 because the list was empty, and Port2 is 0 for a model with one port.
    EXPECT_EQ("1|O'Brien's|it's here|" + std::to_string(kSonyModel) + "|108||Static IP Address|10.0.0.8|80|-1|admin|p|0|0|0|0",
              Rows(kDeviceColumns, "FROM Device WHERE DeviceID <> 90"));

    // "Dynamic IP Address - DDNS": the port field takes the user ID, stored
    // as SerialNumber with port 0. The second camera row is refused: the
    // device goes too, and the dialog stays open with the server's text.
    Exec(Setup(), "DELETE FROM Device WHERE DeviceID <> 90");
    // Adding a check constraint also tests the rows already in the table, so old camera rows must
    // be gone before it is added.
    Exec(Setup(), "DELETE FROM Camera");
    // Camera number 1 passes and number 2 is refused. The AX-Old model can still be saved under
    // it, while the two-camera Q-2 fails after its device row and first camera have been written.
    Exec(Setup(), "ALTER TABLE Camera ADD CONSTRAINT one_camera CHECK (CameraNumber < 2)");
    script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
        Choose(d, IDC_DEV_VENDOR, "Axis");
        Choose(d, IDC_DEV_MODEL, "AX-Old");
        EXPECT_EQ(Items(d, IDC_DEV_CONN_TYPE),
                  "Static IP Address,Domain Name,Dynamic IP Address - MAC,Dynamic IP Address - DDNS");
        // Chosen after the model, since the two dynamic types are in the list because of it.
        // Choosing it also changes the labels and fills in the server address checked below.
        Choose(d, IDC_DEV_CONN_TYPE, "Dynamic IP Address - DDNS");
        EXPECT_EQ(Text(d, IDC_DEV_PORT_LABEL), "User ID:");
        EXPECT_EQ(Text(d, IDC_DEV_CONN_LABEL), "Server Address:");
        EXPECT_EQ(Text(d, IDC_DEV_CONN_TEXT), "members.harvelle-net.com");
        EXPECT_FALSE(d.GetDlgItem(IDC_DEV_MAC)->IsWindowVisible());
        d.SetDlgItemText(IDC_DEV_NAME, "Remote");
        // Text that is no number is accepted here, because for this type the field is not read as
        // a port.
        d.SetDlgItemText(IDC_DEV_PORT, "user-7");
        d.SetDlgItemText(IDC_DEV_USER, "admin");
        d.SetDlgItemText(IDC_DEV_PASSWORD, "p");
        d.SetDlgItemText(IDC_DEV_CONFIRM, "p");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        CAddDeviceDlg dlg(owner);
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    // "user-7" has gone to SerialNumber, Port is 0, and the 7070 in Port2 was not typed in the
    // form.
    EXPECT_EQ("1|Remote||" + std::to_string(kAxisOld) + "|604|user-7|Dynamic IP Address - DDNS|members.harvelle-net.com|0|-1|admin|p|7070|0|0|0",
              Rows(kDeviceColumns, "FROM Device WHERE DeviceID <> 90"));

    Exec(Setup(), "DELETE FROM Device WHERE DeviceID <> 90");
    Exec(Setup(), "DELETE FROM Camera");
    script.On(IDD_ADD_DEVICE, [&](CDialog& d) {
        Choose(d, IDC_DEV_VENDOR, "Axis");
        Choose(d, IDC_DEV_MODEL, "Q-2");
        d.SetDlgItemText(IDC_DEV_NAME, "Two cameras");
        Address(d, 10, 0, 0, 9);
        d.SetDlgItemText(IDC_DEV_USER, "root");
        d.SetDlgItemText(IDC_DEV_PASSWORD, "p");
        d.SetDlgItemText(IDC_DEV_CONFIRM, "p");
        // The constraint's name is looked for in the box, which ties the message to this refusal
        // and to no other check.
        boxes.Expect("one_camera", IDOK);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        // Asked while the dialog is still open. Two zeros mean that the device row and the first
        // camera, both accepted before the failure, were taken back with the second.
        EXPECT_EQ(Q("SELECT COUNT(*) FROM Device WHERE DeviceID <> 90") + " " + Q("SELECT COUNT(*) FROM Camera"), "0 0");
        // The refused save did not close the dialog, so it is cancelled here; DoModal would not
        // return otherwise.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    {
        CAddDeviceDlg dlg(owner);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "a refused save keeps the dialog open";
    }
    Exec(Setup(), "ALTER TABLE Camera DROP CONSTRAINT one_camera");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM Device"), "1");
    EXPECT_TRUE(boxes.Done());
    owner->DestroyWindow();
}

// The edit dialog keeps what it does not show: the video format of a vendor
// without a format list, the second port of a single-port vendor and ports
// 3 to 5. A recorder's edit updates its own row even when another device
// has the same address.
TEST_F(DeviceDialogs, EditKeepsWhatTheFormDoesNotShow) {
    ConnectProgram();
    zyv::MessageBoxScript boxes;
    zyvtest::ModalScript script;
    CFrameWnd* owner = new CFrameWnd;
    ASSERT_TRUE(owner->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    owner->ShowWindow(SW_SHOW);  // so a dialog a step leaves open is cancelled
    // Device 50 holds values its form has no field for: format 13, Port2 99 and ports 3, 4 and 5.
    // Devices 51 and 52 share address and ports and differ in name and password, so a change that
    // reached the wrong row would show.
    Exec(Setup(), "INSERT INTO Device (DeviceID, NVRID, Name, Description, DeviceModelID, DeviceFirmwareID, SerialNumber, "
                  "ConnectionType, Connection, Port, VideoFormat, UserName, Password, Port2, Port3, Port4, Port5) VALUES "
                  "(50, 1, 'Sony one', 'd', " + std::to_string(kSonyModel) + ", 108, 'AB', 'Static IP Address', "
                  "'10.0.0.5', 81, 13, 'admin', 'pw', 99, 3, 4, 5), "
                  "(51, 1, 'Recorder', '', " + std::to_string(kAxisRecorder) + ", 603, '', 'Static IP Address', "
                  "'10.0.0.6', 80, 0, 'admin', 'pw', 554, 0, 0, 0), "
                  "(52, 1, 'Same address', '', " + std::to_string(kAxisRecorder) + ", 603, '', 'Static IP Address', "
                  "'10.0.0.6', 80, 0, 'admin', 'other', 554, 0, 0, 0)");
    CDeviceCatalog catalog(theApp.m_data.Setup());
    // The second argument is the device being edited, whose own name does not count as used. "Sony
    // one" is free for device 50, "Recorder" is not.
    EXPECT_FALSE(catalog.IsDeviceNameUsed("Sony one", 50)) << catalog.LastError().GetString();
    EXPECT_TRUE(catalog.IsDeviceNameUsed("Recorder", 50));
    // Reads the row anew each time, so a second edit starts from what the first one saved. The
    // result comes back through a parameter because ASSERT_TRUE needs a function that returns
    // void.
    auto edit = [&](LONG id, std::function<void(CDialog&)> step, bool& notified) {
        DEVICE_ROW_INFO row{};
        ASSERT_TRUE(catalog.LoadDevice(id, row));
        script.On(IDD_ADD_DEVICE, std::move(step));
        CEditDeviceDlg dlg(owner);
        // The dialog needs its row before DoModal, which fills the form from it.
        dlg.SetDevice(nullptr, row, 1, 0, 0);
        dlg.DoModal();
        notified = dlg.m_bNotified;
    };
    const std::string sonyBefore = Rows(kDeviceColumns, "FROM Device WHERE DeviceID = 50");
    // Starts as true, so the check for false below passes only if the dialog's own value was
    // copied.
    bool notified = true;
    edit(50, [&](CDialog& d) {
        EXPECT_EQ(Sel(d, IDC_DEV_VENDOR), "Sony");
        EXPECT_EQ(Sel(d, IDC_DEV_MODEL), "M-8");
        EXPECT_EQ(Text(d, IDC_DEV_PORT), "81");
        EXPECT_EQ(Text(d, IDC_DEV_MAC), "AB");
        EXPECT_EQ(Sel(d, IDC_DEV_SENSOR), "None");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    }, notified);
    EXPECT_EQ(sonyBefore, Rows(kDeviceColumns, "FROM Device WHERE DeviceID = 50")) << "an OK without change keeps the row";
    EXPECT_FALSE(notified);
    // Two refusals and a save in a single opening, each refusal leaving the dialog open.
    edit(50, [&](CDialog& d) {
        boxes.Expect("already in use", IDOK);
        d.SetDlgItemText(IDC_DEV_NAME, "Recorder");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Focus(), IDC_DEV_NAME);
        boxes.Expect("Please enter a port number(0 ~ 32767).", IDOK);
        // The name is put back before the port is tried, or the name would be refused again and
        // the port check never reached.
        d.SetDlgItemText(IDC_DEV_NAME, "Sony one");
        // 40000 is above 32767 and gets the message with the range here, while the add dialog
        // answers 32768 with the short one.
        d.SetDlgItemText(IDC_DEV_PORT, "40000");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Focus(), IDC_DEV_PORT);
        d.SetDlgItemText(IDC_DEV_PORT, "82");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    }, notified);
    EXPECT_TRUE(notified) << "the port is the NVR's concern";
    // Compared with the inserted row only the port has moved, from 81 to 82. Format 13 and the
    // ports 99, 3, 4 and 5 are still there.
    EXPECT_EQ("1|Sony one|d|" + std::to_string(kSonyModel) + "|108|AB|Static IP Address|10.0.0.5|82|13|admin|pw|99|3|4|5",
              Rows(kDeviceColumns, "FROM Device WHERE DeviceID = 50"));

    // The recorder's connection and port cannot be edited; its own row
    // is written, never the other device at the same address.
    const std::string other = Rows(kDeviceColumns, "FROM Device WHERE DeviceID = 52");
    edit(51, [&](CDialog& d) {
        EXPECT_FALSE(Enabled(d, IDC_DEV_ADDRESS));
        EXPECT_FALSE(Enabled(d, IDC_DEV_PORT));
        EXPECT_EQ(Text(d, IDC_DEV_PORT), "80, 554");
        d.SetDlgItemText(IDC_DEV_PASSWORD, "changed");
        d.SetDlgItemText(IDC_DEV_CONFIRM, "changed");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    }, notified);
    EXPECT_EQ("changed", Q("SELECT Password FROM Device WHERE DeviceID = 51"));
    EXPECT_EQ(other, Rows(kDeviceColumns, "FROM Device WHERE DeviceID = 52"));
    EXPECT_TRUE(boxes.Done());
    owner->DestroyWindow();
}

// The quick add of a found Axis camera: the proposals (the factory password
// from the installation's settings), the name check, and the row written.
TEST_F(DeviceDialogs, QuickAddProposesTheVendorsValues) {
    ConnectProgram();
    HKEY key = nullptr;
    // Creates the key or opens it if it exists. The handle is closed before the dialogs run.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kQuorlanProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char secret[] = "site-secret";
    // The size includes the ending zero, as REG_SZ data needs: 11 characters and one more make 12
    // bytes. The 6 in the value's name is the vendor code given to the found device below.
    ASSERT_EQ(RegSetValueExA(key, "FactoryPassword6", 0, REG_SZ, reinterpret_cast<const BYTE*>(secret), sizeof secret),
              ERROR_SUCCESS);
    RegCloseKey(key);
    zyv::MessageBoxScript boxes;
    zyvtest::ModalScript script;
    CFrameWnd* owner = new CFrameWnd;
    ASSERT_TRUE(owner->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
    owner->ShowWindow(SW_SHOW);  // so a dialog a step leaves open is cancelled
    DISCOVERED_DEVICE_INFO found{};
    found.VendorCode = 6;
    std::snprintf(found.Address, sizeof found.Address, "10.0.0.30");
    std::snprintf(found.MAC, sizeof found.MAC, "00:40:8C:01:02:03");
    std::snprintf(found.Label, sizeof found.Label, "[Axis] Q-2");
    // Takes the place of the model's first port 80. The second still comes from the catalog, so
    // the form proposes "8081, 554".
    found.Port = 8081;
    // The same device is offered twice. The first round saves it, and the second finds its
    // proposed name taken by the row from the first.
    for (int round = 0; round < 2; ++round) {
        script.On(IDD_QUICK_ADD_DEVICE, [&](CDialog& d) {
            EXPECT_EQ(Text(d, IDC_DEV_NAME), "[Axis] Q-2");
            EXPECT_EQ(Text(d, IDC_DEV_PORT), "8081, 554");
            EXPECT_EQ(Text(d, IDC_DEV_USER), "root");
            EXPECT_EQ(Text(d, IDC_DEV_PASSWORD), "site-secret");
            EXPECT_EQ(Items(d, IDC_QUICK_VIDEO), "H.264,MJPEG");
            // In this dialog the control with the description's ID is the list of cameras, so it
            // is read as a combo box.
            EXPECT_EQ(Items(d, IDC_DEV_DESCRIPTION), "Camera 1,Camera 2");
            EXPECT_FALSE(Enabled(d, IDC_DEV_ADDRESS));
            if (round == 1) {
                boxes.Expect("already in use", IDOK);
                d.SendMessage(WM_COMMAND, IDOK, 0);
                EXPECT_EQ(Focus(), IDC_DEV_NAME);
                // The refused name leaves the dialog open, so this round ends with a cancel and
                // writes nothing.
                d.SendMessage(WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // MJPEG is the second entry and is stored as 8, where H.264 gave 13 in the manual add.
            Choose(d, IDC_QUICK_VIDEO, "MJPEG");
            Grab(d, "quick");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CNewAddDeviceDlg dlg(owner);
        dlg.SetDiscoveredDevice(nullptr, found, 3);
        EXPECT_EQ(dlg.DoModal(), round == 0 ? IDOK : IDCANCEL);
    }
    // The firmware was not chosen, and 5.1, the first in the list, is stored. The label is kept as
    // the name with its brackets. The found MAC is not written: SerialNumber is empty.
    EXPECT_EQ("1|[Axis] Q-2||" + std::to_string(kAxisQ2) + "|" + std::to_string(kAxisFirmware51) +
                  "||Static IP Address|10.0.0.30|8081|8|root|site-secret|554|0|0|0",
              Rows(kDeviceColumns, "FROM Device"));
    // Two cameras for the one device saved; the cancelled second round has added none.
    EXPECT_EQ("2", Q("SELECT COUNT(*) FROM Camera"));
    EXPECT_TRUE(boxes.Done());
    owner->DestroyWindow();
}

}  // namespace

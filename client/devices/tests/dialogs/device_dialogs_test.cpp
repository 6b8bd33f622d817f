// The add and edit device dialogs with the model catalogue of loaded
// plug-ins, the port popups and the properties dialog: the decisions as
// tables, the dialogs driven with their boxes scripted on a fresh setup
// database, rows checked by column.
#include "../../../shell/tests/core/core_fixture.h"
#include "odbc/engines.h"
#include "dialog_driver.h"

#include <devices/DeviceForm.h>
#include <devices/DeviceStore.h>
#include <devices/DialogAddDevice.h>
#include <devices/DialogDVRProperty.h>
#include <devices/DialogDeviceManager.h>
#include <devices/DialogDeviceListFile.h>
#include <mfc/filedlg.h>
#include <zyvtest/ModalScript.h>
#include <fstream>
#include <devices/ModelCatalogue.h>

#include <clientdb/credentials.h>
#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <shell/Helpers.h>
#include <win/roots.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvtest/Pump.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// ---- decisions ------------------------------------------------------------------------------

TEST(ModelCatalogue, ComposedIdsAndProtocolClasses) {
    auto spec = [](int id, int type, int vendor, int oem) {
        devices::ModelSpecFields f;
        f.modelID = id;
        f.modelType = type;
        f.vendorID = vendor;
        f.oemID = oem;
        return f;
    };
    // The expected ids can be built by hand. For 0x10016 of type 1, the low ten bits are 0x16 and
    // the type goes to bit 11, giving 0x816; variant 2 adds 0x400 and 2 << 7, giving 0xD16. For
    // 0x501 the set bit 10 leaves just 0x01 as the model number, and vendor 5 << 15 is 0x28000,
    // giving 0x28001. Variant 1 adds 0x400 and 0x80, giving 0x28481.
    struct Case {
        devices::ModelSpecFields spec;
        int variant, id;
    } cases[] = {
        {spec(0x10016, 1, 0, 0), devices::kNoVariant, 0x816},  // model number from bits 0-9
        {spec(0x10016, 1, 0, 0), 2, 0xD16},                    // variant 2: bit 10 and bits 7-9
        {spec(0x501, 0, 5, 0), devices::kNoVariant, 0x28001},  // bit 10 set: bits 0-6 only
        {spec(0x501, 0, 5, 0), 1, 0x28481},
        {spec(0x7E01, 0, 0x7E, 0), devices::kNoVariant, 0x3F0001},  // vendor 0x7E in bits 15-23
        {spec(0x3FF, 0xF, 0x1FF, 1), 7, 0x01FFFFFF},                // every field at its widest, the OEM in bit 24
        {spec(0x404, 0, 0, 0), 0, 0x404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devices::ComposeModelId(c.spec, c.variant), c.id) << std::hex << c.spec.modelID << " " << c.variant;
    // With type 1, an id without bit 10 is class 1, and variants 0, 1 and 2 in bits 7-9 are
    // classes 2, 3 and 4. Variant 3 (0xD96) has no class. 0x10016 gives 0 despite its type,
    // because bits 15-23 of it hold 2 and not vendor 0.
    struct Class {
        int type, id, cls;
    } classes[] = {{1, 0x816, 1}, {1, 0xC16, 2}, {1, 0xC96, 3},  {1, 0xD16, 4},
                   {1, 0xD96, 0}, {0, 0x816, 0}, {1, 0x10016, 0}};
    for (const Class& c : classes) EXPECT_EQ(devices::ProtocolClassOf(c.type, c.id), c.cls) << std::hex << c.id;
    // The way back from class to variant: class 4 is variant 2, while classes 0 and 1 have no
    // variant to put into an id.
    EXPECT_EQ(devices::VariantOfClass(1), devices::kNoVariant);
    EXPECT_EQ(devices::VariantOfClass(0), devices::kNoVariant);
    EXPECT_EQ(devices::VariantOfClass(4), 2);

    // Lists: a vendor left out, an OEM name over the vendor's, variants once.
    std::vector<devices::ModelSpecFields> specs(5);
    specs[0] = spec(0x816, 1, 0, 0);
    specs[0].modelName = "Box";
    specs[0].vendorName = "Zyv";
    specs[1] = specs[0];
    specs[1].modelID = 0xD16;  // the same model in another protocol variant
    specs[2] = spec(0x1000, 1, 6, 0);
    specs[2].modelName = "Hidden";
    specs[2].vendorName = "Six";
    specs[3] = spec(0x28001, 0, 5, 0);
    specs[3].modelName = "Dome";
    specs[3].vendorName = "Maker";
    specs[3].oemName = "Брэнд";
    specs[4] = spec(0x830, 1, 0, 0);
    specs[4].modelName = "Rack";
    specs[4].vendorName = "Zyv";
    const auto list = devices::BuildModelList(specs);
    // Five specs go in and four entries come out, since the entry of vendor 6 is dropped. The rest
    // keep their order, which puts Dome at index 2, labelled with its OEM name instead of "Maker".
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[2].Label, "[Брэнд] Dome");
    EXPECT_EQ(devices::ManufacturersOf(list), (std::vector<std::string>{"Zyv", "Брэнд"}));
    // Zyv has three entries: Box under 0x816, Box under 0xD16 and Rack. Merging the variants
    // leaves two names, and without merging all three stay.
    EXPECT_EQ(devices::ModelsOf(list, "Zyv", true).size(), 2u) << "the variants of Box listed once";
    EXPECT_EQ(devices::ModelsOf(list, "Zyv", false).size(), 3u);
    std::string label;
    EXPECT_TRUE(devices::FindModelLabel(list, "Rack", label));
    EXPECT_EQ(label, "[Zyv] Rack");
    // The look-up works on the built list, so a model dropped while building it cannot be found,
    // although its spec was loaded.
    EXPECT_FALSE(devices::FindModelLabel(list, "Hidden", label));
}

TEST(DeviceForm, PortsAddressesAndTypes) {
    // A port text must consist of digits alone and lie within 0 to 65535. Leading zeros are
    // accepted, while a blank, a sign, a letter or an empty text refuses the whole input.
    struct Port {
        const char* text;
        bool ok;
        int port;
    } ports[] = {{"0", true, 0},       {"65535", true, 65535}, {"0080", true, 80}, {"65536", false, 0},
                 {"12ab", false, 0},   {"-5", false, 0},       {"", false, 0},     {" 80", false, 0},
                 {"999999", false, 0}, {"8080", true, 8080}};
    for (const Port& p : ports) {
        // The start value is no valid port, so a parser that reports success without writing its
        // result would fail the comparison below. After a refusal the output is not looked at.
        int got = -1;
        EXPECT_EQ(devices::ParsePortText(p.text, got), p.ok) << p.text;
        if (p.ok) {
            EXPECT_EQ(got, p.port) << p.text;
        }
    }
    // The source code decides where the ports come from. Source 3 takes the port from the address,
    // or 80 without one, and adds 554; source 5 takes just the one from the address. Source 2 uses
    // the reported port, source 10 answers 80 whatever was reported, and the sources 1 and 12 give
    // no port. A null text marks the row that is checked by its low 16 bits.
    struct Found {
        int source, port;
        const char* address;
        int want, want2;
        const char* text;
    } found[] = {{3, 0, "192.168.0.10:8080", 8080, 554, "8080, 554"},
                 {3, 0, "192.168.0.10", 80, 554, "80, 554"},
                 {5, 0, "10.0.0.2:81", 81, 0, "81"},
                 {2, 0x19000 | 9000, "10.0.0.3", 9000 | 0x9000, 0, nullptr},
                 {10, 7, "10.0.0.4", 80, 0, "80"},
                 {12, 7, "10.0.0.4", 0, 0, ""},
                 {1, 7, "10.0.0.4", 0, 0, ""}};
    for (const Found& f : found) {
        const devices::DiscoveryPorts p = devices::PortsForDiscovery(f.source, f.port, f.address);
        EXPECT_EQ(p.port2, f.want2) << f.source;
        if (f.text) {
            EXPECT_EQ(p.port, f.want) << f.source;
            EXPECT_EQ(p.text, f.text) << f.source;
        } else {
            // 9000 is 0x2328, so 0x19000 | 9000 is 0x1B328 and its low 16 bits are 0xB328, or
            // 45864. Kept in a signed 16-bit value it would turn negative.
            EXPECT_EQ(p.port, (0x19000 | 9000) & 0xFFFF) << "the low 16 bits, unsigned";
        }
    }
    int fields[4], port = 0;
    devices::SplitDiscoveryAddress("192.168.0.10:8080", fields, port);
    EXPECT_EQ(fields[0], 192);
    EXPECT_EQ(fields[3], 10);
    EXPECT_EQ(port, 8080);
    // A short address still gives defined fields: the last one, which the text lacks, is 0. The
    // port becomes -1 when there is no colon, which tells "no port given" from port 0.
    devices::SplitDiscoveryAddress("10.1", fields, port);
    EXPECT_EQ(fields[1], 1);
    EXPECT_EQ(fields[3], 0);
    EXPECT_EQ(port, -1);
    // The domain-name type carries a trailing blank in its normal form. Text without the blank
    // gets it, text that has it is not given a second one, and the other type passes unchanged.
    EXPECT_EQ(devices::NormalizeConnectionType("Доменное имя"), "Доменное имя ");
    EXPECT_EQ(devices::NormalizeConnectionType("Доменное имя "), "Доменное имя ");
    EXPECT_EQ(devices::NormalizeConnectionType("Статический IP-адрес"), "Статический IP-адрес");
    EXPECT_EQ(devices::ConnectionTypesFor(3).size(), 3u);
    EXPECT_EQ(devices::ConnectionTypesFor(0).size(), 2u);
    // The DDNS type hides the MAC field for vendor 3 but not for vendor 2, so the type text alone
    // does not decide the layout. The last argument tells the dialogs apart: false is the add
    // dialog's case.
    const devices::ConnectionShape ddns = devices::ShapeFor("Динамический IP-адрес - DDNS", 3, false);
    EXPECT_TRUE(ddns.hideMac);
    EXPECT_EQ(ddns.portLabel, 662u);
    EXPECT_FALSE(devices::ShapeFor("Динамический IP-адрес - DDNS", 2, false).hideMac);
    EXPECT_FALSE(devices::ShapeFor("PSTN / ISDN", 2, false).showText) << "the add dialog leaves them";
    EXPECT_TRUE(devices::ShapeFor("PSTN / ISDN", 2, true).showText);
    // Types are recognised by their Russian text, so an English name is reported as not known.
    EXPECT_FALSE(devices::ShapeFor("Static IP Address", 2, false).known);
    std::string m, model;
    // The manufacturer ends at the first closing bracket, so a further bracket stays part of the
    // model name. A label that does not start with a bracketed name is refused.
    EXPECT_TRUE(devices::SplitModelLabel("[KT&C] Cam] X", m, model));
    EXPECT_EQ(m, "KT&C");
    EXPECT_EQ(model, "Cam] X");
    EXPECT_FALSE(devices::SplitModelLabel("NVR-16", m, model));
}

TEST(DeviceProperties, TextsByConnectionTypeAndVendor) {
    tagDeviceInfo d;
    // The record is made of fixed character arrays and numbers. Zeroing it first makes the texts
    // not set below empty and the unused numbers 0.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.ModelName, "[KT&C] Dome");
    std::strcpy(d.SerialNumber, "00:11");
    std::strcpy(d.Password, "пар");
    d.Port = 80;
    d.Port2 = 554;
    d.Port3 = 9000;
    d.Port4 = 9001;
    // The expected label ids and texts depend on type and vendor together. For DDNS with vendor 3
    // the serial number moves from the MAC text to the port text, under port label 662. The static
    // type lists one port for vendor 2 but all four for vendor 5, and vendor 7 shows two with the
    // MAC type. An unknown type has connection and MAC label 0 and still shows its port.
    struct Case {
        const char* type;
        int vendor;
        unsigned connection, mac, portLabel;
        const char *macText, *port;
    } cases[] = {
        {"Статический IP-адрес", 2, 406, 555, 661, "00:11", "80"},
        {"Динамический IP-адрес - DDNS", 3, 660, 0, 662, "", "00:11"},
        {"Доменное имя ", 5, 407, 692, 661, "00:11", "80"},
        {"Доменное имя", 5, 407, 692, 661, "00:11", "80"},  // stored without its blank by an import
        {"Статический IP-адрес", 5, 406, 555, 661, "00:11", "80, 554, 9000, 9001"},
        {"Динамический IP-адрес - МАС", 7, 407, 0, 661, "00:11", "80, 554"},
        {"Динамический IP-адрес - МАС", 0, 407, 555, 661, "00:11", "80"},
        {"PSTN / ISDN", 2, 408, 0, 661, "00:11", "80"},
        {"Другое", 2, 0, 0, 661, "00:11", "80"},
    };
    for (const Case& c : cases) {
        std::strcpy(d.ConnectionType, c.type);
        const devices::PropertyTexts t = devices::PropertyTextsFor(d, c.vendor);
        EXPECT_EQ(t.connectionLabel, c.connection) << c.type << " " << c.vendor;
        EXPECT_EQ(t.macLabel, c.mac) << c.type << " " << c.vendor;
        EXPECT_EQ(t.portLabel, c.portLabel) << c.type;
        EXPECT_EQ(t.mac, c.macText) << c.type;
        EXPECT_EQ(t.port, c.port) << c.type << " " << c.vendor;
        // A Windows static control takes a single ampersand as the mark of an access key, so it is
        // doubled to be displayed as one.
        EXPECT_EQ(t.manufacturer, "KT&&C");
        // The password has three letters, which take six bytes in UTF-8; a mask made from the byte
        // length would be six stars long.
        EXPECT_EQ(t.password, "***") << "one star per character";
    }
}

// ---- the dialogs on a fresh installation with plug-ins loaded -------------------------------

constexpr int kNvr = 0x00010016;  // the NVR plug-in's recorder

// Makes the modal result of a dialog readable for a test that opened it with Create. The tests
// read -1 as "still open" and IDOK as "closed by OK". The member is reached through this-> because
// Base is a template parameter.
template <class Base>
struct Opened : Base {
    INT_PTR Result() const { return this->m_nModalResult; }
};

// On the SQLite setup database of a fresh installation, and on a scratch
// schema of the PostgreSQL server when one is given.
class DeviceDialogs : public coretest::CoreTest, public testing::WithParamInterface<zyvtest::TestEngine> {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would run on a half-made installation.
        if (HasFatalFailure()) return;
        if (GetParam() == zyvtest::TestEngine::PostgreSQL) {
            if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
            pg_ = std::make_unique<zyvtest::ScratchDatabase>(GetParam());
            std::string err;
            ASSERT_TRUE(clientdb::EnsureDatabases(pg_->Connect(), pg_->Connect(), err)) << err;
            // The connection already open belongs to the installation's own database. It is closed
            // and opened again on the scratch database, and the global connect string is changed
            // with it, so that code connecting by that string reaches the same data.
            Db().Close();
            _strSetupDBConnect = pg_->Connect().c_str();
            ASSERT_TRUE(Db().OpenEx(_strSetupDBConnect));
        }
        // The captions of the four note fields are program-wide state, set before any dialog is
        // created. The dialog tests expect them back with a colon, as "Подпись 1:".
        for (int i = 0; i < 4; ++i) std::snprintf(_CustomCaptions[i].CustomCaption, 256, "Подпись %d", i + 1);
        const std::string bin = std::getenv("ZYV_BIN_DIR") ? std::getenv("ZYV_BIN_DIR") : "";
        const std::string folder = zyv::InstallRoot() + "/plugins";
        fs::create_directories(folder);
        // A symbolic link can be created without its target existing, so a wrong or unset
        // ZYV_BIN_DIR does not show here. The count of loaded plug-ins below is what reveals it.
        for (const char* m :
             {"plugins/Ulvastre.so", "plugins/Ilbrenta.so", "plugins/Nethrimo.so", "sim-plugins/ZyvTestDP.so"})
            fs::create_symlink(bin + "/" + m, folder + "/" + fs::path(m).filename().string());
        dpm_ = CSingleTone<CZyvDPM>::Create();
        dpm_->SetReconnectOption(0);
        ASSERT_EQ(dpm_->LoadAllDP(), 4);
        // Every loaded model has Model and Firmware rows under its plug-in's
        // id and its composed id; one of them carries the label, the one
        // whose vendor code sends the look-up to the other (so the engines'
        // row orders do not matter).
        // A plug-in that serves a model under its composed id too has its
        // rows once.
        std::set<int> added;
        // Writes the Model and Firmware rows that the dialogs look up by label and by id. For the
        // NVR the plug-in's id is 0x10016 and the composed one 0x816.
        for (const devices::ModelSpecFields& m : devices::LoadedModelSpecs()) {
            const std::string label = devices::ModelLabel(devices::ModelManufacturer(m), m.modelName);
            const int channels = m.modelName == "NVR" ? 16 : 1;
            const int composed = devices::ComposeModelId(m, devices::kNoVariant);
            // Picks the id whose row gets the plain label. The composed NVR id 0x816 has vendor
            // code 0, so the label goes to 0x10016 and 0x816 gets "[Zyv] NVR #". The network
            // camera composes to 0x28001 with vendor code 5, so there the composed id carries the
            // label.
            const int labelled = GetModelVendorCode(composed) != 0 ? composed : m.modelID;
            const int other = labelled == composed ? m.modelID : composed;
            // The insertion into the set doubles as the test for a first sight of the id, so a
            // model that two specs lead to does not get a second row under the same key.
            if (added.insert(labelled).second) {
                AddModel(labelled, label.c_str(), channels);
                AddFirmware(labelled);
            }
            // Both ids are equal when a spec is already in composed form, as 0x816 is; then one
            // row is enough.
            if (other != labelled && added.insert(other).second) {
                AddModel(other, (label + " #").c_str(), channels);
                AddFirmware(other);
            }
        }
        Db().ExecuteSQL(
            "INSERT INTO [Site] ([UserID], [Name], [Description], [TreeStatusSiteTitle], [TreeStatusDeviceTitle], "
            "[TreeStatusScreenLayoutTitle]) VALUES (1, 'Главный', '', 1, 1, 1)");
        // The key of the site is assigned by the database, so it is read back instead of being
        // assumed.
        CRSSite site(&Db());
        ASSERT_TRUE(site.Open());
        ASSERT_FALSE(site.IsEOF());
        site_ = site.m_SiteID;
        // The manager is created last, when the plug-ins, the Model rows and the site are all
        // there for it to read.
        ASSERT_TRUE(manager_.CreateManager(nullptr));
    }
    // The order matters: the windows go first, since they use the plug-ins and the database, then
    // the plug-in manager, then the events still queued. The scratch database is released after
    // the base class has finished, because the setup connection may point to it.
    void TearDown() override {
        if (add_) add_->DestroyWindow();
        if (edit_) edit_->DestroyWindow();
        if (manager_.m_hWnd) manager_.DestroyWindow();
        CSingleTone<CZyvDPM>::Destroy();
        zyv::PumpUiEvents();
        CoreTest::TearDown();
        pg_.reset();
    }
    void AddFirmware(int model) {
        CRSFirmware rs(&Db());
        // The recordset is opened just to append a row. The filter on key 0 avoids fetching the
        // existing firmware rows, as none is expected to have that key.
        rs.m_strFilter = "[FirmwareID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_ModelID = model;
        rs.m_FirmwareName = "1.0";
        ASSERT_TRUE(rs.Update());
    }
    // One column of the Device row of the name, as text; "<none>" without a row.
    std::string DeviceColumn(const char* column, const char* name) {
        CRSDevice rs(&Db());
        rs.m_strFilter = "[Name] = ?";
        // The name is bound as a parameter, so it needs no quoting. If several rows share a name,
        // the first one fetched is the one read.
        rs.AddFilterParam(CString(name));
        if (!rs.Open() || rs.IsEOF()) return "<none>";
        const std::string c = column;
        if (c == "DeviceID") return std::to_string(rs.m_DeviceID);
        if (c == "Name") return rs.m_Name.GetString();
        if (c == "Connection") return rs.m_Connection.GetString();
        if (c == "ConnectionType") return rs.m_ConnectionType.GetString();
        if (c == "Port") return std::to_string(rs.m_Port);
        if (c == "ModelID") return std::to_string(rs.m_ModelID);
        if (c == "Notes1") return rs.m_Notes1.GetString();
        if (c == "Password") return rs.m_Password.GetString();
        if (c == "UserName") return rs.m_UserName.GetString();
        // A column name missing from the list above is an error in the test itself. It is recorded
        // as a failure, and the empty text just lets the function return.
        ADD_FAILURE() << column;
        return "";
    }
    int FirmwareOf(int model) {
        CRSFirmware rs(&Db());
        rs.m_strFilter.Format("[ModelID] = %d", model);
        // Gives the key of the first firmware row of the model, or -1 if there is none or the
        // query fails.
        return rs.Open() && !rs.IsEOF() ? rs.m_FirmwareID : -1;
    }
    // A device of the model with a password and one camera, stored under the user's site.
    tagDeviceInfo StoreListedDevice(const char* name, int model) {
        tagDeviceInfo d;
        std::memset(&d, 0, sizeof d);
        std::strcpy(d.Name, name);
        std::strcpy(d.ConnectionType, "Статический IP-адрес");
        std::strcpy(d.Connection, "10.0.0.5");
        std::strcpy(d.Password, "секрет");
        d.ModelID = model;
        d.FirmwareID = FirmwareOf(d.ModelID);
        // The insert writes the new key into the record, so the returned copy identifies its row.
        // A fatal assertion is not possible in a function that returns a value; tests that depend
        // on the rows check HasFailure() after calling this.
        EXPECT_EQ(devices::InsertDevice(Db(), d, 1, site_, "Камера", true), devices::StoreResult::Stored);
        return d;
    }
    void Type(CDialog& dlg, UINT id, const char* text) { dlg.GetDlgItem(id)->SetWindowText(text); }
    void Ip(CDialog& dlg, BYTE a, BYTE b, BYTE c, BYTE d) {
        static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->SetAddress(a, b, c, d);
    }
    static void Choose(CDialog& dlg, UINT combo, const char* text) { devicetest::Choose(dlg, combo, text); }
    static CString Shown(CDialog& dlg, UINT id) { return devicetest::Shown(dlg, id); }
    // Opens the add dialog without a modal loop, so the test can send it commands and look at it
    // between them. A previous dialog held in add_ is released by the assignment. With a
    // discovered device, the owner flag and the data are handed over first, because the dialog is
    // initialised inside Create.
    Opened<CDialogAddDevice>& OpenAdd(const tagDiscoveredDevice* found = nullptr) {
        add_ = std::make_unique<Opened<CDialogAddDevice>>();
        add_->SetOwner(&manager_, found ? TRUE : FALSE);
        if (found) add_->SetDiscoveredDevice(*found);
        EXPECT_TRUE(add_->Create(IDD_ADD_DEVICE));
        // Visibility and focus are checked by the tests, and both need a dialog that is really
        // shown.
        add_->ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        return *add_;
    }
    // The NVR chosen and every field filled as a valid device.
    void FillValid(CDialog& dlg, const char* name) {
        // The manufacturer comes first because the model list depends on it. Both come before the
        // typed fields because a model change empties the address, port, user and passwords.
        Choose(dlg, IDC_AD_MANUFACTURER, "Zyv");
        Choose(dlg, IDC_AD_MODEL, "NVR");
        Type(dlg, IDC_AD_NAME, name);
        Ip(dlg, 10, 0, 0, 7);
        Type(dlg, IDC_AD_PORT, "9000");
        Type(dlg, IDC_AD_USER, "admin");
        Type(dlg, IDC_AD_PASSWORD, "тайна");
        Type(dlg, IDC_AD_CONFIRM, "тайна");
        // Control 1124 is the first note field; its text ends up in column Notes1.
        Type(dlg, 1124, "заметка");
    }

    // Stays null in the SQLite runs. It is held by the fixture so that the scratch database
    // outlives the dialogs and the connection to it.
    std::unique_ptr<zyvtest::ScratchDatabase> pg_;
    // Points to the singleton and does not own it; TearDown destroys the plug-in manager through
    // CSingleTone.
    CZyvDPM* dpm_ = nullptr;
    CDialogDeviceManager manager_;
    std::unique_ptr<Opened<CDialogAddDevice>> add_;
    std::unique_ptr<Opened<CDialogEditDevice>> edit_;
    int site_ = -1;
};

TEST_P(DeviceDialogs, TheCatalogueReadsTheLoadedPlugins) {
    const auto list = devices::BuildModelList(devices::LoadedModelSpecs());
    const auto makers = devices::ManufacturersOf(list);
    // The manufacturer list is made from the specs of all loaded plug-ins, so a name shared by two
    // of them must be merged.
    for (const char* m : {"Zyv", "Panasonic", "Test"})
        EXPECT_EQ(std::count(makers.begin(), makers.end(), m), 1) << m << ": two plug-ins, one entry";
    struct Case {
        const char* model;
        int variant, id;
    } cases[] = {{"NVR", devices::kNoVariant, 0x816},
                 {"NVR", 2, 0xD16},
                 {"Network Camera", devices::kNoVariant, 0x28001},
                 {"Video Server", 0, 0x404},
                 {"Test camera", devices::kNoVariant, 0x3F0001},
                 {"Absent", devices::kNoVariant, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(devices::ComposeLoadedModelId(c.model, c.variant), c.id) << c.model << " " << c.variant;
    // The port count is asked for by the plug-in's own id. The second argument is the answer for a
    // model that no plug-in knows, as the next line shows with 7.
    EXPECT_EQ(devices::LoadedPortCount(0x501, 0), 2) << "Panasonic's two ports";
    EXPECT_EQ(devices::LoadedPortCount(0x999, 7), 7) << "no plug-in: the count kept";
    // 0x10016 has the value 2 in bits 15-23, so the recorder has no protocol class under the
    // plug-in's own id. Under the composed id 0x816 those bits are 0 and it counts as direct.
    EXPECT_EQ(devices::LoadedProtocolClass(kNvr), 0) << "a vendor code that is not 0";
    // The id composed for the NVR plug-in's recorder, which a device the
    // manager registers (and the demo recorder) is stored with, is served by
    // that plug-in.
    const int composed = devices::ComposeLoadedModelId("NVR", devices::kNoVariant);
    ASSERT_GE(dpm_->FindFromModelID(composed), 0);
    EXPECT_EQ(dpm_->LoadDP(composed), dpm_->LoadDP(kNvr));
    EXPECT_EQ(devices::LoadedProtocolClass(composed), devices::kProtocolDirect);
    // Both outputs start with values other than the expected result, so the check on variant
    // proves that the call wrote it.
    int cls = -1, variant = 0;
    EXPECT_TRUE(devices::LoadedStoredProtocol(0x7E01, cls, variant));
    EXPECT_EQ(variant, -2) << "model type 0";
    // Two Model rows of one label: the brand-1 row wins although it comes second.
    AddModel(0x02000816, "[Zyv] Dual", 1);
    // The brand stands above bit 23 here: 0x01000816 is brand 1 and 0x02000816 brand 2. Going by
    // the last row or the highest key would give the brand 2 row, so this shows that the brand
    // decides.
    AddModel(0x01000816, "[Zyv] Dual", 1);
    EXPECT_EQ(devices::FindModelIdByLabel(Db(), "[Zyv] Dual"), 0x01000816);
    AddModel(0x02000817, "[O'Neil] Cam", 1);
    // This label has just a brand 2 row, which shows that brand 1 is a preference and not a
    // condition.
    EXPECT_EQ(devices::FindModelIdByLabel(Db(), "[O'Neil] Cam"), 0x02000817) << "a quote in the label";
    EXPECT_EQ(devices::FindModelIdByLabel(Db(), "[Zyv] None"), -1);
}

TEST_P(DeviceDialogs, AddChecksEveryFieldInOrderThenWritesTheDeviceWhole) {
    // Gives the table below a name that is already taken.
    AddDevice("Склад", kNvr);
    auto& dlg = OpenAdd();
    EXPECT_STREQ(Shown(dlg, IDC_AD_SITE), "Главный");
    EXPECT_STREQ(Shown(dlg, 1123), "Подпись 1:");
    EXPECT_FALSE(dlg.GetDlgItem(1104)->IsWindowVisible()) << "the further fields start collapsed";
    FillValid(dlg, "Вход");
    // The number comes from the Model row that SetUp wrote for the NVR, not from anything typed.
    EXPECT_STREQ(Shown(dlg, IDC_AD_CAMERAS), "16");
    EXPECT_STREQ(Shown(dlg, IDC_AD_FIRMWARE), "");
    EXPECT_EQ(dlg.PortCount(), 1);
    // With the variable set, the run also opens the further fields and saves a picture of the
    // dialog there. The check of the section header is made in such a run alone.
    if (const char* keep = std::getenv("ZYV_ADD_DEVICE_PNG")) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AD_SECTION, STN_CLICKED),
                        static_cast<LPARAM>(HwndToValue(dlg.GetDlgItem(IDC_AD_SECTION)->m_hWnd)));
        EXPECT_TRUE(dlg.GetDlgItem(1104)->IsWindowVisible()) << "the section header opens the further fields";
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
    }
    // Each row spoils one field of a valid form and names the warning, the field that gets the
    // focus and the text left in the spoiled field. Most texts stay for correction, but a
    // confirmation that does not match is emptied.
    struct Step {
        UINT field;
        const char* typed;
        const char* box;
        UINT focus;
        const char* left;  // the field's text after the warning
    } steps[] = {
        {IDC_AD_NAME, "", "Введите имя устройства.", IDC_AD_NAME, ""},
        {IDC_AD_NAME, "Склад", "Данное имя устройства уже используется.", IDC_AD_NAME, "Склад"},
        {IDC_AD_PORT, "", "Введите номер порта.", IDC_AD_PORT, ""},
        {IDC_AD_PORT, "12ab", "Введите номер порта(0 ~ 65535).", IDC_AD_PORT, "12ab"},
        {IDC_AD_PORT, "65536", "Введите номер порта(0 ~ 65535).", IDC_AD_PORT, "65536"},
        {IDC_AD_USER, "", "Введите имя пользователя устройства.", IDC_AD_USER, ""},
        {IDC_AD_PASSWORD, "", "Введите пароль устройства.", IDC_AD_PASSWORD, ""},
        {IDC_AD_CONFIRM, "другой", "Пароль устройства неправильный.", IDC_AD_CONFIRM, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box);
        // The form is made valid again for each step, so a leftover from the step before cannot
        // trigger an earlier check and hide the one being tested.
        FillValid(dlg, "Вход");
        Type(dlg, s.field, s.typed);
        // With the password alone emptied, the confirmation would not match either. Emptying both
        // leaves the missing password as the single thing wrong.
        if (s.field == IDC_AD_PASSWORD) Type(dlg, IDC_AD_CONFIRM, "");
        zyv::MessageBoxScript boxes;
        boxes.Expect(s.box, IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
        // Exactly one box also shows that checking stops at the first problem instead of listing
        // them all.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Weskomar CMS");
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(s.focus)->m_hWnd);
        EXPECT_STREQ(Shown(dlg, s.field), s.left);
        EXPECT_EQ(dlg.Result(), -1) << "the dialog stays";
    }
    // A blank address field: the IP control emptied and focused.
    FillValid(dlg, "Вход");
    static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->ClearAddress();
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Введите IP-адрес.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
    }
    // The domain-name type wants its text.
    FillValid(dlg, "Вход");
    // The trailing blank belongs to the name of this type, as in NormalizeConnectionType.
    Choose(dlg, IDC_AD_CONNECTION_TYPE, "Доменное имя ");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_AD_ADDRESS)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_AD_IP)->IsWindowVisible());
    EXPECT_STREQ(Shown(dlg, IDC_AD_ADDRESS_LABEL), "Доменное имя :");
    // The port is typed again after the change of type, so that the missing domain name is what
    // the dialog has left to complain about.
    Type(dlg, IDC_AD_PORT, "9000");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Введите доменное имя.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(IDC_AD_ADDRESS)->m_hWnd);
    }
    EXPECT_EQ(DeviceColumn("Name", "Вход"), "<none>") << "no warning wrote anything";
    // All valid: Device, 16 cameras, 16 site entries, the manager's list.
    FillValid(dlg, "Вход");
    // The dialog still has the domain-name type from the step before. The static type is chosen
    // first and the address and port typed after it, so the result does not depend on what a
    // change of type does to those fields.
    Choose(dlg, IDC_AD_CONNECTION_TYPE, "Статический IP-адрес");
    Ip(dlg, 10, 0, 0, 7);
    Type(dlg, IDC_AD_PORT, "9000");
    const size_t before = manager_.Devices().size();
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(dlg.Result(), IDOK);
    const int id = std::atoi(DeviceColumn("DeviceID", "Вход").c_str());
    ASSERT_GT(id, 0);
    EXPECT_EQ(DeviceColumn("Connection", "Вход"), "10.0.0.7");
    EXPECT_EQ(DeviceColumn("Port", "Вход"), "9000");
    // The dialog stores the id of the row labelled "[Zyv] NVR", which is the plug-in's 0x10016 in
    // this setup and not the composed 0x816.
    EXPECT_EQ(DeviceColumn("ModelID", "Вход"), std::to_string(kNvr));
    EXPECT_EQ(DeviceColumn("ConnectionType", "Вход"), "Статический IP-адрес");
    EXPECT_EQ(DeviceColumn("Notes1", "Вход"), "заметка");
    const std::string stored = DeviceColumn("Password", "Вход");
    EXPECT_NE(stored, "тайна") << "sealed at rest";
    EXPECT_EQ(clientdb::OpenCredential(stored), "тайна");
    CString filter;
    filter.Format("[DeviceID] = %d", id);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 16);
    // Cameras are numbered from 1, and the number is part of the name, so the last of 16 is
    // "Камера 16".
    filter.Format("[DeviceID] = %d AND [CameraNumber] = 16 AND [Name] = 'Камера 16'", id);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 1);
    // The site gets one entry per camera and not one per device, hence 16 rows that share the
    // device name.
    filter.Format("[DeviceID] = %d AND [SiteID] = %d AND [TreeStatusDevice] = 1 AND [DeviceName] = 'Вход'", id, site_);
    EXPECT_EQ(CountRows<CRSSubSiteDevice>(filter), 16);
    ASSERT_EQ(manager_.Devices().size(), before + 1);
    // The dialog adds the device to its owner's list itself, with the new key, so the manager has
    // it without reading the database again.
    EXPECT_EQ(manager_.Devices().back().DeviceID, id) << "the key the insert wrote";
    EXPECT_STREQ(manager_.Devices().back().ModelName, "[Zyv] NVR");
    EXPECT_EQ(manager_.Devices().back().NumberOfChannels, 16);
}

TEST_P(DeviceDialogs, AFailedWriteKeepsTheDialogAndLeavesNoHalfDevice) {
    auto& dlg = OpenAdd();
    FillValid(dlg, "Половина");
    // The site entries cannot be written: nothing of the device may stay.
    Db().ExecuteSQL("DROP TABLE [SubSiteDevice]");
    {
        // With the site entry table gone, storing the device cannot be completed. The checks after
        // the box show that the Device and Camera rows do not remain either.
        zyv::MessageBoxScript boxes;
        boxes.Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_EQ(dlg.Result(), -1);
    EXPECT_STREQ(Shown(dlg, IDC_AD_NAME), "Половина");
    EXPECT_EQ(DeviceColumn("Name", "Половина"), "<none>");
    // Counting without a filter is enough, since nothing else in this test has stored a camera.
    EXPECT_EQ(CountRows<CRSCamera>(""), 0);
    // The database gone: string 285, nothing written, the dialog stays.
    Db().ExecuteSQL("DELETE FROM [Camera]");
    {
        auto& lost = OpenAdd();
        // The form is filled while the database can still be read; the connection is taken away
        // afterwards, so the failure falls into the write.
        FillValid(lost, "Недоступно");
        const CString connect = _strSetupDBConnect;
        Db().Close();
        // Closing alone would not be enough, because the connection could be opened again from
        // this string. The real string is kept in connect and put back before the row is looked
        // for.
        _strSetupDBConnect = "DRIVER=none;DBQ=/nonexistent/none.mdb;";
        zyv::MessageBoxScript boxes;
        boxes.Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
        lost.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(lost.Result(), -1);
        _strSetupDBConnect = connect;
        ASSERT_TRUE(Db().OpenEx(_strSetupDBConnect));
        EXPECT_EQ(DeviceColumn("Name", "Недоступно"), "<none>");
    }
    // Without a site OK does nothing at all.
    Db().ExecuteSQL("DELETE FROM [Site]");
    auto& again = OpenAdd();
    FillValid(again, "Без сайта");
    // No box is scripted here, since OK is expected to end silently when there is no site to put
    // the device under.
    again.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(again.Result(), -1);
    EXPECT_EQ(DeviceColumn("Name", "Без сайта"), "<none>");
}

TEST_P(DeviceDialogs, ADiscoveredDeviceFillsTheDialogAndAModelChangeEmptiesTheFields) {
    tagDiscoveredDevice found;
    std::memset(&found, 0, sizeof found);
    // Source 3 is the case from the port table above: the port comes from the address and 554 is
    // added, which gives "8080, 554".
    found.SourceCode = 3;
    std::strcpy(found.Name, "NVR - 001122334455");
    std::strcpy(found.ModelText, "NVR");
    std::strcpy(found.Manufacturer, "zyv");  // compared without regard to case
    std::strcpy(found.MACAddress, "00:11:22:33:44:55");
    std::strcpy(found.IPAddress, "192.168.0.10:8080");
    auto& dlg = OpenAdd(&found);
    EXPECT_STREQ(Shown(dlg, IDC_AD_NAME), "NVR - 001122334455");
    EXPECT_STREQ(Shown(dlg, IDC_AD_MANUFACTURER), "Zyv");
    EXPECT_STREQ(Shown(dlg, IDC_AD_MODEL), "NVR");
    EXPECT_STREQ(Shown(dlg, IDC_AD_MAC), "00:11:22:33:44:55");
    EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "8080, 554");
    EXPECT_EQ(dlg.m_nPort, 8080);
    EXPECT_EQ(dlg.m_nPort2, 554);
    BYTE f[4];
    // GetAddress returns the number of fields that are not blank, so 4 means a complete address.
    EXPECT_EQ(static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->GetAddress(f[0], f[1], f[2], f[3]), 4);
    EXPECT_EQ(f[0], 192);
    EXPECT_EQ(f[3], 10);
    // A found device brings no login, so the focus goes to the user name, the first thing the
    // operator still has to type.
    EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(IDC_AD_USER)->m_hWnd);
    // Another model empties address, port and passwords.
    Type(dlg, IDC_AD_PASSWORD, "x");
    Type(dlg, IDC_AD_USER, "admin");
    // Choosing a manufacturer also changes the model, and that is enough to empty the fields; the
    // model combo need not be touched.
    Choose(dlg, IDC_AD_MANUFACTURER, "Panasonic");
    EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "");
    EXPECT_STREQ(Shown(dlg, IDC_AD_PASSWORD), "");
    EXPECT_STREQ(Shown(dlg, IDC_AD_USER), "");
    EXPECT_EQ(dlg.PortCount(), 2) << "the Panasonic camera's ports come from its popup";
    // The emptied address still has four filled fields, the first of them 0. That differs from
    // ClearAddress, which leaves the fields blank.
    EXPECT_EQ(static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->GetAddress(f[0], f[1], f[2], f[3]), 4);
    EXPECT_EQ(f[0], 0);
}

TEST_P(DeviceDialogs, ThePortPopupWritesTheOwnersPortsOnlyWhenEveryFieldIsANumber) {
    auto& dlg = OpenAdd();
    Choose(dlg, IDC_AD_MANUFACTURER, "Panasonic");
    ASSERT_EQ(dlg.PortCount(), 2);
    {
        CDialogAddPort2 popup(&dlg);
        // The owner and the vendor are given before Create, because the popup takes its labels and
        // first texts from them. Vendor 7 gets the label "Web:" and empty fields; vendor 2,
        // further down, gets "Http:" and the stored numbers.
        popup.SetOwnerAddDevice(&dlg, 7);
        ASSERT_TRUE(popup.Create(IDD_ADD_PORT2, &dlg));
        popup.ShowWindow(SW_SHOW);
        EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP), "") << "vendor 7 starts empty";
        EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP_LABEL), "Web:");
        EXPECT_STREQ(Shown(popup, IDC_PORT_RTSP_LABEL), "RTSP:");
        // A missing port puts the focus on its own field, while the range warning puts it on the
        // RTSP field whichever of the two is wrong.
        struct Case {
            const char *http, *rtsp, *box;
            UINT focus;
        } cases[] = {{"", "554", "Введите номер порта HTTP.", IDC_PORT_HTTP},
                     {"80", "", "Введите номер порта RTSP.", IDC_PORT_RTSP},
                     {"65536", "554", "Введите номер порта(0 ~ 65535).", IDC_PORT_RTSP},
                     {"12ab", "554", "Введите номер порта(0 ~ 65535).", IDC_PORT_RTSP},
                     {"80", "-5", "Введите номер порта(0 ~ 65535).", IDC_PORT_RTSP}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.http);
            Type(popup, IDC_PORT_HTTP, c.http);
            Type(popup, IDC_PORT_RTSP, c.rtsp);
            zyv::MessageBoxScript boxes;
            boxes.Expect(c.box, IDOK);
            popup.SendMessage(WM_COMMAND, IDOK);
            EXPECT_TRUE(boxes.Done());
            EXPECT_EQ(::GetFocus(), popup.GetDlgItem(c.focus)->m_hWnd);
            EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP), c.http) << "the texts stay";
            // Checked after each refused input, including those where one of the two ports was
            // valid: the owner gets both numbers or neither.
            EXPECT_EQ(dlg.m_nPort, 0) << "nothing reached the owner";
            EXPECT_STREQ(dlg.m_strPort, "");
        }
        Type(popup, IDC_PORT_HTTP, "0080");
        Type(popup, IDC_PORT_RTSP, "65535");
        popup.SendMessage(WM_COMMAND, IDOK);
        // The numbers are parsed, so "0080" is stored as 80, while the summary in the owner's port
        // field keeps the typed zeros.
        EXPECT_EQ(dlg.m_nPort, 80);
        EXPECT_EQ(dlg.m_nPort2, 65535);
        EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "0080, 65535") << "the summary as typed";
        popup.DestroyWindow();
    }
    {
        // The next popup shows the stored numbers; Cancel leaves them.
        CDialogAddPort2 popup(&dlg);
        popup.SetOwnerAddDevice(&dlg, 2);
        ASSERT_TRUE(popup.Create(IDD_ADD_PORT2, &dlg));
        EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP), "80");
        EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP_LABEL), "Http:");
        // The changed text lives in the popup alone until OK, so the owner still has 80 after
        // Cancel.
        Type(popup, IDC_PORT_HTTP, "81");
        popup.SendMessage(WM_COMMAND, IDCANCEL);
        EXPECT_EQ(dlg.m_nPort, 80);
        popup.DestroyWindow();
    }
    {
        CDialogAddPort3 popup(&dlg);
        dlg.GetDlgItem(IDC_AD_PORT)->SetWindowText("");
        popup.SetOwnerAddDevice(&dlg, 2);
        ASSERT_TRUE(popup.Create(IDD_ADD_PORT3, &dlg));
        popup.ShowWindow(SW_SHOW);
        EXPECT_STREQ(Shown(popup, IDC_PORT_HTTP), "") << "three ports start empty";
        Type(popup, IDC_PORT_HTTP, "80");
        Type(popup, IDC_PORT_RTSP, "554");
        zyv::MessageBoxScript boxes;
        boxes.Expect("Введите номер порта событий.", IDOK);
        popup.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(::GetFocus(), popup.GetDlgItem(IDC_PORT_EVENT)->m_hWnd) << "the event port is wanted too";
        // The first two texts survived the warning, so filling in the event port is enough for the
        // second OK to succeed.
        Type(popup, IDC_PORT_EVENT, "9001");
        popup.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(dlg.m_nPort3, 9001);
        EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "80, 554, 9001");
        popup.DestroyWindow();
    }
}

// Types the ports into the popup that has the focus and confirms it.
void CALLBACK ConfirmPortPopup(HWND, UINT, UINT_PTR id, DWORD) {
    // Runs as a timer procedure while the popup's own message loop blocks the test. It does
    // nothing until the popup's HTTP field has the focus, then stops its timer so that it acts
    // once. OK is posted and not sent, so the popup closes from its own loop after this function
    // has returned.
    HWND focus = ::GetFocus();
    if (!focus || ::GetDlgCtrlID(focus) != IDC_PORT_HTTP) return;
    ::KillTimer(HWND(), id);
    HWND popup = ::GetParent(focus);
    ::SetDlgItemText(popup, IDC_PORT_HTTP, "8080");
    ::SetDlgItemText(popup, IDC_PORT_RTSP, "8554");
    ::PostMessage(popup, WM_COMMAND, IDOK, 0);
}

TEST_P(DeviceDialogs, ThePortFieldOfATwoPortModelOpensThePopupAndThenTakesNoTyping) {
    auto& dlg = OpenAdd();
    Choose(dlg, IDC_AD_MANUFACTURER, "Panasonic");
    ASSERT_EQ(dlg.PortCount(), 2);
    // The timer must be started before the focus is set: SetFocus does not return until the popup
    // that it opens has been closed, and that is done by the timer procedure.
    const UINT_PTR timer = ::SetTimer(HWND(), 0, 50, ConfirmPortPopup);
    dlg.GetDlgItem(IDC_AD_PORT)->SetFocus();
    ::KillTimer(HWND(), timer);
    // By now the popup is closed, and its two numbers have reached the owner.
    EXPECT_EQ(dlg.m_nPort, 8080);
    EXPECT_EQ(dlg.m_nPort2, 8554);
    EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "8080, 8554");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_AD_PORT)->GetStyle() & ES_READONLY) << "the port text is the popup's";
    EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(IDC_AD_USER)->m_hWnd);
}

TEST_P(DeviceDialogs, WithoutPluginsTheListsStayEmptyAndTheTypesAreTheResources) {
    CSingleTone<CZyvDPM>::Destroy();
    // The singleton is gone, so the pointer to it is cleared instead of being left dangling.
    // TearDown calls Destroy once more and must be able to do so.
    dpm_ = nullptr;
    auto& dlg = OpenAdd();
    EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(IDC_AD_MANUFACTURER))->GetCount(), 0);
    // Without a model there is no vendor to choose the types by, so the combo keeps all four from
    // the resource, not the two or three of ConnectionTypesFor.
    EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(IDC_AD_CONNECTION_TYPE))->GetCount(), 4);
    Type(dlg, IDC_AD_NAME, "Без модели");
    // The name passes its checks, and then OK has no model to go on with. It ends without a box,
    // and the dialog stays open.
    dlg.SendMessage(WM_COMMAND, IDOK);  // nothing after the name checks
    EXPECT_EQ(dlg.Result(), -1);
    EXPECT_EQ(DeviceColumn("Name", "Без модели"), "<none>");
}

// The NVR plug-in knows its recorder under its own id and under the id the
// manager composes for it: both dialogs list it once, and a recorder stored
// under either id opens with its Model row's details and is written back
// under the id of its label's row, which the plug-in serves.
TEST_P(DeviceDialogs, AModelIsListedOnceAndARecorderStoredUnderEitherIdEdits) {
    const int composed = devices::ComposeLoadedModelId("NVR", devices::kNoVariant);
    ASSERT_EQ(composed, 0x816);
    auto& add = OpenAdd();
    Choose(add, IDC_AD_MANUFACTURER, "Zyv");
    const auto added = devicetest::Entries(add, IDC_AD_MODEL);
    EXPECT_EQ(std::count(added.begin(), added.end(), "NVR"), 1) << "the add dialog";
    // The loop covers a recorder stored under the plug-in's id 0x10016 and one stored under the
    // composed id 0x816. Each gets a name of its own, so the second is not refused as a duplicate.
    for (const int stored : {kNvr, composed}) {
        SCOPED_TRACE(stored);
        const std::string name = "NVR " + std::to_string(stored);
        tagDeviceInfo d = StoreListedDevice(name.c_str(), stored);
        // These values are set after the insert and are thus in the record handed to the dialog,
        // not in the stored row.
        std::strcpy(d.ModelName, "[Zyv] NVR");
        d.Port = 9000;
        std::strcpy(d.UserName, "admin");
        edit_ = std::make_unique<Opened<CDialogEditDevice>>();
        edit_->SetDevice(&manager_, d);
        // The script is in place before the dialog opens, so an unexpected box would be recorded
        // instead of waiting for a user. The message with front() is evaluated just when the check
        // fails, that is, when there is a box.
        zyv::MessageBoxScript boxes;  // none is expected
        ASSERT_TRUE(edit_->Create(IDD_ADD_DEVICE));
        auto& dlg = *edit_;
        const auto models = devicetest::Entries(dlg, IDC_AD_MODEL);
        EXPECT_EQ(std::count(models.begin(), models.end(), "NVR"), 1) << "the edit dialog";
        EXPECT_STREQ(Shown(dlg, IDC_AD_MODEL), "NVR");
        EXPECT_STREQ(Shown(dlg, IDC_AD_CAMERAS), "16") << "the Model row's cameras";
        Type(dlg, IDC_AD_PASSWORD, "новый");
        Type(dlg, IDC_AD_CONFIRM, "новый");
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(dlg.Result(), IDOK);
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
        // The label's row is the plug-in's own id in this installation.
        EXPECT_EQ(DeviceColumn("ModelID", name.c_str()), std::to_string(kNvr));
        EXPECT_EQ(dpm_->LoadDP(stored), dpm_->LoadDP(kNvr)) << "both ids reach the NVR plug-in";
        edit_->DestroyWindow();
        edit_.reset();
    }
}

TEST_P(DeviceDialogs, EditRewritesTheRowAndAcceptsItsOwnName) {
    // A second device whose name the edited one must not take.
    AddDevice("Склад", kNvr);
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, "Двор");
    d.ModelID = kNvr;
    std::strcpy(d.ModelName, "[Zyv] NVR");
    std::strcpy(d.ConnectionType, "Доменное имя");  // as an import stores it
    std::strcpy(d.Connection, "nvr.example");
    d.Port = 9000;
    std::strcpy(d.UserName, "admin");
    std::strcpy(d.Password, "старый");
    d.FirmwareID = FirmwareOf(kNvr);
    // Two cameras are stored although the NVR has 16 channels, so a rewrite of the cameras by the
    // edit would show in the count below.
    ASSERT_EQ(devices::InsertDevice(Db(), d, 2, site_, "Камера", true), devices::StoreResult::Stored);
    edit_ = std::make_unique<Opened<CDialogEditDevice>>();
    // The device is handed over before Create, since the fields are filled while the dialog is
    // initialised.
    edit_->SetDevice(&manager_, d);
    ASSERT_TRUE(edit_->Create(IDD_ADD_DEVICE));
    auto& dlg = *edit_;
    EXPECT_STREQ(Shown(dlg, IDC_AD_CONNECTION_TYPE), "Доменное имя ") << "the import's type is the domain name";
    EXPECT_STREQ(Shown(dlg, IDC_AD_ADDRESS), "nvr.example");
    EXPECT_STREQ(Shown(dlg, IDC_AD_PORT), "9000");
    EXPECT_STREQ(Shown(dlg, IDC_AD_CONFIRM), "старый");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_AD_MODEL)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_AD_SITE)->IsWindowVisible());
    Type(dlg, IDC_AD_NAME, "Склад");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Данное имя устройства уже используется.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
    }
    // The device's own stored name must not count as taken, or no device could be edited without
    // being renamed.
    Type(dlg, IDC_AD_NAME, "Двор");
    Type(dlg, IDC_AD_PORT, "9100");
    Type(dlg, IDC_AD_PASSWORD, "новый");
    Type(dlg, IDC_AD_CONFIRM, "новый");
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(dlg.Result(), IDOK);
    EXPECT_EQ(DeviceColumn("Port", "Двор"), "9100");
    // The row was stored without the trailing blank and is saved with it, so an edit brings an
    // imported type into its normal form.
    EXPECT_EQ(DeviceColumn("ConnectionType", "Двор"), "Доменное имя ");
    EXPECT_EQ(clientdb::OpenCredential(DeviceColumn("Password", "Двор")), "новый");
    CString filter;
    filter.Format("[DeviceID] = %d", d.DeviceID);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 2) << "the cameras are left";
    // Deleted meanwhile by another station: string 296, nothing written, closed.
    edit_->DestroyWindow();
    edit_ = std::make_unique<Opened<CDialogEditDevice>>();
    // The record still holds the key from the insert, but its other values are older than the row
    // just edited. For this part the key is what matters.
    edit_->SetDevice(&manager_, d);
    ASSERT_TRUE(edit_->Create(IDD_ADD_DEVICE));
    Type(*edit_, IDC_AD_PASSWORD, "x");
    Type(*edit_, IDC_AD_CONFIRM, "x");
    // The row is deleted after the dialog has been opened and filled, so it is the save that finds
    // it missing.
    Db().ExecuteSQL("DELETE FROM [Device] WHERE [Name] = 'Двор'");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("База данных не содержит устройств.", IDOK);
        edit_->SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
    }
    // The dialog closes with IDOK although nothing was written, so its result alone does not prove
    // that the device was stored.
    EXPECT_EQ(edit_->Result(), IDOK);
    EXPECT_EQ(DeviceColumn("Name", "Двор"), "<none>");
}

TEST_P(DeviceDialogs, PropertiesShowTheDeviceOnThreeTabs) {
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, "Склад");
    std::strcpy(d.Description, "второй этаж");
    d.ModelID = kNvr;
    std::strcpy(d.ModelName, "[Zyv] NVR");
    std::strcpy(d.ConnectionType, "Статический IP-адрес");
    std::strcpy(d.Connection, "10.0.0.9");
    std::strcpy(d.Password, "пароль");
    std::strcpy(d.Notes[1], "вторая");
    d.Port = 9000;
    // 16 channels are set here but four cameras are stored below. The difference is what tests how
    // channels without a Camera row are listed.
    d.NumberOfChannels = 16;
    ASSERT_EQ(devices::InsertDevice(Db(), d, 4, site_, "Камера", true), devices::StoreResult::Stored);
    CDialogDVRProperty dlg(nullptr);
    dlg.SetOwnerAndDevice(&manager_, d);
    ASSERT_TRUE(dlg.Create(IDD_DVR_PROPERTY));
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_STREQ(Shown(dlg, IDC_DP_MANUFACTURER), "Zyv");
    EXPECT_STREQ(Shown(dlg, IDC_DP_MODEL), "NVR");
    EXPECT_STREQ(Shown(dlg, IDC_DP_CONNECTION_LABEL), "IP-адрес:");
    EXPECT_STREQ(Shown(dlg, IDC_DP_PORT), "9000");
    EXPECT_STREQ(Shown(dlg, IDC_DP_PASSWORD), "******");
    // The notes are indexed from 0 and the captions numbered from 1, so Notes[1] stands beside
    // "Подпись 2:".
    EXPECT_STREQ(Shown(dlg, 1125), "вторая");
    EXPECT_STREQ(Shown(dlg, 1126), "Подпись 2:");
    ASSERT_EQ(dlg.Cameras().size(), 16u) << "every channel listed";
    // The list is indexed from 0 while the cameras are numbered from 1, so index 3 is the fourth
    // and last stored camera, and index 4 the first channel without a row.
    EXPECT_STREQ(dlg.Cameras()[3].Name, "Камера 4");
    EXPECT_STREQ(dlg.Cameras()[4].Name, "") << "a channel without a Camera row";
    EXPECT_TRUE(dlg.GetDlgItem(IDC_DP_PORT)->IsWindowVisible());
    if (const char* keep = std::getenv("ZYV_PROPERTIES_PNG")) {
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
    }
    // Tab 3 holds the camera list; changing to it must hide the controls of the first tab.
    dlg.ShowTab(3);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DP_PORT)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DP_NAME)->IsWindowVisible());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_DP_CAMERAS)->IsWindowVisible());
    CListCtrl* list = static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_DP_CAMERAS));
    EXPECT_EQ(list->GetColumnWidth(1), 236) << "a fresh installation's camera list layout";
    // The new widths differ from the installed layout, so the row counted at the end can hold 150
    // just because closing saved it.
    list->SetColumnWidth(0, 150);
    list->SetColumnWidth(1, 133);
    // Closing with the second layout row gone saves the first, then says so.
    Db().ExecuteSQL("DELETE FROM [CameraNameList] WHERE [ListID] = 2");
    {
        // The widths are saved while the window is destroyed, so the script has to cover
        // DestroyWindow and not a command.
        zyv::MessageBoxScript boxes;
        boxes.Expect("База данных не содержит списка камер.", IDOK);
        dlg.DestroyWindow();
        EXPECT_TRUE(boxes.Done());
    }
    // The first row keeps its new width although the second could not be found, so the two are not
    // saved as one unit.
    EXPECT_EQ(CountRows<CRSCameraNameList>("[ListID] = 1 AND [Width] = 150"), 1) << "the widths kept";
}

TEST_P(DeviceDialogs, EditAndPropertiesRunTheFourChecksFromTheManager) {
    // AddDevice writes to the database behind the manager's back. The manager is closed and
    // created again so that it reads the new device into its list.
    manager_.DestroyWindow();
    AddDevice("Без камер", kNvr);
    ASSERT_TRUE(manager_.CreateManager(nullptr));
    // Selects the first row, which is the device without cameras. Edit and Properties both act on
    // the selected device.
    CQuickList::CListHitInfo hit{0, 0};
    manager_.SendMessage(WM_QUICKLIST_CLICK, IDC_DM_DEVICES, reinterpret_cast<LPARAM>(&hit));
    for (UINT command : {IDC_DM_EDIT, IDC_DM_PROPERTIES}) {
        zyv::MessageBoxScript boxes;
        boxes.Expect("База данных не содержит камер.", IDOK);
        manager_.SendMessage(WM_COMMAND, command);
        EXPECT_TRUE(boxes.Done()) << command;
    }
    // "Применить" follows the discovery list's selection.
    EXPECT_FALSE(manager_.GetDlgItem(IDC_DM_APPLY)->IsWindowEnabled());
    // The message carries the selected row in its first parameter: 0 is the first row and -1 means
    // that nothing is selected.
    manager_.SendMessage(WM_SORTLIST_SELCHANGED, 0);
    EXPECT_TRUE(manager_.GetDlgItem(IDC_DM_APPLY)->IsWindowEnabled());
    manager_.SendMessage(WM_SORTLIST_SELCHANGED, WPARAM(-1));
    EXPECT_FALSE(manager_.GetDlgItem(IDC_DM_APPLY)->IsWindowEnabled());
    manager_.SendMessage(WM_COMMAND, IDC_DM_APPLY);  // no row: nothing opens
}

TEST_P(DeviceDialogs, ASearchLooksEachModelUpOnceAndTheNextSearchAgain) {
    tagDiscoveredCameraInfo camera;
    std::memset(&camera, 0, sizeof camera);
    std::strcpy(camera.IPAddress, "10.0.0.5");
    std::strcpy(camera.ModelName, "SNC-CH140");
    std::strcpy(camera.MACAddress, "08-00-46-00-00-01");
    manager_.SetManufacturer("Sony");
    // The handler is called directly with made-up answers, so no camera and no network search is
    // needed.
    manager_.OnSonyDeviceFound(camera);
    EXPECT_EQ(manager_.DiscoveryList().size(), 0u) << "a model without a row is dropped";
    AddModel(0x10402, "[Sony] SNC-CH140", 1);
    // A new MAC address makes this a different camera, so it cannot be dropped as one already
    // seen. What drops it is the remembered answer for its model name, although the row exists by
    // now.
    std::strcpy(camera.MACAddress, "08-00-46-00-00-02");
    manager_.OnSonyDeviceFound(camera);
    EXPECT_EQ(manager_.DiscoveryList().size(), 0u) << "within one search the first answer stands";
    // Starting a search forgets the remembered answers, so the same camera that was just dropped
    // is accepted on the next line.
    manager_.SelectManufacturer("Sony");  // a new search
    manager_.OnSonyDeviceFound(camera);
    ASSERT_EQ(manager_.DiscoveryList().size(), 1u);
    EXPECT_EQ(manager_.DiscoveryList()[0].ModelID, 0x10402);
    // A label of two rows, neither of the brand: the last in key order,
    // whatever order the rows were written in.
    AddModel(0x10404, "[Sony] SNC-DH160", 1);
    AddModel(0x10403, "[Sony] SNC-DH160", 1);
    // 66564 is 0x10404. In PostgreSQL an update stores a new version of the row, which can change
    // the order of an unsorted read. The expected answer, the higher key 0x10404, must therefore
    // come from sorting.
    Db().ExecuteSQL("UPDATE [Model] SET [Note] = 'x' WHERE [ModelID] = 66564");
    std::strcpy(camera.ModelName, "SNC-DH160");
    std::strcpy(camera.MACAddress, "08-00-46-00-00-03");
    manager_.OnSonyDeviceFound(camera);
    ASSERT_EQ(manager_.DiscoveryList().size(), 2u);
    EXPECT_EQ(manager_.DiscoveryList()[1].ModelID, 0x10404);
}

// ---- the device list's export and import from the manager ------------------------------

std::string g_fileAnswer;
// Takes the place of the file dialog: it reports the path in g_fileAnswer as the operator's
// choice. Each step has to set that variable before it sends IDC_DL_FILE.
bool AnswerFile(void*, const zyv::FileDialogRequest&, std::vector<std::string>& paths) {
    paths = {g_fileAnswer};
    return true;
}

// "Экспорт" writes the checked devices into a new file (an existing name is
// refused); "Импорт" reads it back and stores its devices under free names
// in the manager's list; a file that is no database is refused with 676.
TEST_P(DeviceDialogs, ExportTheCheckedDevicesAndImportThemBackUnderFreeNames) {
    const std::vector<devices::tagImportModel> models = devices::LoadPluginModelList();
    ASSERT_FALSE(models.empty());
    // The devices are stored and also put into the manager's list by hand, since the manager was
    // created before they existed and the export works on that list.
    for (const char* name : {"Склад", "Вход"}) manager_.Devices().push_back(StoreListedDevice(name, models[0].ModelID));
    ASSERT_FALSE(HasFailure());
    void* previous = nullptr;
    // The hook is program-wide, so the old one and its context are kept and put back at the end of
    // the test.
    auto old = zyv::SetFileDialogHook(AnswerFile, nullptr, &previous);
    const std::string file = zyv::InstallRoot() + "/list.mdb";
    {
        zyvtest::ModalScript steps;
        // The export command blocks while its dialog is open. The steps are therefore registered
        // beforehand and run inside the dialog.
        steps.On(IDD_FILE_EXPORT, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogFileExport&>(d);
            ASSERT_EQ(dlg.Entries().size(), 2u);
            EXPECT_FALSE(dlg.GetDlgItem(IDC_DL_PROPERTIES)->IsWindowEnabled());
            // The first OK comes before a file has been chosen, so the dialog asks for one and
            // stays open.
            boxes_->Expect("Найдите имя экспортированного файла.", IDOK);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            // Row 1 is the second device, "Вход". The click selects it, which enables the
            // properties button, and also takes away its check mark, so just "Склад" is exported.
            CQuickList::CListHitInfo hit{1, 0};
            dlg.SendMessage(WM_QUICKLIST_CLICK, IDC_DL_LIST, reinterpret_cast<LPARAM>(&hit));
            EXPECT_FALSE(dlg.Entries()[1].selected) << "the click unchecks the row";
            EXPECT_TRUE(dlg.GetDlgItem(IDC_DL_PROPERTIES)->IsWindowEnabled());
            std::ofstream(file) << "taken";
            g_fileAnswer = file;
            dlg.SendMessage(WM_COMMAND, IDC_DL_FILE, 0);
            boxes_->Expect("Данная папка уже содержит файл с именем 'list.mdb'.", IDOK);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            // The refused name is kept in the dialog, so once the file is gone the next OK
            // succeeds without choosing again.
            fs::remove(file);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        manager_.SendMessage(WM_COMMAND, IDC_DM_EXPORT, 0);
    }
    // Checked out here because a fatal assertion inside the steps leaves just the lambda; without
    // the file the import below would make no sense.
    ASSERT_TRUE(fs::exists(file));
    const size_t before = manager_.Devices().size();
    {
        zyvtest::ModalScript steps;
        steps.On(IDD_FILE_IMPORT, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogFileImport&>(d);
            g_fileAnswer = file;
            dlg.SendMessage(WM_COMMAND, IDC_DL_FILE, 0);
            EXPECT_EQ(dlg.Kind(), devices::ImportKind::ExportFile);
            // One entry, because the export left out the unchecked device. Its password comes back
            // readable, so the file can be used to carry it over.
            ASSERT_EQ(dlg.Entries().size(), 1u);
            EXPECT_STREQ(dlg.Entries()[0].info.Name, "Склад");
            EXPECT_STREQ(dlg.Entries()[0].info.Password, "секрет");
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        manager_.SendMessage(WM_COMMAND, IDC_DM_IMPORT, 0);
    }
    ASSERT_EQ(manager_.Devices().size(), before + 1);
    // The name is still in use by the device that was exported, so the import appends "(2)"
    // instead of replacing that device.
    EXPECT_STREQ(manager_.Devices().back().Name, "Склад(2)");
    EXPECT_NE(DeviceColumn("DeviceID", "Склад(2)"), "<none>");

    const std::string junk = zyv::InstallRoot() + "/junk.mdb";
    std::ofstream(junk) << "not a database";
    {
        zyvtest::ModalScript steps;
        steps.On(IDD_FILE_IMPORT, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogFileImport&>(d);
            g_fileAnswer = junk;
            // The box is expected as soon as the file is chosen, not at OK. The list then stays
            // empty, and OK has nothing to store.
            boxes_->Expect("База данных не поддерживает функцию импорта базы данных.", IDOK);
            dlg.SendMessage(WM_COMMAND, IDC_DL_FILE, 0);
            EXPECT_TRUE(dlg.Entries().empty());
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        manager_.SendMessage(WM_COMMAND, IDC_DM_IMPORT, 0);
    }
    EXPECT_EQ(manager_.Devices().size(), before + 1);
    zyv::SetFileDialogHook(old, previous);
}

// A password this installation's key cannot open (sealed by another
// station's key) is not exported as an empty one without a word: the export
// names the device.
TEST_P(DeviceDialogs, TheExportNamesTheDevicesWhosePasswordItCannotRead) {
    const std::vector<devices::tagImportModel> models = devices::LoadPluginModelList();
    ASSERT_FALSE(models.empty());
    // The sealed form of a password under a key this installation does not have.
    const std::string foreign = "$zs1$" + std::string(56, 'A');
    // The test rests on both of these: the text counts as sealed, and this installation cannot
    // open it. Otherwise the export would treat it as an ordinary password.
    ASSERT_TRUE(clientdb::IsSealedCredential(foreign));
    ASSERT_EQ(clientdb::OpenCredential(foreign), "");
    for (const char* name : {"Свой", "Чужой"}) StoreListedDevice(name, models[0].ModelID);
    ASSERT_FALSE(HasFailure());
    {
        // The device is first stored in the normal way, and then its password column is
        // overwritten through the recordset, so the row holds exactly this text.
        CRSDevice rs(&Db());
        rs.m_strFilter = "[Name] = 'Чужой'";
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        rs.Edit();
        rs.m_Password = foreign.c_str();
        ASSERT_TRUE(rs.Update());
    }
    void* previous = nullptr;
    auto old = zyv::SetFileDialogHook(AnswerFile, nullptr, &previous);
    const std::string file = zyv::InstallRoot() + "/sealed.mdb";
    {
        zyvtest::ModalScript steps;
        steps.On(IDD_FILE_EXPORT, [&](CDialog& d) {
            g_fileAnswer = file;
            d.SendMessage(WM_COMMAND, IDC_DL_FILE, 0);
            // The expected text starts in the middle of the sentence and runs to the end of the
            // list. The name "Чужой" follows directly after the colon, so "Свой", whose password
            // can be read, is not listed.
            boxes_->Expect("ключом этой установки; в файл они записаны без пароля:\nЧужой\n", IDOK);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        manager_.SendMessage(WM_COMMAND, IDC_DM_EXPORT, 0);
    }
    zyv::SetFileDialogHook(old, previous);
    // The warning does not stop the export: the file is written all the same.
    EXPECT_TRUE(fs::exists(file));
    // The message looks at the first failure just when there is one, so an empty list is not
    // indexed.
    EXPECT_TRUE(boxes_->Done()) << (boxes_->Failures().empty() ? "" : boxes_->Failures()[0]);
}

// Runs the DeviceDialogs tests for both database engines; without a PostgreSQL server, SetUp skips
// that engine's runs.
ZYV_BOTH_ENGINES(DeviceDialogs);

}  // namespace

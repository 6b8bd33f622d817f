// How each search's result becomes a discovery row: the records' layouts,
// the MAC and model normalisation of every source, what is dropped, and what
// a selection starts.
#include <devices/Discovery.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace devices;

// A Model table of labels and the rows found so far.
struct Context {
    // The keys are whole labels, brand in brackets and then the normalised model, so a conversion
    // finds its id only when the label it builds matches a key exactly. A label that is not here
    // gives -1 from findModelId.
    std::map<std::string, int> models{
        {"[Sony] SNC-CH140", 0x10400}, {"[KT&C] KPC-HD", 0x20400},      {"[ACTi] ACM-4200", 0x30400},
        {"[WK] WK-D100", 0x1040400},   {"[Axis] M1011", 0x40400},       {"[CNB] IGC-2050", 0x50400},
        {"[D-Link] DCS-930", 0x60400}, {"[Toshiba] IK-WB16A", 0x70400}, {"[Harvelle Lumvane] HL-7", 0x80400}};
    std::set<std::string> macs;
    // The look-ups capture this, so the Context must outlive the DiscoveryContext it returns. They
    // read the live members: a label or MAC added to the Context later is seen by the next
    // look-up.
    DiscoveryContext Make(const char* selection) {
        DiscoveryContext c;
        c.selection = selection;
        c.findModelId = [this](const std::string& label) {
            auto it = models.find(label);
            return it == models.end() ? -1 : it->second;
        };
        // One id has a name; any other gives an empty text, which the recorder case with 0x1000801
        // depends on.
        c.modelNameById = [](int id) { return id == 0x1000800 ? std::string("[Zyvora] NVR-16") : std::string(); };
        // The comparison is by exact text, so a MAC has to be stored with the same case and
        // separators that the conversion asks about.
        c.isKnownMac = [this](const std::string& mac) { return macs.count(mac) != 0; };
        return c;
    }
};

// T must be a plain record that may be cleared byte by byte. Text fields a test does not fill then
// read as empty strings, and numbers as 0.
template <class T>
T Zeroed() {
    T t;
    std::memset(&t, 0, sizeof t);
    return t;
}

TEST(DiscoveryRules, ReceivedRecordsKeepTheirLayouts) {
    EXPECT_EQ(sizeof(tagDiscoveredCameraInfo), 768u);
    EXPECT_EQ(offsetof(tagDiscoveredCameraInfo, ModelName), 256u);
    EXPECT_EQ(offsetof(tagDiscoveredCameraInfo, MACAddress), 512u);
    EXPECT_EQ(sizeof(tagUPnPDeviceInfo), 1792u);
    // The fields are listed in record order, so entry i must start at 256 * (i + 1): FriendlyName
    // at 256, SerialNumber at 1536. 1536 + 256 gives the full size of 1792.
    const size_t upnp[] = {offsetof(tagUPnPDeviceInfo, FriendlyName),     offsetof(tagUPnPDeviceInfo, Description),
                           offsetof(tagUPnPDeviceInfo, ManufacturerName), offsetof(tagUPnPDeviceInfo, ModelNumber),
                           offsetof(tagUPnPDeviceInfo, PresentationURL),  offsetof(tagUPnPDeviceInfo, SerialNumber)};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(upnp[i], 256 * (i + 1));
    EXPECT_EQ(sizeof(tagKtncDeviceInfo), 296u);
    // The offsets leave 16 bytes for the address (256 to 272), 4 for the port (272 to 276) and 20
    // from MACAddress to the end at 296.
    EXPECT_EQ(offsetof(tagKtncDeviceInfo, IPAddress), 256u);
    EXPECT_EQ(offsetof(tagKtncDeviceInfo, Port), 272u);
    EXPECT_EQ(offsetof(tagKtncDeviceInfo, MACAddress), 276u);
    EXPECT_EQ(sizeof(tagActiDeviceInfo), 60u);
    EXPECT_EQ(DISCOVERY_RECORDER, 2);
    EXPECT_EQ(DISCOVERY_ACTI, 8);
    EXPECT_EQ(DISCOVERY_ZAVIO, 14);
}

TEST(DiscoveryRules, MacTextsAndUpnpAddresses) {
    // The field form keeps the case of the input, while the compact form is upper-cased. A short
    // input still gets five colons: "0011" fills two groups and leaves four empty, hence
    // "00:11::::". An empty input stays empty in both forms.
    struct Mac {
        const char *in, *field, *compact;
    } macs[] = {{"000b0c0d0e0f", "00:0b:0c:0d:0e:0f", "000B0C0D0E0F"}, {"", "", ""}, {"0011", "00:11::::", "0011"}};
    for (const Mac& m : macs) {
        std::string field, compact;
        SplitMac(m.in, field, compact);
        EXPECT_EQ(field, m.field) << m.in;
        EXPECT_EQ(compact, m.compact) << m.in;
    }
    struct Url {
        const char *in, *address;
    } urls[] = {{"http://10.0.0.2/", "10.0.0.2"},
                {"http://10.0.0.2", "10.0.0.2"},
                {"http://10.0.0.2:8080/index", "10.0.0.2:8080"},
                {"10.0.0.2", ""},
                {"http://", ""}};
    for (const Url& u : urls) EXPECT_EQ(UpnpAddress(u.in), u.address) << u.in;
    // The second argument limits how many characters are read: 7 leaves out the "x". A shorter
    // code ends at its terminator, and with no digits after the letters no hyphen is added.
    EXPECT_EQ(ActiModelText("ACM4200x", 7), "ACM-4200");
    EXPECT_EQ(ActiModelText("ACM", 8), "ACM");
    EXPECT_EQ(NormalizeBrandModelName("WK-D100"), "WK-D100");
    // The look-up itself, on a table of two codes for one catalogue name.
    const tagBrandModelName table[] = {{"WKD100", "WK-D100N"}, {"WKD100P", "WK-D100N"}};
    // Case and hyphens do not count in the look-up: "WK-D-100-P" is compared as WKD100P and so
    // finds the second code.
    for (const char* in : {"WK-D100", "wk-d100", "WKD100", "WK-D-100-P"})
        EXPECT_EQ(NormalizeBrandModelName(in, table), "WK-D100N") << in;
    // Without a match the text comes back as it was given, not even upper-cased.
    EXPECT_EQ(NormalizeBrandModelName("wk-d200", table), "wk-d200");
}

TEST(DiscoveryRules, TheAppliedListRowIsFoundByItsTexts) {
    std::vector<tagDiscoveredDevice> rows(3);
    for (auto& r : rows) std::memset(&r, 0, sizeof r);
    std::strcpy(rows[0].MACAddress, "00:11:22:33:44:55");
    std::strcpy(rows[0].IPAddress, "10.0.0.1");
    std::strcpy(rows[1].IPAddress, "10.0.0.2");  // a source without MAC texts
    std::strcpy(rows[2].MACAddress, "00:11:22:33:44:66");
    std::strcpy(rows[2].IPAddress, "10.0.0.2");
    // A given MAC is the only criterion: the second case has the address of row 0 and still finds
    // nothing. The address counts only when the MAC is empty. Two empty texts match no row,
    // although row 1 has an empty MAC itself.
    struct Case {
        const char *mac, *address;
        int row;
    } cases[] = {{"00:11:22:33:44:66", "10.0.0.9", 2},   // the MAC decides
                 {"00:11:22:33:44:77", "10.0.0.1", -1},  // a MAC that matches nothing
                 {"", "10.0.0.2", 1},                    // the first row of the address
                 {"", "", -1},
                 {"", "10.0.0.3", -1}};
    for (const Case& c : cases) {
        const tagDiscoveredDevice* got = devices::FindDiscoveredRow(rows, c.mac, c.address);
        // The result points into the vector's own storage, so subtracting data() gives the row
        // index; null is mapped to -1.
        EXPECT_EQ(got ? static_cast<int>(got - rows.data()) : -1, c.row) << c.mac << " " << c.address;
    }
}

TEST(DiscoveryRules, EachSourceNormalisesAndDropsByItsRules) {
    Context c;
    tagDiscoveredDevice row;
    // Camera discovery: MAC upper-cased with ":"; port 80; trailing blanks cut.
    auto sony = Zeroed<tagDiscoveredCameraInfo>();
    std::strcpy(sony.IPAddress, "10.0.0.9");
    std::strcpy(sony.ModelName, "SNC-CH140  ");
    std::strcpy(sony.MACAddress, "08-00-46-aa-22-33");
    // ASSERT rather than EXPECT, because row is declared without a value and must not be read
    // unless the conversion filled it.
    ASSERT_TRUE(FromCameraDiscovery(sony, c.Make("Sony"), row));
    EXPECT_EQ(row.SourceCode, DISCOVERY_SONY);
    EXPECT_EQ(row.ModelID, 0x10400);
    EXPECT_STREQ(row.MACAddress, "08:00:46:AA:22:33");
    EXPECT_STREQ(row.Name, "SNC-CH140 - 080046AA2233");
    EXPECT_STREQ(row.Label, "[Sony] SNC-CH140");
    EXPECT_STREQ(row.Manufacturer, "Sony");
    EXPECT_EQ(row.Port, 80);
    EXPECT_FALSE(FromCameraDiscovery(sony, c.Make("ACTi"), row)) << "not this selection";
    // The MAC is added in the form the row carries, with colons and capitals, not as the record
    // reports it; the duplicate check asks with the normalised text.
    c.macs.insert("08:00:46:AA:22:33");
    EXPECT_FALSE(FromCameraDiscovery(sony, c.Make("All"), row)) << "a MAC already listed";
    // A fresh MAC keeps the duplicate check out of the way, so it is the unknown model that drops
    // this record.
    std::strcpy(sony.MACAddress, "08-00-46-aa-22-34");
    std::strcpy(sony.ModelName, "Unknown");
    EXPECT_FALSE(FromCameraDiscovery(sony, c.Make("All"), row)) << "a model the table does not know";

    // Recorders: the reported model id, family byte 1 only; both brands' selections.
    for (const char* sel : {"Zyvora", "Ferrowyn", "All"}) {
        // The family is the top byte of the id: 0x1000800 >> 24 is 1, while the 0x2000800 used
        // below gives 2.
        ASSERT_TRUE(FromRecorder("10.0.0.5", 18, 9000, "00:0b:0c:0d:0e:0f", 20, 0x1000800, c.Make(sel), row)) << sel;
        EXPECT_STREQ(row.Label, "[Zyvora] NVR-16");
        EXPECT_STREQ(row.ModelText, "NVR-16");
        EXPECT_STREQ(row.MACAddress, "00:0b:0c:0d:0e:0f") << "as received";
        EXPECT_STREQ(row.Name, "NVR-16 - 000B0C0D0E0F");
        // The manufacturer does not follow the brand in the label, which is Zyvora here.
        EXPECT_STREQ(row.Manufacturer, "WK");
        EXPECT_EQ(row.Port, 9000);
    }
    EXPECT_FALSE(FromRecorder("10.0.0.5", 18, 9000, "00:0b:0c:0d:0e:0f", 20, 0x2000800, c.Make("All"), row));
    EXPECT_FALSE(FromRecorder("10.0.0.5", 18, 9000, "00:0b:0c:0d:0e:0f", 20, 0x1000801, c.Make("All"), row))
        << "no Model row, no label";
    EXPECT_FALSE(FromRecorder("10.0.0.5", 18, 9000, "00:0b:0c:0d:0e:0f", 20, 0x1000800, c.Make("Sony"), row));

    // KT&C and ACTi: digits grouped by ":".
    auto ktnc = Zeroed<tagKtncDeviceInfo>();
    std::strcpy(ktnc.Model, "KPC-HD");
    std::strcpy(ktnc.IPAddress, "10.0.0.7");
    ktnc.Port = 8000;
    // Colons already present are not doubled, and the lower case is kept, unlike in camera
    // discovery.
    std::strcpy(ktnc.MACAddress, "00:1a:2b:3c:4d:5e");
    ASSERT_TRUE(FromKtnc(ktnc, c.Make("KT&C"), row));
    EXPECT_STREQ(row.MACAddress, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(row.Port, 8000);
    auto acti = Zeroed<tagActiDeviceInfo>();
    std::strcpy(acti.IPAddress, "10.0.0.8");
    std::strcpy(acti.MACAddress, "001A2B3C4D5F");
    // Seven characters are copied without a terminator. The label expected below has the hyphen
    // that ActiModelText puts in, ACM4200 to ACM-4200, and it must match the key in the Model
    // table.
    std::memcpy(acti.ModelCode, "ACM4200", 7);
    // Only the low 16 bits reach the row: 0x10050 & 0xFFFF is 0x50, port 80.
    acti.Port = 0x10050;
    ASSERT_TRUE(FromActi(acti, c.Make("ACTi"), row));
    EXPECT_STREQ(row.Label, "[ACTi] ACM-4200");
    EXPECT_STREQ(row.MACAddress, "00:1A:2B:3C:4D:5F");
    EXPECT_EQ(row.Port, 0x50) << "the port is 16 bits";

    // FlexWATCH: the normalised model must begin with "WK".
    auto sfi = Zeroed<tagSfiDeviceInfo>();
    std::strcpy(sfi.IPAddress, "10.0.0.50");
    std::strcpy(sfi.ModelName, "wk-d100 ");
    std::strcpy(sfi.MACAddress, "000FAA010203");
    ASSERT_TRUE(FromFlexWatch(sfi, 80, c.Make("Weskomar"), row));
    EXPECT_STREQ(row.Label, "[WK] WK-D100");
    EXPECT_STREQ(row.MACAddress, "00:0F:AA:01:02:03");
    EXPECT_STREQ(row.Manufacturer, "WK");
    // With this label in the table the model would be known, so the drop below comes from the "WK"
    // prefix rule alone.
    c.models["[WK] FW-3470"] = 0x1040401;
    std::strcpy(sfi.ModelName, "FW-3470");
    std::strcpy(sfi.MACAddress, "000FAA010204");
    EXPECT_FALSE(FromFlexWatch(sfi, 80, c.Make("All"), row));
}

TEST(DiscoveryRules, UpnpResultsFollowTheSelection) {
    struct Case {
        const char *selection, *maker, *modelName, *modelNumber, *serial, *url;
        // Drops shown here: an Axis device without a serial, an Axis device under "All" or under
        // another brand's selection, and a Toshiba without a URL. D-Link and Toshiba rows are
        // listed without a serial. The maker is compared without regard to case, as "axis" and
        // "TOSHIBA" show.
        bool listed;
        int code;
        // Axis and CNB take the model from ModelName and leave the name empty; D-Link and Toshiba
        // take it from ModelNumber and use it as the name, followed by the compact MAC if there is
        // a serial. Toshiba's label stops at the slash, "IK-WB16A/B" to "IK-WB16A", but the name
        // keeps the whole text. These four are read only when listed is true.
        const char *label, *name, *mac, *address;
    } cases[] = {
        {"Axis", "axis", "AXIS M1011 ", "", "00408c112233", "http://10.0.0.20/", true, DISCOVERY_AXIS, "[Axis] M1011",
         "", "00:40:8c:11:22:33", "10.0.0.20"},
        {"Axis", "AXIS", "AXIS M1011", "", "", "http://10.0.0.20/", false, 0, "", "", "", ""},
        {"All", "AXIS", "AXIS M1011", "", "00408c112233", "http://10.0.0.20/", false, 0, "", "", "", ""},
        {"CNB", "Axis", "AXIS M1011", "", "00408c112233", "http://10.0.0.20/", false, 0, "", "", "", ""},
        {"CNB", "CNB", "IGC-2050  ", "", "001122334455", "http://10.0.0.21", true, DISCOVERY_CNB, "[CNB] IGC-2050", "",
         "00:11:22:33:44:55", "10.0.0.21"},
        {"D-Link", "D-Link", "", "DCS-930", "", "http://10.0.0.22:8080/", true, DISCOVERY_DLINK, "[D-Link] DCS-930",
         "DCS-930", "", "10.0.0.22:8080"},
        {"D-Link", "D-Link", "", "DCS-930", "00:05:5d:01:02:03", "http://10.0.0.22/", true, DISCOVERY_DLINK,
         "[D-Link] DCS-930", "DCS-930 - 00055D010203", "00:05:5d:01:02:03", "10.0.0.22"},
        {"Toshiba", "TOSHIBA", "", "IK-WB16A/B", "", "http://10.0.0.23/", true, DISCOVERY_TOSHIBA, "[Toshiba] IK-WB16A",
         "IK-WB16A/B", "", "10.0.0.23"},
        {"Toshiba", "TOSHIBA", "", "IK-WB16A/B", "", "", false, 0, "", "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.selection) + " " + k.maker + " " + k.url);
        Context c;
        auto in = Zeroed<tagUPnPDeviceInfo>();
        std::strcpy(in.ManufacturerName, k.maker);
        std::strcpy(in.ModelName, k.modelName);
        std::strcpy(in.ModelNumber, k.modelNumber);
        std::strcpy(in.SerialNumber, k.serial);
        std::strcpy(in.PresentationURL, k.url);
        tagDiscoveredDevice row;
        ASSERT_EQ(FromUpnp(in, c.Make(k.selection), row), k.listed);
        if (!k.listed) continue;
        EXPECT_EQ(row.SourceCode, k.code);
        EXPECT_STREQ(row.Label, k.label);
        EXPECT_STREQ(row.Name, k.name);
        EXPECT_STREQ(row.MACAddress, k.mac);
        EXPECT_STREQ(row.IPAddress, k.address);
        EXPECT_EQ(row.Port, 0);
    }
}

TEST(DiscoveryRules, LongReportedTextsAreCutAtACharacterBoundary) {
    Context c;
    auto ktnc = Zeroed<tagKtncDeviceInfo>();
    std::string model;
    while (model.size() < 249) model += "Ж";  // 2 bytes each: 250
    model += "x";                             // 251 bytes: "[KT&C] " and it do not fit 255
    std::strcpy(ktnc.Model, model.c_str());
    std::strcpy(ktnc.IPAddress, "10.0.0.7");
    std::strcpy(ktnc.MACAddress, "001a2b3c4d5e");
    // The prefix takes 7 of the 255 usable bytes, which leaves 248, or 124 two-byte letters. Only
    // the cut label is in the table, so the id must be looked up after cutting.
    c.models["[KT&C] " + model.substr(0, 248)] = 0x20401;  // what fits a 256-byte field
    tagDiscoveredDevice row;
    ASSERT_TRUE(FromKtnc(ktnc, c.Make("All"), row));
    EXPECT_EQ(std::string(row.Label), "[KT&C] " + model.substr(0, 248)) << "cut before the letter that does not fit";
    // The model text carries no prefix, so all 251 bytes fit and nothing is cut.
    EXPECT_EQ(std::string(row.ModelText), model);
}

TEST(DiscoveryRules, ASelectionStartsItsSearchesInOrder) {
    using S = DiscoveryStep;
    // The vectors fix the order as well as the set of steps; where BusyBar occurs it comes first.
    // Selections are matched with their case, so "zavio" starts nothing while "Zavio" starts the
    // UPnP helper.
    const std::map<std::string, std::vector<S>> table{
        {"None", {}},
        {"All", {S::FlexWatchSearch, S::RecorderSearch}},
        {"Zyvora", {S::BusyBar, S::RecorderSearch}},
        {"Ferrowyn", {S::BusyBar, S::RecorderSearch}},
        {"Axis", {S::UpnpHelper}},
        {"Sony", {S::BusyBar, S::CameraHelper}},
        {"CNB", {S::UpnpHelper, S::RecorderSearch}},
        {"Seyeon", {S::FlexWatchSearch}},
        {"KT&C", {S::BusyBar, S::KtncSearch, S::RecorderSearch}},
        {"Weskomar", {S::FlexWatchSearch, S::RecorderSearch}},
        {"Wooju/TNH", {}},
        {"ACTi", {S::BusyBar, S::ActiSearch}},
        {"Harvelle Lumvane", {S::HarvelleSearch}},
        {"Zavio", {S::UpnpHelper}},
        {"zavio", {}},
    };
    for (const auto& [selection, steps] : table) EXPECT_EQ(DiscoverySteps(selection), steps) << selection;
    EXPECT_EQ(DiscoveryTimeout("Sony"), 30000u);
    EXPECT_EQ(DiscoveryTimeout("KT&C"), 30000u);
    EXPECT_EQ(DiscoveryTimeout("Weskomar"), 300000u);
    // With no rows the second argument decides: true gives an empty text, false the message passed
    // in. From one row on the count is shown with a leading space, and only 1 takes the singular.
    EXPECT_EQ(FoundCountText(0, true, "No device found."), "");
    EXPECT_EQ(FoundCountText(0, false, "No device found."), "No device found.");
    EXPECT_EQ(FoundCountText(1, false, ""), " 1 Item");
    EXPECT_EQ(FoundCountText(3, true, ""), " 3 Items");
}

}  // namespace

// The device dialogs' vendor rules as tables of cases: default ports, the
// two-port box, video format lists, connection types, port labels, the
// vendor names of both model lists and the quick add's proposals (factory
// passwords from the installation's settings).
#include <quorlan/DeviceRows.h>
#include <quorlan/Quorlan.h>

#include <win/registry.h>

#include "UiFixture.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using DeviceRules = QuorlanUiTest;

// Rows run over the codes 0 to 16, and a row goes through the separate rule functions, so a rule
// changed for one code fails at that code's row. The rules don't imply one another: codes 0, 7 and
// 16 list no video formats yet keep the format list, while 9 lists formats and doesn't keep them.
TEST_F(DeviceRules, TheAddDialogsRulesByVendorCode) {
    // The first and second columns are compared only where defaults is true; in the other rows
    // their zeros are fillers. The types column holds the connection types joined with commas, in
    // the order the function returns them.
    const struct {
        int code;
        bool listed;
        bool defaults;
        LONG first, second;
        bool twoPort, formats, keepsFormats;
        const char* types;
        UINT portLabel;
    } cases[] = {
        {0, false, false, 0, 0, false, false, true, "Static IP Address,Domain Name", 140},
        {1, false, true, 2000, 0, false, false, false, "Static IP Address,Domain Name", 140},
        {2, false, false, 0, 0, false, false, false,
         "Static IP Address,Domain Name,Dynamic IP Address - MAC,Dynamic IP Address - DDNS", 140},
        {3, false, true, 5445, 0, false, false, false, "Static IP Address,Domain Name", 140},
        {4, false, false, 0, 0, false, false, false, "Static IP Address,Domain Name", 140},
        {5, false, false, 0, 0, false, false, false, "Static IP Address,Domain Name", 140},
        {6, true, true, 80, 554, true, true, true, "Static IP Address,Domain Name", 140},
        {7, false, false, 0, 0, false, false, true, "Static IP Address,Domain Name", 140},
        {8, true, true, 80, 0, false, false, false, "Static IP Address,Domain Name", 140},
        {9, true, true, 80, 0, false, true, false, "Static IP Address,Domain Name", 340},
        {10, false, true, 5920, 5921, true, false, false, "Static IP Address,Domain Name", 140},
        {11, true, true, 80, 0, false, true, true, "Static IP Address,Domain Name", 140},
        {12, true, true, 80, 554, true, true, true, "Static IP Address,Domain Name", 140},
        {13, true, true, 80, 0, false, true, true, "Static IP Address,Domain Name", 340},
        {14, true, true, 80, 7070, true, false, false, "Static IP Address,Domain Name", 140},
        {15, true, true, 80, 554, true, true, true, "Static IP Address,Domain Name", 140},
        {16, false, false, 0, 0, false, false, true, "Static IP Address,Domain Name", 140},
    };
    for (const auto& c : cases) {
        // No row uses -7 as a port, so a call that leaves its outputs alone can be told from one
        // that writes 0, which is a real answer for a missing second port.
        LONG first = -7, second = -7;
        EXPECT_EQ(IsAddListVendor(c.code), c.listed) << c.code;
        EXPECT_EQ(DefaultDevicePorts(c.code, first, second), c.defaults) << c.code;
        if (c.defaults) {
            EXPECT_EQ(first, c.first) << c.code;
            EXPECT_EQ(second, c.second) << c.code;
        } else {
            // DefaultDevicePorts must not clear the outputs when it returns false, because the
            // caller's values are meant to survive a change to a model without defaults.
            EXPECT_EQ(first, -7) << "the previous model's ports stay, code " << c.code;
        }
        EXPECT_EQ(IsTwoPortVendor(c.code), c.twoPort) << c.code;
        EXPECT_EQ(ListsVideoFormats(c.code), c.formats) << c.code;
        EXPECT_EQ(KeepsVideoFormatList(c.code), c.keepsFormats) << c.code;
        std::string types;
        // The comma goes in front of a type only once the string has content, so a single type
        // gives no stray comma and a changed order shows as a different string.
        for (const CString& t : ConnectionTypesOf(c.code)) types += (types.empty() ? "" : ",") + std::string(t.GetString());
        EXPECT_EQ(types, c.types) << c.code;
        EXPECT_EQ(PortLabelString(c.code), c.portLabel) << c.code;
    }
    // A second port of 0 means there is none: 80 and 554 give "80, 554", while 8080 and 0 give
    // "8080" without comma or zero.
    EXPECT_STREQ(DevicePortText(80, 554), "80, 554");
    EXPECT_STREQ(DevicePortText(8080, 0), "8080");
}

// A name splits only if it opens with a bracket and the closing bracket is followed by a space.
// The first such place counts, so a later bracket stays in the model, as in "KPC 1] x". An empty
// vendor still splits, but a missing space after the bracket doesn't.
TEST_F(DeviceRules, CatalogNamesAndTheVendorsOfBothLists) {
    const struct {
        const char* name;
        bool split;
        const char *vendor, *model;
    } names[] = {{"[Axis] Q-2", true, "Axis", "Q-2"},   {"[KT&C] KPC 1] x", true, "KT&C", "KPC 1] x"},
                 {"[] bare", true, "", "bare"},         {"no brackets", false, "", ""},
                 {"[Axis]Q-2", false, "", ""},          {"[HVE] HV-1", true, "HVE", "HV-1"}};
    for (const auto& n : names) {
        CString vendor, model;
        EXPECT_EQ(SplitCatalogModelName(n.name, vendor, model), n.split) << n.name;
        // For a refused name only the return value is fixed; what the two strings then hold is
        // left open.
        if (!n.split) continue;
        EXPECT_STREQ(vendor, n.vendor) << n.name;
        EXPECT_STREQ(model, n.model) << n.name;
    }
    // The abbreviation is turned into the full vendor name and another name comes back unchanged.
    // This is the result while the settings hold no abbreviation of their own; the quick add test
    // below changes it there.
    EXPECT_STREQ(AddListVendorText("HVE"), "Harvelle Electronics");
    EXPECT_STREQ(AddListVendorText("Axis"), "Axis");

    const struct {
        // The brand matters for code 11: 0 and 1 pick a name, while 2 falls back to the catalog
        // text passed in and still counts as listed. Codes 2, 7 and 16 fall back to the same text
        // but report not listed, so the text alone can't tell the two cases apart.
        int code, brand;
        const char* shown;
        bool listed;
    } vendors[] = {{1, 0, "Rifatron", true},     {3, 0, "Nadatel", true},     {6, 0, "Axis", true},
                   {8, 0, "Sony", true},         {9, 0, "CNB", true},         {10, 0, "Ruvoro", true},
                   {11, 0, "Seyeon Tech", true}, {11, 1, "Weskomar", true},   {11, 2, "Catalog", true},
                   {12, 0, "Harvelle Electronics", true}, {13, 0, "KT&C", true}, {14, 0, "ACTi", true},
                   {15, 0, "Panasonic", true},   {2, 0, "Catalog", false},    {7, 0, "Catalog", false},
                   {16, 0, "Catalog", false}};
    for (const auto& v : vendors) {
        // Starting from the opposite of the expected value makes a call that never writes its
        // output fail.
        bool listed = !v.listed;
        EXPECT_STREQ(EditListVendorText(v.code, v.brand, "Catalog", listed), v.shown) << v.code << "/" << v.brand;
        EXPECT_EQ(listed, v.listed) << v.code;
    }
}

// The order matters: the built-in proposals are checked while the settings hold none of the three
// values, and only then are the values written and the same functions asked again.
TEST_F(DeviceRules, QuickAddProposalsWithFactoryPasswordsFromTheSettings) {
    // The calls pass 8081 as the web port, so rows with 8081 show the codes that take over the
    // caller's port. Codes 8, 12 and 15 stay at 80, and 1, 3 and 10 keep ports of their own. A
    // second port is never replaced: code 6 gives "8081, 554". Codes 2 and 16 have no proposal,
    // which shows as empty texts and zero ports.
    const struct {
        int code;
        const char *port, *user, *password;
        LONG first, second;
        bool twoPort;
    } cases[] = {
        {1, "2000", "user1", "5929592", 2000, 0, false}, {3, "5445", "", "1111", 5445, 0, false},
        {6, "8081, 554", "root", "tuvo", 8081, 554, true}, {8, "80", "admin", "admin", 80, 0, false},
        {9, "8081", "root", "kelpo", 8081, 0, false},    {10, "5920, 5921", "admin", "1111", 5920, 5921, true},
        {11, "8081", "root", "root", 8081, 0, false},    {12, "80, 554", "root", "4321", 80, 554, true},
        {13, "8081", "admin", "admin", 8081, 0, false},  {14, "8081, 7070", "admin", "907315", 8081, 7070, true},
        {15, "80, 554", "admin", "86029", 80, 554, true}, {2, "", "", "", 0, 0, false},
        {16, "", "", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        const QuickAddProposal p = QuickAddDefaults(c.code, 8081);
        EXPECT_STREQ(p.portText, c.port) << c.code;
        EXPECT_STREQ(p.user, c.user) << c.code;
        EXPECT_STREQ(p.password, c.password) << c.code;
        EXPECT_EQ(p.port, c.first) << c.code;
        EXPECT_EQ(p.port2, c.second) << c.code;
        EXPECT_EQ(p.twoPort, c.twoPort) << c.code;
    }
    // The value -1 stands for an unknown port and becomes 80, so code 6 proposes 80 with its fixed
    // second port 554.
    EXPECT_STREQ(QuickAddDefaults(6, -1).portText, "80, 554") << "a port not known proposes the web port";
    // The installation's own values win over the defaults.
    HKEY key = nullptr;
    // An assertion that ends the test, since the writes below need an open key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kQuorlanProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminating zero, as a REG_SZ value requires: "HVL" is stored
    // with 4 bytes.
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"FactoryPassword14", "acti-site"},
                                      {"HarvelleAbbreviation", "HVL"},
                                      {"DdnsServer", "ddns.site.example"}})
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    // The same code was asked in the table above, so this also shows that the earlier answer isn't
    // kept once the setting exists.
    EXPECT_STREQ(QuickAddDefaults(14, 80).password, "acti-site");
    EXPECT_STREQ(AddListVendorText("HVL"), "Harvelle Electronics");
    // The setting replaces the built-in abbreviation instead of adding a second one, so the old
    // one is now handed back as plain text.
    EXPECT_STREQ(AddListVendorText("HVE"), "HVE");
    EXPECT_STREQ(DefaultDdnsServer(), "ddns.site.example");
}

// An entry needs both a model, found between the leading word and " - ", and a serial that is a
// MAC address. Twelve bare digits get colons, and a serial that already has them is taken over
// with its letter case. The leading word matches in either case, and the model is put in capitals:
// "m1011" becomes "M1011".
TEST_F(DeviceRules, AxisSearchResultsBecomeFoundDevices) {
    const struct {
        const char *name, *serial;
        bool taken;
        const char *mac, *label;
    } cases[] = {
        {"AXIS Q-2 - Network Camera", "00408C010203", true, "00:40:8C:01:02:03", "[Axis] Q-2"},
        {"axis m1011 - door", "00:40:8c:aa:bb:cc", true, "00:40:8c:aa:bb:cc", "[Axis] M1011"},
        {"AXIS Q-2 - Network Camera", "00408C0102", false, "", ""},      // a short serial
        {"AXIS Q-2 - Network Camera", "00408C01020304", false, "", ""},  // a long one
        {"AXIS Q-2 - Network Camera", "00408C01020G", false, "", ""},    // not hexadecimal
        {"Network Camera Q-2", "00408C010203", false, "", ""},           // no model in the name
        {"AXIS  - x", "00408C010203", false, "", ""},
    };
    for (const auto& c : cases) {
        tagSearchResultInfo info{};
        std::snprintf(info.IPAddress, sizeof info.IPAddress, "10.0.0.40");
        std::snprintf(info.Name, sizeof info.Name, "%s", c.name);
        std::snprintf(info.SerialNumber, sizeof info.SerialNumber, "%s", c.serial);
        DISCOVERED_DEVICE_INFO e{};
        EXPECT_EQ(MakeAxisFoundEntry(info, e), c.taken) << c.name << " " << c.serial;
        // Refused results end here, as the contents of the entry matter only when it was taken.
        if (!c.taken) continue;
        EXPECT_STREQ(e.MAC, c.mac);
        EXPECT_STREQ(e.Label, c.label);
        EXPECT_STREQ(e.Address, "10.0.0.40");
        // The search gives no port, so the entry carries -1, the same value that QuickAddDefaults
        // turns into 80.
        EXPECT_EQ(e.Port, -1);
        EXPECT_EQ(e.VendorCode, 6);
    }
    // Texts that fill their fields to the end stay inside them.
    tagSearchResultInfo full;
    // No field has a terminating zero now, so reading one as an ordinary string would run on into
    // the next. The letter A is also a hexadecimal digit, so the digits alone would not get this
    // serial refused.
    std::memset(&full, 'A', sizeof full);
    DISCOVERED_DEVICE_INFO e{};
    EXPECT_FALSE(MakeAxisFoundEntry(full, e));
}

}  // namespace

/*
 * Turns the answers of several network searches into one common device record. Each From function
 * checks that the user's selection covers its source, builds a Row with MAC, model text, label and
 * address, and drops devices the context already knows. Finish then finds the model id from the
 * label, unless the source supplied it, and fills the output record. DiscoverySteps says which
 * searches a selection runs, so its names must agree with those tested in the From functions.
 * Nothing is kept between calls: callbacks and selection come in through DiscoveryContext.
 */
#include <devices/Discovery.h>

#include <mfc/cstring.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace devices {

namespace {

// Reads up to the first zero or the full field size, so a field without a terminator is handled
// too.
std::string Field(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// Converts a to z alone, without the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Without(std::string s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// The comparison is exact and case-sensitive, so a selection must be spelled as in the lists.
bool OneOf(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* t : list)
        if (s == t) return true;
    return false;
}

// The family byte (bits 24-31) of a model id.
int TopByte(int modelID) { return static_cast<int>((static_cast<unsigned>(modelID) >> 24) & 0xFF); }

// The common tail of every handler: the model looked up (unless given), the
// manufacturer, the proposed name, the texts copied into their fields.
struct Row {
    int code = 0;
    // macField is the MAC with colons, the form used for the known-device test and for storage.
    // compact holds the same digits in upper case without colons and goes into the proposed name.
    std::string macField, compact, modelText, label, address;
    uint16_t port = 0;
    // Stays -1 when the source gives no id; Finish then has to look it up.
    int modelID = -1;
    bool proposeName = true;
};

// Every check comes before the first write, so on false the output record is untouched. lookUp
// asks for the model id by label, and a label without a model refuses the device. needMac may be
// false for sources that can lack a MAC.
bool Finish(const Row& r, const DiscoveryContext& ctx, tagDiscoveredDevice& out, bool lookUp, bool needMac = true) {
    int id = r.modelID;
    if (lookUp) {
        if (r.label.empty()) return false;
        // Without a callback the id becomes -1, which is treated like an unknown model.
        id = ctx.findModelId ? ctx.findModelId(r.label) : -1;
        if (id < 0) return false;
    }
    // The label is tested again because a caller that gives its own id skips the test above.
    if (r.label.empty() || r.address.empty() || (needMac && r.macField.empty())) return false;
    // Clears the whole record, so nothing from an earlier device remains behind shorter texts.
    std::memset(&out, 0, sizeof out);
    out.SourceCode = r.code;
    out.ModelID = id;
    std::string name;
    // Model text ABC1 with compact MAC 001A2B3C4D5E gives "ABC1 - 001A2B3C4D5E". Without a MAC the
    // name is the model text alone, and it stays empty when the source proposes none.
    if (r.proposeName) name = r.macField.empty() ? r.modelText : r.modelText + " - " + r.compact;
    zyv::Utf8CopyToField(out.Name, name.c_str());
    zyv::Utf8CopyToField(out.ModelText, r.modelText.c_str());
    zyv::Utf8CopyToField(out.Label, r.label.c_str());
    zyv::Utf8CopyToField(out.Manufacturer, ManufacturerName(r.code, id).c_str());
    zyv::Utf8CopyToField(out.MACAddress, r.macField.c_str());
    zyv::Utf8CopyToField(out.IPAddress, r.address.c_str());
    out.Port = r.port;
    return true;
}

// An empty MAC never counts as known, so devices without one are not held back here. The same goes
// for a context that has no callback.
bool Known(const DiscoveryContext& ctx, const std::string& macField) {
    return !macField.empty() && ctx.isKnownMac && ctx.isKnownMac(macField);
}

// The MAC field from a text of digits (its ":" removed first).
void MacFromDigits(const std::string& text, Row& r) { SplitMac(Without(text, ':'), r.macField, r.compact); }

// The model text and label cut to what a field holds, so "%s - %s" and the
// label compare with what was stored.
std::string Cut(const std::string& s) {
    char field[256];
    zyv::Utf8CopyToField(field, s.c_str());
    return field;
}

}  // namespace

std::string ManufacturerName(int code, int modelID) {
    // The top bit of the family byte is masked off: family byte 0x81 gives 1, the same brand as
    // 0x01. Only two of the codes below look at the brand. A combination that is not listed gives
    // an empty name.
    const int brand = TopByte(modelID) & 0x7F;
    switch (code) {
    case DISCOVERY_RECORDER:
        switch (brand) {
        case 0: return "Zyvora";
        case 1: return "WK";
        case 2: return "CNB";
        case 3: return "KT&C";
        case 4: return "Wooju/TNH";
        case 6: return "Ferrowyn";
        default: return "";
        }
    case DISCOVERY_AXIS: return "Axis";
    case DISCOVERY_SONY: return "Sony";
    case DISCOVERY_CNB: return "CNB";
    case DISCOVERY_FLEXWATCH: return brand == 0 ? "Seyeon" : brand == 1 ? "WK" : brand == 4 ? "Wooju/TNH" : "";
    case DISCOVERY_KTNC: return "KT&C";
    case DISCOVERY_ACTI: return "ACTi";
    case DISCOVERY_HARVELLE: return "Harvelle Lumvane";
    case DISCOVERY_DLINK: return "D-Link";
    case DISCOVERY_TOSHIBA: return "Toshiba";
    case DISCOVERY_CAP: return "UDP";
    case DISCOVERY_PANASONIC: return "Panasonic";
    case DISCOVERY_ZAVIO: return "Zavio";
    default: return "";
    }
}

// Cuts plain digits into six pairs. "001a2b3c4d5e" gives the field "00:1a:2b:3c:4d:5e", which
// keeps its case, and the compact form "001A2B3C4D5E". Characters after the twelfth are ignored.
// Empty text leaves both outputs empty, which Finish reads as no MAC.
void SplitMac(const std::string& text, std::string& field, std::string& compact) {
    field.clear();
    compact.clear();
    if (text.empty()) return;
    for (size_t i = 0; i < 6; ++i) {
        // The position is tested first because substr throws when it lies beyond the end. Short
        // input still gets its five colons: "001a" becomes "00:1a::::".
        const std::string group = i * 2 < text.size() ? text.substr(i * 2, 2) : std::string();
        if (i) field += ':';
        field += group;
        compact += group;
    }
    compact = Upper(compact);
}

// Takes the part between the double slash and the next slash, so a port number in the URL stays in
// the result. Without a later slash the rest of the text is used. Without a double slash the
// result is empty, and Finish then refuses the device.
std::string UpnpAddress(const std::string& url) {
    const size_t start = url.find("//");
    if (start == std::string::npos) return "";
    const size_t from = start + 2;
    const size_t end = url.find('/', from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string NormalizeBrandModelName(const std::string& code, std::span<const tagBrandModelName> table) {
    // The key is in upper case without hyphens: "ab-12c" becomes "AB12C". Codes in the table have
    // to be written that way to match. When nothing matches, the caller's text comes back as it
    // was given.
    const std::string key = Upper(Without(code, '-'));
    for (const tagBrandModelName& row : table)
        if (key == row.Code) return row.Name;
    return code;
}

// With an empty table no row can match, so the text is returned unchanged.
std::string NormalizeBrandModelName(const std::string& code) { return NormalizeBrandModelName(code, {}); }

bool FromCameraDiscovery(const tagDiscoveredCameraInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    if (!OneOf(ctx.selection, {"All", "Sony"})) return false;
    Row r;
    r.code = DISCOVERY_SONY;
    std::string mac = Field(in.MACAddress, sizeof in.MACAddress);
    // This source may write the MAC with hyphens, so they become colons and the letters upper case
    // before the known-device test.
    std::replace(mac.begin(), mac.end(), '-', ':');
    r.macField = Upper(mac);
    std::string field;
    // Only the compact form is wanted here; field is a throwaway, since macField is already
    // complete.
    SplitMac(Without(r.macField, ':'), field, r.compact);
    if (Known(ctx, r.macField)) return false;
    r.modelText = Cut(TrimRight(Field(in.ModelName, sizeof in.ModelName)));
    r.label = Cut("[Sony] " + r.modelText);
    r.address = Field(in.IPAddress, sizeof in.IPAddress);
    // The port is fixed here and not read from the answer.
    r.port = 80;
    return Finish(r, ctx, out, true);
}

bool FromRecorder(const char* ip, size_t ipSize, uint16_t port, const char* mac, size_t macSize, int modelID,
                  const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    // The maker's second recorder brand starts this search too, so its
    // results are taken as well.
    if (!OneOf(ctx.selection, {"All", "Zyvora", "Ferrowyn", "Weskomar", "Wooju/TNH", "CNB", "KT&C"})) return false;
    // Accepts only ids whose family byte is 1, so the brand that ManufacturerName works out for
    // these rows is also 1.
    if (TopByte(modelID) != 1) return false;
    Row r;
    r.code = DISCOVERY_RECORDER;
    r.macField = Field(mac, macSize);
    std::string field;
    SplitMac(Without(r.macField, ':'), field, r.compact);
    if (Known(ctx, r.macField)) return false;
    // The reverse of the other sources: the id is known and the label comes from it. An id without
    // a name gives an empty label, which Finish refuses.
    r.label = ctx.modelNameById ? Cut(ctx.modelNameById(modelID)) : "";
    const size_t bracket = r.label.find(']');
    // Skips the bracket and the space after it: in "[AB] X1" the bracket is at 3, so the text
    // starts at 5 and gives "X1". The length test keeps substr from being called past the end when
    // the label stops at the bracket.
    r.modelText = bracket == std::string::npos || bracket + 2 > r.label.size() ? "" : r.label.substr(bracket + 2);
    r.modelID = modelID;
    r.address = Field(ip, ipSize);
    r.port = port;
    // No lookup is needed, because modelID is already set.
    return Finish(r, ctx, out, false);
}

bool FromKtnc(const tagKtncDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    if (!OneOf(ctx.selection, {"All", "KT&C"})) return false;
    Row r;
    r.code = DISCOVERY_KTNC;
    // Colons are removed first, so the MAC may come with or without them.
    MacFromDigits(Field(in.MACAddress, sizeof in.MACAddress), r);
    if (Known(ctx, r.macField)) return false;
    r.modelText = Field(in.Model, sizeof in.Model);
    r.label = Cut("[KT&C] " + r.modelText);
    r.address = Field(in.IPAddress, sizeof in.IPAddress);
    // The cast keeps the low 16 bits of the port.
    r.port = static_cast<uint16_t>(in.Port);
    return Finish(r, ctx, out, true);
}

std::string ActiModelText(const char* code, size_t size) {
    std::string text = Field(code, size);
    // "ABC1234" becomes "ABC-1234". Codes of three characters or fewer stay as they are.
    if (text.size() > 3) text.insert(3, "-");
    return text;
}

bool FromActi(const tagActiDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    if (!OneOf(ctx.selection, {"All", "ACTi"})) return false;
    Row r;
    r.code = DISCOVERY_ACTI;
    MacFromDigits(Field(in.MACAddress, sizeof in.MACAddress), r);
    if (Known(ctx, r.macField)) return false;
    r.modelText = ActiModelText(in.ModelCode, sizeof in.ModelCode);
    r.label = "[ACTi] " + r.modelText;
    r.address = Field(in.IPAddress, sizeof in.IPAddress);
    r.port = static_cast<uint16_t>(in.Port);
    return Finish(r, ctx, out, true);
}

bool FromHarvelle(CHarvelleDeviceObject& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    if (!OneOf(ctx.selection, {"All", "Harvelle Lumvane"})) return false;
    Row r;
    r.code = DISCOVERY_HARVELLE;
    // The known-device test right after this needs macField, so the MAC is split before the model
    // is read.
    MacFromDigits(in.GetMACAddress(), r);
    if (Known(ctx, r.macField)) return false;
    // That firm's own recorder models are never added; their names are not
    // known here, so none is held back.
    r.modelText = Cut(in.GetModel());
    r.label = Cut("[Harvelle Lumvane] " + r.modelText);
    r.address = in.GetIPAddress();
    r.port = in.GetPort();
    return Finish(r, ctx, out, true);
}

bool FromFlexWatch(const tagSfiDeviceInfo& in, int port, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    if (!OneOf(ctx.selection, {"All", "Wooju/TNH", "Seyeon", "Weskomar"})) return false;
    Row r;
    r.code = DISCOVERY_FLEXWATCH;
    // Unlike the other sources, no separators are removed here, so the field is expected to hold
    // bare digits.
    SplitMac(Field(in.MACAddress, sizeof in.MACAddress), r.macField, r.compact);
    if (Known(ctx, r.macField)) return false;
    r.modelText = Cut(NormalizeBrandModelName(Upper(TrimRight(Field(in.ModelName, sizeof in.ModelName)))));
    // The name is already in upper case, so "wk-200" passes this test as "WK-200". Names with
    // another beginning are not reported.
    if (r.modelText.compare(0, 2, "WK") != 0) return false;
    r.label = Cut(TrimRight("[WK] " + r.modelText));
    r.address = Field(in.IPAddress, sizeof in.IPAddress);
    r.port = static_cast<uint16_t>(port);
    return Finish(r, ctx, out, true);
}

// A device is taken only when the selection and the maker name in its answer belong together.
// "All" matches no branch, in line with DiscoverySteps, which runs no UPnP search for it. The
// maker is compared in upper case, the selection as written.
bool FromUpnp(const tagUPnPDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out) {
    const std::string maker = Upper(Field(in.ManufacturerName, sizeof in.ManufacturerName));
    const std::string modelName = Field(in.ModelName, sizeof in.ModelName);
    const std::string modelNumber = Field(in.ModelNumber, sizeof in.ModelNumber);
    Row r;
    const std::string& s = ctx.selection;
    if (s == "Axis" && maker == "AXIS") {
        r.code = DISCOVERY_AXIS;
        const std::string trimmed = TrimRight(modelName);
        // Drops the first five characters, a four-letter maker name and its space: "ABCD X100"
        // leaves "X100". A name of five characters or fewer leaves an empty model text.
        r.modelText = trimmed.size() > 5 ? trimmed.substr(5) : "";
        r.label = "[Axis] " + r.modelText;
        r.proposeName = false;
    } else if (s == "CNB" && maker == "CNB") {
        r.code = DISCOVERY_CNB;
        r.modelText = TrimRight(modelName);
        r.label = TrimRight("[CNB] " + r.modelText);
        r.proposeName = false;
    } else if (s == "D-Link" && maker == "D-LINK") {
        r.code = DISCOVERY_DLINK;
        r.modelText = modelNumber;
        r.label = "[D-Link] " + modelNumber;
    } else if (s == "Toshiba" && maker == "TOSHIBA") {
        r.code = DISCOVERY_TOSHIBA;
        r.modelText = modelNumber;
        // A model number of the form "AB1/AB2" is looked up under its first part, "AB1", while the
        // model text keeps the whole. With no slash, or one at the very start, the full number is
        // used.
        const size_t slash = modelNumber.find('/');
        r.label =
            "[Toshiba] " + (slash == std::string::npos || slash == 0 ? modelNumber : modelNumber.substr(0, slash));
    } else if (s == "UDP" && maker == "CAP") {
        r.code = DISCOVERY_CAP;
        r.modelText = modelName;
        r.label = "[UDP] " + modelName;
    } else if (s == "Panasonic" && maker == "PANASONIC") {
        r.code = DISCOVERY_PANASONIC;
        r.modelText = modelNumber;
        r.label = "[Panasonic] " + modelNumber;
    } else if (s == "Zavio" && maker == "ZAVIO") {
        r.code = DISCOVERY_ZAVIO;
        r.modelText = modelNumber;
        r.label = "[Zavio] " + modelNumber;
    } else {
        return false;
    }
    // Both texts are cut once here for all branches, before the label is used for the lookup.
    r.modelText = Cut(r.modelText);
    r.label = Cut(r.label);
    const std::string serial = Field(in.SerialNumber, sizeof in.SerialNumber);
    // The serial number serves as the MAC. When it is empty, the MAC stays empty and the
    // known-device test is skipped.
    if (!serial.empty()) {
        MacFromDigits(serial, r);
        if (Known(ctx, r.macField)) return false;
    }
    r.address = UpnpAddress(Field(in.PresentationURL, sizeof in.PresentationURL));
    // Two makers are refused without a MAC; the others may be listed without one and then carry
    // just the model text as their name.
    const bool needMac = r.code == DISCOVERY_AXIS || r.code == DISCOVERY_CNB;
    return Finish(r, ctx, out, true, needMac);
}

// Gives the searches for a selection. A selection that is not listed gets no steps. A new name has
// to be added here and in the From function that accepts its results.
std::vector<DiscoveryStep> DiscoverySteps(const std::string& s) {
    using S = DiscoveryStep;
    if (s == "All" || s == "Weskomar") return {S::FlexWatchSearch, S::RecorderSearch};
    if (s == "Zyvora" || s == "Ferrowyn") return {S::BusyBar, S::RecorderSearch};
    if (s == "Axis") return {S::UpnpHelper};
    if (s == "Sony") return {S::BusyBar, S::CameraHelper};
    if (s == "CNB") return {S::UpnpHelper, S::RecorderSearch};
    if (s == "Seyeon") return {S::FlexWatchSearch};
    if (s == "KT&C") return {S::BusyBar, S::KtncSearch, S::RecorderSearch};
    if (s == "ACTi") return {S::BusyBar, S::ActiSearch};
    if (s == "Harvelle Lumvane") return {S::HarvelleSearch};
    if (OneOf(s, {"D-Link", "Toshiba", "UDP", "Panasonic", "Zavio"})) return {S::UpnpHelper};
    return {};
}

// Two selections get 30000, a tenth of the value used for the rest.
UINT DiscoveryTimeout(const std::string& s) { return s == "Sony" || s == "KT&C" ? 30000 : 300000; }

// Counts carry a leading space: 1 gives " 1 Item" and 3 gives " 3 Items". With no rows the result
// is either empty or the caller's own text, without that space.
std::string FoundCountText(size_t rows, bool keepEmpty, const char* noneText) {
    if (rows == 0) return keepEmpty ? "" : noneText;
    return " " + std::to_string(rows) + (rows == 1 ? " Item" : " Items");
}

// A MAC, when given, decides alone: if no row has it, the address is not tried. The returned
// pointer refers into rows and becomes invalid when that vector changes.
const tagDiscoveredDevice* FindDiscoveredRow(const std::vector<tagDiscoveredDevice>& rows, const std::string& mac,
                                             const std::string& address) {
    if (!mac.empty()) {
        for (const tagDiscoveredDevice& r : rows)
            if (mac == r.MACAddress) return &r;
        return nullptr;
    }
    // Stops here with neither key, as an empty address would otherwise match a row whose address
    // is empty.
    if (address.empty()) return nullptr;
    for (const tagDiscoveredDevice& r : rows)
        if (address == r.IPAddress) return &r;
    return nullptr;
}

}  // namespace devices

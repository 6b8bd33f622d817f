/*
 * Turns what the device searches report into rows for the list of found devices. TakeRelayRecord
 * checks a WM_COPYDATA message and copies its record out, while KtncDeviceFromRecord unpacks the
 * raw bytes of a control's event. The functions named Make...FoundEntry then build one row from
 * one record, with MAC, address, port and label, and return false for a record that gets no row.
 * They reset the entry first and fill it as they go, so after false its contents may be partial
 * and must not be used. Nothing here keeps state between calls.
 */
#include <quorlan/Discovery.h>

#include <quorlan/Quorlan.h>

#include <zyvcommon/Console.h>
#include <win/utf8text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A text of a field of the record, ending at its first zero or at max bytes.
std::string FieldText(const BYTE* p, size_t max) {
    // The bound is tested before the byte, so a field filled to its last byte without a zero is
    // not read beyond max.
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void Trace(const char* what, ULONG_PTR code, DWORD size) {
    CConsole::Trace("Discovery record %lu dropped (%s, %u bytes)\n", static_cast<unsigned long>(code), what, size);
}

}  // namespace

// The record must hold at least KTNC_RECORD_SIZE bytes; OnHostedControlEvent checks that before
// the call, and nothing is checked here. The address is cut at 15 characters, the length of the
// longest dotted IPv4 text. The port is copied bytewise, so its offset needs no alignment and its
// bytes are taken in the machine's own order.
tagKtncDeviceInfo KtncDeviceFromRecord(const BYTE* record) {
    tagKtncDeviceInfo info{};
    zyv::Utf8CopyToField(info.Name, FieldText(record + KTNC_RECORD_NAME, 255).c_str());
    zyv::Utf8CopyToField(info.Address, FieldText(record + KTNC_RECORD_ADDRESS, 15).c_str());
    std::memcpy(&info.Port, record + KTNC_RECORD_PORT, 4);
    zyv::Utf8CopyToField(info.MAC, FieldText(record + KTNC_RECORD_MAC, 255).c_str());
    return info;
}

// A refused message returns r with its kind still None, which the caller takes as nothing to
// deliver. A record must have exactly the size of its structure, because its bytes are laid over
// that structure unchanged.
RelayRecord TakeRelayRecord(HWND sender, const COPYDATASTRUCT* data, bool senderOwnsWindow) {
    (void)sender;
    RelayRecord r;
    if (!data) return r;
    DWORD want = 0;
    RelayKind kind = RelayKind::None;
    switch (data->dwData) {
    case CD_SEARCHRESULT: want = sizeof(tagSearchResultInfo), kind = RelayKind::SearchResult; break;
    case CD_CAMERADISCOVERED: want = sizeof(tagDiscoveredCameraInfo), kind = RelayKind::CameraDiscovered; break;
    case CD_UPNPDEVICE: want = sizeof(tagUPnPDeviceInfo), kind = RelayKind::UPnPDevice; break;
    // The end of a search returns before the size check, so data sent along with it is ignored.
    case CD_UPNPSEARCHEND: r.kind = RelayKind::UPnPSearchEnd; return r;
    default: return r;
    }
    if (data->cbData != want || (want && !data->lpData)) {
        Trace("wrong size", data->dwData, data->cbData);
        return r;
    }
    // For these two kinds the caller goes on to store the sender's window, hence the ownership
    // test; a search result is taken without it.
    const bool namesSender = kind == RelayKind::CameraDiscovered || kind == RelayKind::UPnPDevice;
    if (namesSender && !senderOwnsWindow) {
        Trace("window of another process", data->dwData, data->cbData);
        return r;
    }
    // One copy serves all three kinds: the caller reads r.search, r.camera or r.upnp according to
    // the kind, so these members must share their storage.
    std::memcpy(&r.search, data->lpData, want);
    r.kind = kind;
    r.keepSender = namesSender;
    return r;
}

// ---- the found-device list's rows ------------------------------------------------

const char* const kVendorFilterTexts[kFilterCount] = {"None",     "All",         "ACTi", "Axis", "CNB",
                                                      "KT&C",     "Weskomar",    "Seyeon Tech", "Sony"};

// Axis, CNB, Weskomar and Seyeon all map to the one UPnP search, so MakeUPnPFoundEntry has to sort
// out the other vendors' devices afterwards. A filter without a case, such as None, starts
// nothing.
FilterSearches SearchesOfFilter(int filter) {
    FilterSearches s;
    switch (filter) {
    case kFilterAll: s.camera = s.upnp = s.ktnc = s.acti = s.busy = true; break;
    case kFilterActi: s.acti = s.busy = true; break;
    case kFilterAxis:
    case kFilterCnb:
    case kFilterWeskomar:
    case kFilterSeyeon: s.upnp = s.busy = true; break;
    case kFilterKtnc: s.ktnc = true; break;
    case kFilterSony: s.camera = true; break;
    default: break;
    }
    return s;
}

namespace {

std::string FoundUpper(std::string s) {
    // The cast matters: toupper is undefined for a negative char, which bytes above 127 would be
    // where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string FoundLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string FoundWithout(std::string s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// Splits at commas, trims the spaces around an item, keeps those inside it and drops empty items:
// "A, ,B C " gives "A" and "B C". The final zero counts as one more comma, so the last item is
// stored by the same branch.
std::vector<std::string> FoundSplitList(const CString& text) {
    std::vector<std::string> out;
    std::string item;
    for (const char* p = text.GetString();; ++p) {
        if (*p == ',' || !*p) {
            while (!item.empty() && item.back() == ' ') item.pop_back();
            if (!item.empty()) out.push_back(item);
            item.clear();
            if (!*p) break;
        } else if (*p != ' ' || !item.empty()) {
            item += *p;
        }
    }
    return out;
}

// "aa:bb:cc:dd:ee:ff" of twelve hexadecimal digits; false for anything else.
bool FoundMac(const std::string& digits, char (&mac)[256]) {
    if (digits.size() != 12) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Each "%.2s" takes two characters from its own offset, which the length check above
    // guarantees to exist.
    std::snprintf(mac, sizeof mac, "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", digits.c_str(), digits.c_str() + 2,
                  digits.c_str() + 4, digits.c_str() + 6, digits.c_str() + 8, digits.c_str() + 10);
    return true;
}

void FoundCopy(char (&to)[256], const std::string& text) { zyv::Utf8CopyToField(to, text.c_str()); }

}  // namespace

// Maps a reported model name to its catalog spelling, or returns it unchanged if none fits. Each
// catalog name is tried in upper case, with and without hyphens, and names on the short list also
// without their final C. So "WSKI2110" meets "WSK-I2110" with its hyphen removed and returns
// "WSK-i2110C". The reported text is compared as it arrives, so its case matters.
CString NormalizeOemModelName(const CString& name) {
    static const char kDefaultNames[] =
        "WSK-i2110C, WSK-i2120C, WSK-i2130C, WSK-i3100, WSK-i3200, WSK-i3300, WSK-i4100, WSK-i4200, WSK-i5100, "
        "WSK-i5200, WSK-i6100, WSK-i6200, WSK-i7100, WSK-i8100, WSK-i9100";
    static const char kDefaultShortC[] = "WSK-i2110C, WSK-i2120C, WSK-i2130C";
    const std::string reported = name.GetString();
    const std::vector<std::string> shortC = FoundSplitList(ReadProductSetting("OemModelNamesShortC", kDefaultShortC));
    // The first catalog name that fits wins, so the order of the setting decides between names
    // with a common form.
    for (const std::string& catalog : FoundSplitList(ReadProductSetting("OemModelNames", kDefaultNames))) {
        std::vector<std::string> forms{FoundUpper(catalog)};
        if (std::find(shortC.begin(), shortC.end(), catalog) != shortC.end() && forms[0].size() > 1 &&
            forms[0].back() == 'C')
            forms.push_back(forms[0].substr(0, forms[0].size() - 1));
        for (const std::string& form : forms)
            if (reported == form || reported == FoundWithout(form, '-')) return CString(catalog.c_str());
    }
    return name;
}

void UPnPHostAndPort(const CString& url, CString& host, LONG& port) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = url.GetString();; ++p) {
        if (*p == '/' || !*p) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (!*p) break;
        } else {
            part += *p;
        }
    }
    const std::string hostPart = parts.size() >= 2 ? parts[1] : std::string();
    const size_t colon = hostPart.find(':');
    port = 80;
    if (colon != std::string::npos && colon > 0) {
        host = hostPart.substr(0, colon).c_str();
        port = std::atol(hostPart.c_str() + colon + 1);
    } else {
        host = hostPart.c_str();
    }
}

// The device's serial number serves as its MAC: once colons are removed it must be twelve
// hexadecimal digits, or the device is refused. The maker's name then picks the vendor, and the
// filter has the last word.
bool MakeUPnPFoundEntry(const tagUPnPDeviceInfo& info, int filter, DISCOVERED_DEVICE_INFO& entry) {
    entry = DISCOVERED_DEVICE_INFO{};
    const std::string serial = FoundWithout(FieldText(reinterpret_cast<const BYTE*>(info.SerialNumber), 256), ':');
    if (!FoundMac(serial, entry.MAC)) return false;
    const std::string maker = FoundLower(FieldText(reinterpret_cast<const BYTE*>(info.ManufacturerName), 256));
    const std::string modelName = FieldText(reinterpret_cast<const BYTE*>(info.ModelName), 256);
    std::string vendor, model;
    // Makers are matched by a part of their lower-case name, and the first match wins, so the
    // order of these tests counts.
    if (maker.find("cnb") != std::string::npos) {
        vendor = "CNB", entry.VendorCode = 9, model = modelName;
    } else if (maker.find("axis") != std::string::npos) {
        vendor = "Axis", entry.VendorCode = 6;
        const size_t first = modelName.find(' ');
        if (first != std::string::npos) {
            // The Axis model is the second word of the name: in "AXIS M1011 Network Camera" the
            // word starts at 5 and the next space is at 10, giving "M1011". If no space follows,
            // the length is huge and substr stops at the end of the text. A one-word name leaves
            // the model empty.
            const size_t from = modelName.find_first_not_of(' ', first);
            if (from != std::string::npos) model = modelName.substr(from, modelName.find(' ', from) - from);
        }
    } else if (maker.find("seyeon") != std::string::npos) {
        vendor = "Seyeon Tech", entry.VendorCode = 11, model = modelName;
    } else if (maker.find("wesko") != std::string::npos) {
        vendor = "Weskomar", entry.VendorCode = 100, model = NormalizeOemModelName(modelName.c_str()).GetString();
    } else {
        return false;
    }
    const int code = entry.VendorCode;
    // These numbers must stay the same as the VendorCode values set above, or a vendor's own
    // filter would drop its devices.
    const bool taken = (filter == kFilterAll) || (filter == kFilterAxis && code == 6) ||
                       (filter == kFilterCnb && code == 9) || (filter == kFilterWeskomar && code == 100) ||
                       (filter == kFilterSeyeon && code == 11);
    if (!taken) return false;
    CString host;
    LONG port = 80;
    UPnPHostAndPort(FieldText(reinterpret_cast<const BYTE*>(info.PresentationURL), 256).c_str(), host, port);
    FoundCopy(entry.Address, host.GetString());
    entry.Port = port;
    std::snprintf(entry.Label, sizeof entry.Label, "[%s] %s", vendor.c_str(), model.c_str());
    return true;
}

// Stricter than the KT&C and ACTi versions: the MAC must be well formed and the model present. The
// address alone may be empty.
bool MakeSonyFoundEntry(const tagDiscoveredCameraInfo& info, DISCOVERED_DEVICE_INFO& entry) {
    entry = DISCOVERED_DEVICE_INFO{};
    const std::string address = FieldText(reinterpret_cast<const BYTE*>(info.IPAddress), 256);
    const std::string mac = FieldText(reinterpret_cast<const BYTE*>(info.MACAddress), 256);
    const std::string model = FieldText(reinterpret_cast<const BYTE*>(info.ModelName), 256);
    if (address.empty() && mac.empty()) return false;
    // Six pairs joined with "-": characters 1-2, 4-5, ... 16-17.
    if (mac.size() != 17) return false;
    std::string digits;
    // Steps through the pairs at 0, 3, up to 15. A hyphen must follow each pair but the last,
    // where i + 2 is 17, the end of the text.
    for (size_t i = 0; i < 17; i += 3) {
        if (i + 2 < 17 && mac[i + 2] != '-') return false;
        digits += mac.substr(i, 2);
    }
    if (!FoundMac(digits, entry.MAC) || model.empty()) return false;
    entry.VendorCode = 8;
    FoundCopy(entry.Address, address);
    std::snprintf(entry.Label, sizeof entry.Label, "[Sony] %s", model.c_str());
    // No port is taken from this record; -1 stands in its place.
    entry.Port = -1;
    return true;
}

// Either an address or a MAC is enough here, and the MAC is copied as received, without the form
// check of the UPnP and Sony rows.
bool MakeKtncFoundEntry(const tagKtncDeviceInfo& info, DISCOVERED_DEVICE_INFO& entry) {
    entry = DISCOVERED_DEVICE_INFO{};
    const std::string address = FieldText(reinterpret_cast<const BYTE*>(info.Address), 256);
    const std::string mac = FieldText(reinterpret_cast<const BYTE*>(info.MAC), 256);
    if (address.empty() && mac.empty()) return false;
    FoundCopy(entry.Address, address);
    FoundCopy(entry.MAC, mac);
    std::snprintf(entry.Label, sizeof entry.Label, "[KT&C] %s",
                  FieldText(reinterpret_cast<const BYTE*>(info.Name), 256).c_str());
    entry.Port = info.Port;
    return true;
}

bool MakeActiFoundEntry(const tagActiDiscoveryResult& info, DISCOVERED_DEVICE_INFO& entry) {
    entry = DISCOVERED_DEVICE_INFO{};
    const std::string address = FieldText(reinterpret_cast<const BYTE*>(info.IPAddress), sizeof info.IPAddress);
    const std::string mac = FieldText(reinterpret_cast<const BYTE*>(info.MACAddress), sizeof info.MACAddress);
    // The model code need not be terminated: it ends at its eighth byte.
    std::string model = FieldText(reinterpret_cast<const BYTE*>(info.ModelCode), sizeof info.ModelCode);
    if (address.empty() && mac.empty()) return false;
    // A hyphen is set after the third character, so "ABC1234" is shown as "ABC-1234"; a code of
    // three characters or fewer stays as it is.
    if (model.size() > 3) model.insert(3, "-");
    FoundCopy(entry.Address, address);
    FoundCopy(entry.MAC, mac);
    std::snprintf(entry.Label, sizeof entry.Label, "[ACTi] %s", model.c_str());
    entry.Port = static_cast<LONG>(info.Port);
    return true;
}

// The text starts with a space so that it can follow a caption: " 1 Item", " 5 Items". For zero,
// keepEmpty chooses between no text and " Not Found".
CString FoundCountText(size_t count, bool keepEmpty) {
    CString text;
    if (count == 0)
        text = keepEmpty ? "" : " Not Found";
    else
        text.Format(count == 1 ? " %d Item" : " %d Items", static_cast<int>(count));
    return text;
}

/*
 * Stateless helpers that turn what a device form works with (a typed port, a connection type text,
 * a vendor code, a discovered address, a model label) into checked values and into a shape saying
 * which labels and fields apply. Connection types are compared as texts loaded from string
 * resources, so the ids offered by ConnectionTypesFor meet the tests in ShapeFor through
 * StringText. PortsForDiscovery takes the port out of the address with SplitDiscoveryAddress
 * before it chooses by source code.
 */
#include <devices/DeviceForm.h>

#include <mfc/afxwin.h>

#include <cstdlib>

namespace devices {

bool ParsePortText(const std::string& text, int& port) {
    // Five digits at most keep n at 99999 or below, so it cannot overflow before the range test.
    // "00080" gives 80; "65536" and "+80" are refused and leave port untouched.
    if (text.empty() || text.size() > 5) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > 65535) return false;
    port = n;
    return true;
}

std::string StringText(unsigned id) {
    CString s;
    s.LoadString(id);
    return s.GetString();
}

std::string NormalizeConnectionType(const std::string& type) {
    const std::string domain = StringText(IDS_CT_DOMAIN);
    // ShapeFor compares whole texts, so a type that lacks just the final space of the domain
    // string gets it back here.
    if (!domain.empty() && domain.back() == ' ' && type == domain.substr(0, domain.size() - 1)) return domain;
    return type;
}

std::vector<unsigned> ConnectionTypesFor(int vendorCode) {
    if (vendorCode == kVendorDdnsUser) return {IDS_CT_STATIC, IDS_CT_DDNS, IDS_CT_DOMAIN};
    return {IDS_CT_STATIC, IDS_CT_DOMAIN};
}

ConnectionShape ShapeFor(const std::string& type, int vendorCode, bool editDialog) {
    ConnectionShape s;
    auto resetTo = [&](unsigned address) {
        s.known = s.reset = true;
        s.addressLabel = address;
        s.portLabel = 661;  // "Порт:"
        s.clearAddress = s.clearPort = true;
    };
    if (type == StringText(IDS_CT_STATIC)) {
        resetTo(406);  // "IP-адрес:"
        s.macLabel = 555;
        s.macNormalWeight = true;
        s.showIp = true;
    } else if (type == StringText(IDS_CT_DOMAIN)) {
        resetTo(407);  // "Доменное имя :"
        s.macLabel = 555;
        s.macNormalWeight = true;
        s.showText = true;
    } else if (type == kConnectionPstn) {
        resetTo(408);  // "Номер телефона:"
        s.showText = editDialog;
    } else if (type == StringText(IDS_CT_DDNS) && vendorCode == kVendorDdnsUser) {
        // This branch must stand before the general DDNS test below, which would otherwise take
        // this vendor too and give it no labels.
        s.known = true;
        s.hideMac = true;
        s.addressLabel = 660;  // "Адрес сервера:"
        s.portLabel = 662;     // "ID пользователя:"
        s.clearAddress = s.clearPort = true;
        s.showText = true;
    } else if (type == StringText(IDS_CT_DYNAMIC) || type == StringText(IDS_CT_DYNAMIC_MAC) ||
               type == StringText(IDS_CT_DDNS)) {
        s.known = true;
        s.showText = true;
    }
    return s;
}

DiscoveryPorts PortsForDiscovery(int sourceCode, int recordPort, const std::string& address) {
    int fields[4];
    int addressPort = -1;
    SplitDiscoveryAddress(address, fields, addressPort);
    DiscoveryPorts p;
    // Keeps the low 16 bits: 65616 becomes 80.
    const int port = recordPort & 0xFFFF;
    switch (sourceCode) {
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        p.port = port;
        p.text = std::to_string(port);
        break;
    case 3:
        p.port = addressPort >= 0 ? addressPort : 80;
        p.port2 = 554;
        p.text = std::to_string(p.port) + ", 554";
        break;
    case 5:
        p.port = addressPort >= 0 ? addressPort : 80;
        p.text = std::to_string(p.port);
        break;
    case 10:
    case 11:
        p.port = 80;
        p.text = "80";
        break;
    default: break;
    }
    return p;
}

void SplitDiscoveryAddress(const std::string& address, int (&fields)[4], int& addressPort) {
    addressPort = -1;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = i < 3 ? address.find('.', at) : std::string::npos;
        const std::string part =
            at <= address.size() ? address.substr(at, dot == std::string::npos ? std::string::npos : dot - at) : "";
        fields[i] = std::atoi(part.c_str());
        if (i == 3) {
            const size_t colon = part.find(':');
            if (colon != std::string::npos) addressPort = std::atoi(part.c_str() + colon + 1);
        }
        // One past the end marks the text as used up, so the missing parts read as 0: "10.7" gives
        // 10, 7, 0, 0.
        at = dot == std::string::npos ? address.size() + 1 : dot + 1;
    }
}

bool SplitModelLabel(const std::string& label, std::string& manufacturer, std::string& model) {
    manufacturer.clear();
    model.clear();
    const size_t cut = label.find("] ");
    if (cut == std::string::npos) return false;
    // For "[Maker] M-10" cut is 6: five characters from index 1 give "Maker", and the text from
    // index 8 gives "M-10".
    manufacturer = cut >= 1 ? label.substr(1, cut - 1) : "";
    model = label.substr(cut + 2);
    return true;
}

}  // namespace devices

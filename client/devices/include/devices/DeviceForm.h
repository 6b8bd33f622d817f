// The decisions of the add and edit device dialogs, as plain functions:
// the port texts they accept, the connection types a vendor is offered, how
// a connection type reshapes the address and port fields, and the ports a
// discovered device starts with.
#pragma once

#include <string>
#include <vector>

namespace devices {

// Strings of the device dialogs' connection types.
enum : unsigned {
    IDS_CT_STATIC = 553,       // "Статический IP-адрес"
    IDS_CT_DOMAIN = 554,       // "Доменное имя " (with its trailing blank)
    IDS_CT_DDNS = 678,         // "Динамический IP-адрес - DDNS"
    IDS_CT_DYNAMIC_MAC = 679,  // "Динамический IP-адрес - МАС"
    IDS_CT_DYNAMIC = 583,      // "Динамический IP-адрес"
};
// The telephone type has no string of its own.
inline constexpr const char* kConnectionPstn = "PSTN / ISDN";

// The vendor codes with rules of their own.
constexpr int kVendorDdnsUser = 3;   // DDNS by server address and user ID; user "Администратор"
constexpr int kVendorFourPorts = 5;  // four ports; a domain name takes one

// A port typed as text: digits only, 0 to 65535. False for anything else
// (an empty text, a sign, a letter anywhere, a number past 65535).
bool ParsePortText(const std::string& text, int& port);

// The connection type as the dialogs compare it: "Доменное имя" written
// without its trailing blank (as imports store it) is the domain-name type.
std::string NormalizeConnectionType(const std::string& type);

// The string ids of the types offered to a vendor, in their order.
std::vector<unsigned> ConnectionTypesFor(int vendorCode);

// How a connection type shapes the address and port rows. A label of 0
// keeps the label's last text.
struct ConnectionShape {
    bool known = false;  // one of the handled types
    bool reset = false;  // MAC row shown, labels set back, address and port texts emptied
    unsigned addressLabel = 0;
    unsigned macLabel = 0;
    bool macNormalWeight = false;
    bool hideMac = false;
    unsigned portLabel = 0;
    bool clearAddress = false, clearPort = false;
    bool showText = false, showIp = false;  // neither: as they are
};
ConnectionShape ShapeFor(const std::string& type, int vendorCode, bool editDialog);
// The text of a string of the table.
std::string StringText(unsigned id);

// Ports of a device found by a LAN search, by its source code.
struct DiscoveryPorts {
    int port = 0, port2 = 0;
    std::string text;
};
DiscoveryPorts PortsForDiscovery(int sourceCode, int recordPort, const std::string& address);
// The address cut at its first three "." into four numbers (atoi each, the
// fourth stopping at ":"); addressPort the number after ":" or -1.
void SplitDiscoveryAddress(const std::string& address, int (&fields)[4], int& addressPort);

// "[manufacturer] model" cut at its first "] "; false (both empty) without one.
bool SplitModelLabel(const std::string& label, std::string& manufacturer, std::string& model);

}  // namespace devices

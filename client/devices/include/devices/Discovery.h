// The devices the LAN searches report, as the device manager lists them: the
// record of one found device, and how each search's result becomes one
// (which fields it takes, how its MAC address and model are normalised, which
// results are dropped). The rules are plain functions over the received
// record and a small context, so they are tested without a window.
#pragma once

#include <shell/DiscoveryRecords.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One device found by a LAN search (zero-filled before it is filled); the
// add-device dialog receives a copy of the whole record.
struct tagDiscoveredDevice {
    int SourceCode;       // DiscoverySource
    int ModelID;          // Model row of the device
    char Name[256];       // proposed name: "%s - %s" of model text and compact MAC
    char ModelText[256];  // model as the device reports it, normalised
    char Label[256];      // "[manufacturer] model", the Model table's ModelName
    char Manufacturer[256];
    char MACAddress[256];  // six groups joined by ":" (the duplicate key)
    char IPAddress[256];
    uint16_t Port;  // 0 when the source gives none
};

// The KT&C discovery control's result record, posted by the frame as a heap
// copy with WM_KTNCDEVICEFOUND.
struct tagKtncDeviceInfo {
    char Model[256];
    char IPAddress[16];
    int Port;
    char MACAddress[20];
};
static_assert(sizeof(tagKtncDeviceInfo) == 296);
static_assert(offsetof(tagKtncDeviceInfo, IPAddress) == 256 && offsetof(tagKtncDeviceInfo, Port) == 272 &&
              offsetof(tagKtncDeviceInfo, MACAddress) == 276);

// The device object of the Harvelle Lumvane network finder's event: the four
// property reads the manager makes, in the order of the control's interface.
class CHarvelleDeviceObject {
public:
    virtual ~CHarvelleDeviceObject() = default;
    virtual std::string GetIPAddress() = 0;
    virtual std::string GetMACAddress() = 0;
    virtual uint16_t GetPort() = 0;
    virtual std::string GetModel() = 0;
};

namespace devices {

// Which search found a device.
enum DiscoverySource : int {
    DISCOVERY_RECORDER = 2,   // LAN recorder search
    DISCOVERY_AXIS = 3,       // UPnP search
    DISCOVERY_SONY = 4,       // camera discovery program
    DISCOVERY_CNB = 5,        // UPnP search
    DISCOVERY_FLEXWATCH = 6,  // FlexWATCH discovery control
    DISCOVERY_KTNC = 7,       // KT&C discovery control
    DISCOVERY_ACTI = 8,       // ACTi UDP search
    DISCOVERY_HARVELLE = 9,   // Harvelle Lumvane network finder
    DISCOVERY_DLINK = 10,     // UPnP search, then Toshiba, "CAP", Panasonic, Zavio
    DISCOVERY_TOSHIBA = 11,
    DISCOVERY_CAP = 12,
    DISCOVERY_PANASONIC = 13,
    DISCOVERY_ZAVIO = 14,
};

// The manufacturer text of a source; recorders and FlexWATCH results by the
// brand in bits 24-30 of the model id.
std::string ManufacturerName(int sourceCode, int modelID);

// The six two-character groups of a MAC text from its start, joined by ":"
// (field) and joined without separators, upper-cased (compact). An empty text
// gives two empty texts.
void SplitMac(const std::string& text, std::string& field, std::string& compact);

// The address of a UPnP presentation URL: the text between "//" and the next
// "/" or the end (a ":port" kept); "" without "//".
std::string UpnpAddress(const std::string& url);

// What a handler needs besides the received record.
struct DiscoveryContext {
    std::string selection;                               // the manufacturer selected
    std::function<int(const std::string&)> findModelId;  // label -> ModelID, -1 when unknown
    std::function<std::string(int)> modelNameById;       // ModelID -> ModelName, "" when unknown
    std::function<bool(const std::string&)> isKnownMac;  // a row already holds this MAC field
};

// Each builds the row of one result; false when the result is dropped (not
// accepted by the selection, a MAC already listed, a model the Model table
// does not know, a field left empty). Texts longer than their field are cut
// at a character boundary.
bool FromCameraDiscovery(const tagDiscoveredCameraInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out);
bool FromRecorder(const char* ip, size_t ipSize, uint16_t port, const char* mac, size_t macSize, int modelID,
                  const DiscoveryContext& ctx, tagDiscoveredDevice& out);
bool FromKtnc(const tagKtncDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out);
// The ACTi model code as the search stored it (8 characters, not
// necessarily terminated), "-" put after its third character.
std::string ActiModelText(const char* code, size_t size);
bool FromActi(const tagActiDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out);
bool FromHarvelle(CHarvelleDeviceObject& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out);
bool FromFlexWatch(const tagSfiDeviceInfo& in, int port, const DiscoveryContext& ctx, tagDiscoveredDevice& out);
bool FromUpnp(const tagUPnPDeviceInfo& in, const DiscoveryContext& ctx, tagDiscoveredDevice& out);

// An OEM model code and its catalogue name; the code upper-case, without "-".
struct tagBrandModelName {
    const char* Code;
    const char* Name;
};
// The catalogue name of an OEM model code: "-" removed and upper-cased, the
// code is looked up in the table; a code not in it comes back as given. The
// application's table holds no rows (the OEM catalogue is not known here),
// so every code comes back unchanged.
std::string NormalizeBrandModelName(const std::string& code, std::span<const tagBrandModelName> table);
std::string NormalizeBrandModelName(const std::string& code);

// What StartDiscovery starts for a selection, in order.
enum class DiscoveryStep {
    FlexWatchSearch,  // string 803 when the control did not start, else busy bar and FindServer
    BusyBar,          // ProgressStartBusy
    RecorderSearch,   // CMainFrame::StartNvrSearch
    UpnpHelper,       // CMainFrame::LaunchUpnpSearchHelper (shows the busy bar itself)
    CameraHelper,     // CMainFrame::LaunchCameraDiscoveryHelper
    KtncSearch,       // CMainFrame::StartKtncDiscovery
    ActiSearch,       // CMainFrame::StartActiDiscoveryThread
    HarvelleSearch,   // dispatch method 1 of the network finder
};
std::vector<DiscoveryStep> DiscoverySteps(const std::string& selection);

// Milliseconds of the busy bar's time-out for a selection.
UINT DiscoveryTimeout(const std::string& selection);

// The count text under the discovery list: " %d Item", " %d Items", and
// for no row "" (keepEmpty) or noneText.
std::string FoundCountText(size_t rows, bool keepEmpty, const char* noneText);

// The discovery row a list row stands for (the list sorts, so it is found by
// its texts): the first row with exactly that MAC text when it is not empty,
// else the first with that address; null when none matches or both are empty.
const tagDiscoveredDevice* FindDiscoveredRow(const std::vector<tagDiscoveredDevice>& rows, const std::string& mac,
                                             const std::string& address);

}  // namespace devices

// The discovery relay of the setup program's frame: the helper programs'
// WM_COPYDATA records, the KT&C control's device record and the ACTi
// search's results, turned into what the camera assignment page takes.
#pragma once

#include <quorlan/DeviceRows.h>
#include <zyvcommon/DiscoveryRecords.h>
#include <zyvcommon/KtncControl.h>

#include <mfc/cstring.h>

#include <mfc/ctlsite.h>
#include <win/message.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>

// One ACTi result as the camera assignment page reads it from the frame
// (the same 60 bytes as the operator client's ACTi device record).
typedef tagActiDeviceInfo tagActiDiscoveryResult;

// Posted to the camera assignment page when an ACTi search found devices:
// wParam their number, lParam 0.
constexpr UINT WM_ACTIDISCOVERED = 0x4A1;
// Ends the page's discovery.
constexpr UINT WM_DISCOVERYEND = 0x8083;

// The KT&C control's device record behind its event 9.
constexpr size_t KTNC_RECORD_NAME = 0;
constexpr size_t KTNC_RECORD_ADDRESS = 256;  // up to 15 characters
constexpr size_t KTNC_RECORD_PORT = 272;     // 32-bit
constexpr size_t KTNC_RECORD_MAC = 276;      // up to 255 characters
constexpr size_t KTNC_RECORD_SIZE = 532;

struct tagKtncDeviceInfo {
    char Name[256];
    char Address[256];
    LONG Port;
    char MAC[256];
};

// The frame hosts the KT&C bridge discovery control hidden, as control id
// 1552 with window text "KTnCSession".
// The frame's tagKtncDeviceInfo of a control's device record (texts cut to
// their limits and terminated).
tagKtncDeviceInfo KtncDeviceFromRecord(const BYTE* record);

// The record a WM_COPYDATA carries, when it is one the relay takes.
enum class RelayKind { None, SearchResult, CameraDiscovered, UPnPDevice, UPnPSearchEnd };
struct RelayRecord {
    RelayKind kind = RelayKind::None;
    bool keepSender = false;  // 32903 and 32904 name their window in wParam
    union {
        tagSearchResultInfo search;
        tagDiscoveredCameraInfo camera;
        tagUPnPDeviceInfo upnp;
    };
    RelayRecord() : search{} {}
};

// Copies a record at its fixed size. A record of another size, or a 32903
// or 32904 whose wParam window does not belong to the process that sent it,
// is dropped (kind None) and traced.
RelayRecord TakeRelayRecord(HWND sender, const COPYDATASTRUCT* data, bool senderOwnsWindow);

// An ACTi reply becomes the page's record through MakeActiDeviceInfo
// (zyvcommon/ActiSearch.h).

// ---- the found-device list's rows ------------------------------------------------
// The vendor filter of the found-device list, in list order.
enum VendorFilter {
    kFilterNone = 0,
    kFilterAll,
    kFilterActi,
    kFilterAxis,
    kFilterCnb,
    kFilterKtnc,
    kFilterWeskomar,
    kFilterSeyeon,
    kFilterSony,
    kFilterCount
};
extern const char* const kVendorFilterTexts[kFilterCount];
// The searches a filter starts, and whether its search shows the busy bar.
struct FilterSearches {
    bool camera = false, upnp = false, ktnc = false, acti = false, busy = false;
};
FilterSearches SearchesOfFilter(int filter);

// A Weskomar model name as the UPnP finder reports it ("WSK-I2110C",
// "WSKI2110") in the catalog's spelling ("WSK-i2110C"); other names pass
// unchanged. The catalog's names are the installation setting
// "OemModelNames" (comma-separated); "OemModelNamesShortC" lists those whose
// forms without the final "C" match as well.
CString NormalizeOemModelName(const CString& name);

// How a found device's label must stand in the model catalog.
enum class CatalogCheck { None, ZeroOrMore, AboveZero };

// The row each search result makes, before the duplicate and catalog tests.
// False when the result is not to be listed: a filter that does not take
// it, an unknown vendor, no model, or a MAC that is not six hexadecimal
// pairs.
bool MakeUPnPFoundEntry(const tagUPnPDeviceInfo& info, int filter, DISCOVERED_DEVICE_INFO& entry);
bool MakeSonyFoundEntry(const tagDiscoveredCameraInfo& info, DISCOVERED_DEVICE_INFO& entry);
bool MakeKtncFoundEntry(const tagKtncDeviceInfo& info, DISCOVERED_DEVICE_INFO& entry);
bool MakeActiFoundEntry(const tagActiDiscoveryResult& info, DISCOVERED_DEVICE_INFO& entry);
// The host and port of a UPnP presentation address: the second non-empty
// part between "/"; a port after a ":", else 80.
void UPnPHostAndPort(const CString& url, CString& host, LONG& port);
// The count label: "" (keepEmpty) or " Not Found", " 1 Item", " %d Items".
CString FoundCountText(size_t count, bool keepEmpty);

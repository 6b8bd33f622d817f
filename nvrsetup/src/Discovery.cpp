#include <quorlan/Discovery.h>

#include <zyvcommon/Console.h>
#include <win/utf8text.h>

#include <cstring>
#include <string>

namespace {

// A text of a field of the record, ending at its first zero or at max bytes.
std::string FieldText(const BYTE* p, size_t max) {
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void Trace(const char* what, ULONG_PTR code, DWORD size) {
    CConsole::Trace("Discovery record %lu dropped (%s, %u bytes)\n", static_cast<unsigned long>(code), what, size);
}

}  // namespace

tagKtncDeviceInfo KtncDeviceFromRecord(const BYTE* record) {
    tagKtncDeviceInfo info{};
    zyv::Utf8CopyToField(info.Name, FieldText(record + KTNC_RECORD_NAME, 255).c_str());
    zyv::Utf8CopyToField(info.Address, FieldText(record + KTNC_RECORD_ADDRESS, 15).c_str());
    std::memcpy(&info.Port, record + KTNC_RECORD_PORT, 4);
    zyv::Utf8CopyToField(info.MAC, FieldText(record + KTNC_RECORD_MAC, 255).c_str());
    return info;
}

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
    case CD_UPNPSEARCHEND: r.kind = RelayKind::UPnPSearchEnd; return r;
    default: return r;
    }
    if (data->cbData != want || (want && !data->lpData)) {
        Trace("wrong size", data->dwData, data->cbData);
        return r;
    }
    const bool namesSender = kind == RelayKind::CameraDiscovered || kind == RelayKind::UPnPDevice;
    if (namesSender && !senderOwnsWindow) {
        Trace("window of another process", data->dwData, data->cbData);
        return r;
    }
    std::memcpy(&r.search, data->lpData, want);
    r.kind = kind;
    r.keepSender = namesSender;
    return r;
}

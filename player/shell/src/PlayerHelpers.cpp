/*
 * Keeps sets of channels 1 to 128 as bit masks and gathers small conversions the player's pages
 * share. A mask is two halves of two 32-bit words each, where the low half holds channels 1 to 64
 * and the optional high half 65 to 128. Setting and testing both find their word through one
 * helper, so the bit layout is decided in a single place, and the tile and cell lookups are built
 * on those tests. The rest stands alone: model, error code, path and text helpers, a YUY2 picture
 * conversion and the placing of dialog controls.
 */
#include <playershell/PlayerHelpers.h>

#include <mfc/wnd.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/ModelId.h>

#include <win/files.h>

#include <cstring>
#include <vector>

// Maps the vendor group to the recorder type, with 0 for a group that has none. The order is not
// regular: groups 8, 9 and 10 give 10, 11 and 9, and group 21 shares type 5 with group 4. Groups
// 11 to 15 move up by one, so 12 gives 13, while 16 gives 0.
int RecorderTypeFromModelId(int modelId) {
    const int group = ZyvModelVendorCode(modelId);
    switch (group) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 10;
    case 9: return 11;
    case 10: return 9;
    case 21: return 5;
    default: return (group >= 11 && group <= 15) ? group + 1 : 0;
    }
}

namespace {

// The word of a channel (1..128), or null when its half is not given.
DWORD* WordOf(int channel, DWORD* low, DWORD* high) {
    // Channels count from 1 and bits from 0. Channel 70 gives index 69 / 32 = 2, which is high[0],
    // and its bit is 69 % 32 = 5.
    const int index = (channel - 1) / 32;
    if (index < 2) return low + index;
    return high ? high + (index - 2) : nullptr;
}

int SetChannel(int channel, DWORD* low, DWORD* high) {
    // The low half is required even for a channel above 64. A result of 1 says the channel and the
    // low half were accepted; without the high half, a channel above 64 leaves the mask as it was.
    if (channel <= 0 || channel > 128 || !low) return 0;
    if (DWORD* w = WordOf(channel, low, high)) *w |= 1u << ((channel - 1) % 32);
    return 1;
}

bool Test(int channel, const DWORD* low, const DWORD* high) {
    const DWORD* w = WordOf(channel, const_cast<DWORD*>(low), const_cast<DWORD*>(high));
    return w && (*w >> ((channel - 1) % 32)) & 1u;
}

int LastChannel(const DWORD* high) { return high ? 128 : 64; }

}  // namespace

int MakeChannelMask(int channel, DWORD* low, DWORD* high) {
    // Both halves are cleared before the channel is checked, so an out-of-range channel returns 0
    // and leaves an empty mask.
    if (low) low[0] = low[1] = 0;
    if (high) high[0] = high[1] = 0;
    return SetChannel(channel, low, high);
}

int AddChannelToMask(int channel, DWORD* low, DWORD* high) { return SetChannel(channel, low, high); }

int IsChannelInMask(int channel, const DWORD* low, const DWORD* high) {
    if (channel <= 0 || channel > 128 || !low) return 0;
    return Test(channel, low, high) ? 1 : 0;
}

int CountChannelsInMask(const DWORD* low, const DWORD* high) {
    if (!low) return 0;
    int n = __builtin_popcount(low[0]) + __builtin_popcount(low[1]);
    if (high) n += __builtin_popcount(high[0]) + __builtin_popcount(high[1]);
    return n;
}

// Counts the set channels up to and including this one, less one. With 2, 5 and 9 set, channel 5
// gives 1. The channel itself need not be set: 7 also gives 1, the tile of the nearest set channel
// below, and 1 gives -1.
int ChannelToTileIndex(int channel, const DWORD* low, const DWORD* high) {
    if (channel <= 0 || channel > 128 || !low) return -1;
    int count = 0;
    const int last = channel < LastChannel(high) ? channel : LastChannel(high);
    for (int c = 1; c <= last; ++c)
        if (Test(c, low, high)) ++count;
    return count ? count - 1 : -1;
}

// Unlike the tile index, this demands that the channel is set, and it knows only cells 0 to 15, so
// the seventeenth set channel gives -1.
int PreviewCellOfChannel(int channel, const DWORD* low, const DWORD* high) {
    if (!IsChannelInMask(channel, low, high)) return -1;
    const int cell = ChannelToTileIndex(channel, low, high);
    return cell < 16 ? cell : -1;
}

// The search begins after start, so passing 0 finds the first channel and passing the last result
// walks the mask. A result of 0 ends the walk, as no channel has that number.
int NextChannelInMask(const DWORD* low, const DWORD* high, int start) {
    if (!low || start < 0) return 0;
    for (int c = start + 1; c <= LastChannel(high); ++c)
        if (Test(c, low, high)) return c;
    return 0;
}

// Doubles single quotes for text placed inside a single-quoted SQL literal: O'Neil becomes
// O''Neil.
CString EscapeSqlQuotes(const CString& text) {
    CString out = text;
    out.Replace("'", "''");
    return out;
}

CString GetModuleFolder() {
    char path[4096];
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    // A path that does not fit makes the call return the buffer size, so a full buffer counts as a
    // failure too.
    if (n == 0 || n >= sizeof path) {
        CConsole::Trace("GetModuleFileName failed. Error(%d) \n", static_cast<int>(GetLastError()));
        return CString();
    }
    CString folder(path);
    const int slash = folder.ReverseFind('/');
    // The slash stays on the result, so a file name can be appended directly.
    return slash >= 0 ? folder.Left(slash + 1) : CString();
}

CString GetSocketErrorText(int code) {
    // Windows Sockets error code -> string of the player's table.
    static const struct {
        int code;
        UINT string;
    } kTexts[] = {
        {10004, 297}, {10009, 298}, {10013, 299}, {10014, 300}, {10022, 301}, {10024, 302}, {10035, 303}, {10036, 304},
        {10037, 305}, {10038, 306}, {10039, 307}, {10040, 308}, {10041, 309}, {10042, 310}, {10043, 311}, {10044, 312},
        {10045, 313}, {10046, 314}, {10047, 315}, {10048, 316}, {10049, 317}, {10050, 318}, {10051, 319}, {10052, 320},
        {10053, 321}, {10054, 322}, {10055, 323}, {10056, 324}, {10057, 325}, {10058, 326}, {10059, 327}, {10060, 328},
        {10061, 329}, {10062, 330}, {10063, 331}, {10064, 332}, {10065, 333}, {10091, 334}, {10092, 335}, {10093, 336},
        {10101, 350}, {11001, 337}, {11002, 338}, {11003, 339}, {11004, 340},
    };
    // A code outside the table gives an empty string, which callers can test for.
    for (const auto& t : kTexts)
        if (t.code == code) {
            CString text;
            text.LoadString(t.string);
            return text;
        }
    return CString();
}

int ConvertYuy2ToRgb(const BYTE* source, int width, int height, int bitsPerPixel, BYTE* destination, int flip) {
    if (!source || !destination || (bitsPerPixel != 24 && bitsPerPixel != 32) || width <= 0 || height <= 0) return 0;
    const int step = bitsPerPixel / 8;
    const size_t row = static_cast<size_t>(width) * step;
    auto clamp = [](float v) { return static_cast<BYTE>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v); };
    for (int y = 0; y < height; ++y) {
        const BYTE* s = source + static_cast<size_t>(y) * width * 2;
        BYTE* d = destination + static_cast<size_t>(y) * row;
        for (int x = 0; x < width; ++x) {
            // Two neighbouring pixels share four bytes, Y0 U Y1 V. For x = 3 the pair starts at
            // byte 4, so Y is byte 6, U byte 5 and V byte 7.
            const int pair = (x / 2) * 4;
            const float Y = s[pair + (x & 1 ? 2 : 0)], U = s[pair + 1] - 128.0f, V = s[pair + 3] - 128.0f;
            // Luma runs from 16 to 235: with neutral U and V, 16 gives 0 and 235 gives 254 after
            // truncation. Values outside that range need the clamp before the cast to a byte.
            const float c = 1.164f * (Y - 16.0f);
            // The bytes go out in the order blue, green, red, as in Windows bitmaps.
            d[0] = clamp(c + 2.018f * U);
            d[1] = clamp(c - 0.813f * V - 0.391f * U);
            d[2] = clamp(c + 1.596f * V);
            if (step == 4) d[3] = 0;
            d += step;
        }
    }
    if (flip) {
        // The rows are read from a copy, because writing the upper half in place would destroy
        // rows still needed for the lower half.
        std::vector<BYTE> copy(destination, destination + row * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * row,
                        copy.data() + static_cast<size_t>(height - 1 - y) * row, row);
    }
    return 1;
}

void PlaceControls(CWnd* page, const PlayerControlPlace* places, size_t count) {
    // An id the page does not have is skipped, so one table can serve pages that lack some
    // controls.
    for (size_t i = 0; i < count; ++i)
        if (CWnd* c = page->GetDlgItem(places[i].id))
            c->MoveWindow(places[i].x, places[i].y, places[i].cx, places[i].cy);
}

/*
 * Converts between raw setup blocks, their fixed-size transfer arrays and the values the pages
 * show. The type's block size governs what is accepted from a received array, and addresses and
 * texts are then read from or written to fields inside the block. The functions keep no state;
 * callers must pass field pointers with enough room, since only the text functions are given a
 * width.
 */
#include <tulverin/Blocks.h>

#include <win/codepage.h>

#include <cstring>

namespace tulverin {

size_t BlockSize(int type) {
    switch (type) {
    case BLOCK_SCREEN: return kScreenBlockSize;
    case BLOCK_EVENT: return kEventBlockSize;
    case BLOCK_LINK: return kLinkBlockSize;
    case BLOCK_SYSTEM: return kSystemBlockSize;
    case BLOCK_WEB: return kWebBlockSize;
    default: return 0;
    }
}

std::vector<BYTE> ToTransfer(const std::vector<BYTE>& block) {
    std::vector<BYTE> out(kTransferSize, 0);
    std::memcpy(out.data(), block.data(), std::min(block.size(), kTransferSize));
    return out;
}

bool FromTransfer(int type, const std::vector<BYTE>& array, std::vector<BYTE>* block) {
    const size_t n = BlockSize(type);
    // Without the zero test an unknown type would empty the block and report success.
    if (!n || array.size() < n) return false;
    block->assign(array.begin(), array.begin() + (ptrdiff_t)n);
    return true;
}

uint32_t AddressValue(BYTE a, BYTE b, BYTE c, BYTE d) {
    return ((uint32_t)a << 24) | ((uint32_t)b << 16) | ((uint32_t)c << 8) | d;
}

void PutAddress(BYTE* f, uint32_t v) {
    f[0] = (BYTE)v;
    f[1] = (BYTE)(v >> 8);
    f[2] = (BYTE)(v >> 16);
    f[3] = (BYTE)(v >> 24);
}

// Only the top byte needs the cast: 128 or more shifted by 24 would not fit a signed int.
uint32_t GetAddress(const BYTE* f) { return f[0] | (f[1] << 8) | (f[2] << 16) | ((uint32_t)f[3] << 24); }

bool ValidateAddress(bool dhcp, uint32_t address, uint32_t mask, uint32_t gateway) {
    if (dhcp) return true;
    auto o = [](uint32_t v, int i) { return (BYTE)(v >> (24 - 8 * i)); };  // octet i (0 first)
    const BYTE a1 = o(address, 0), a2 = o(address, 1), a3 = o(address, 2), a4 = o(address, 3);
    const BYTE m1 = o(mask, 0), m2 = o(mask, 1), m3 = o(mask, 2), m4 = o(mask, 3);
    const BYTE g1 = o(gateway, 0), g2 = o(gateway, 1), g3 = o(gateway, 2), g4 = o(gateway, 3);
    if (!address || !mask || !gateway || !a1 || !g1) return false;
    // A mask whose first octet is not 255 passes here without any gateway comparison. Below, the
    // first mask octet other than 255 decides which octets must be equal and which are compared
    // under the mask.
    if (m1 != 255) return true;
    if (m2 != 255) {
        if ((!a2 && !a3 && !a4) || (a2 == 255 && a3 == 255 && a4 == 255)) return false;
        if (a1 != g1) return false;
        return ((a2 ^ g2) & m2) == 0 && ((a3 ^ g3) & m3) == 0 && ((a4 ^ g4) & m4) == 0;
    }
    if (m3 != 255) {
        if ((!a3 && !a4) || (a3 == 255 && a4 == 255)) return false;
        if (a1 != g1 || a2 != g2) return false;
        return ((a3 ^ g3) & m3) == 0 && ((a4 ^ g4) & m4) == 0;
    }
    if (!a4 || a4 == 255) return false;
    if (a1 != g1 || a2 != g2 || a3 != g3) return false;
    return ((a4 ^ g4) & m4) == 0;
}

bool PutText(BYTE* field, size_t width, const std::string& utf8) {
    const std::string ansi = zyv::Utf8ToAnsi(utf8);
    // A text of exactly width bytes fits and has no ending zero, which is why GetText also stops
    // at the width.
    if (ansi.size() > width) return false;
    std::memset(field, 0, width);
    std::memcpy(field, ansi.data(), ansi.size());
    return true;
}

std::string GetText(const BYTE* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n]) ++n;
    return zyv::AnsiToUtf8(std::string(reinterpret_cast<const char*>(field), n));
}

}  // namespace tulverin

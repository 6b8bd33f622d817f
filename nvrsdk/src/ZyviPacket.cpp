#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviPacket.h>

#include <cstring>
#include <new>

CZyviPacketWriter::CZyviPacketWriter(DWORD command, unsigned payloadLength) {
    if (payloadLength > ZYVI_MAX_PAYLOAD) return;
    m_nSize = ZYVI_HEADER_SIZE + payloadLength;
    m_pBlock = new (std::nothrow) BYTE[m_nSize]();
    if (!m_pBlock) {
        m_nSize = 0;
        return;
    }
    memcpy(m_pBlock, ZYVI_MAGIC, 4);
    ZyviPut16(m_pBlock + 6, (WORD)payloadLength);
    ZyviPut32(m_pBlock + 8, command);
}

CZyviPacketWriter::~CZyviPacketWriter() { delete[] m_pBlock; }

void CZyviPacketWriter::PutBytes(unsigned offset, const void* data, unsigned n) {
    if (n) memcpy(Payload() + offset, data, n);
}

static bool MagicAt(const BYTE* p) { return memcmp(p, ZYVI_MAGIC, 4) == 0; }

// Length of the longest tail of [p, p + n) that is a proper start of the magic.
static DWORD MagicPrefixTail(const BYTE* p, DWORD n) {
    for (DWORD k = n < 3 ? n : 3; k > 0; --k)
        if (memcmp(p + n - k, ZYVI_MAGIC, k) == 0) return k;
    return 0;
}

unsigned ZyviScanPackets(CZyviRecvAccumulator& acc, const BYTE* data, unsigned n, IZyviPacketSink& sink) {
    unsigned dropped = 0;
    if (data && n) acc.Append(data, n);
    for (;;) {
        DWORD unread = 0;
        BYTE* p = acc.Peek(&unread);
        if (!p || unread < ZYVI_HEADER_SIZE) break;
        DWORD i = 0;
        bool found = false;
        for (; i + 4 <= unread; ++i)
            if (MagicAt(p + i)) {
                found = true;
                break;
            }
        if (!found) {
            // Keep a tail that may begin a magic completed by the next read.
            DWORD keep = MagicPrefixTail(p, unread);
            acc.Consume(unread - keep);
            dropped += unread - keep;
            break;
        }
        if (i > 0) {
            acc.Consume(i);
            dropped += i;
            continue;  // at least 16 bytes may no longer be there
        }
        const auto* h = reinterpret_cast<const ZYVI_PACKET_HEADER*>(p);
        DWORD whole = ZYVI_HEADER_SIZE + ZyviPayloadLength(h);
        if (unread < whole) break;
        sink.OnScannedPacket(h, unread);
        acc.Consume(whole);
    }
    return dropped;
}

DWORD ZyviParseVersion(const char* text, size_t maxLength) {
    if (!text) return 0;
    DWORD parts[4] = {0, 0, 0, 0};
    int count = 0;
    int digits = 0;
    unsigned value = 0;
    for (size_t i = 0; i < maxLength && text[i] && count < 4; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (digits < 3) {
                value = value * 10 + (unsigned)(c - '0');
                ++digits;
            }
        } else if (c == '.' && digits > 0) {
            parts[count++] = value & 0xFF;
            value = 0;
            digits = 0;
        }
    }
    if (count < 4 && digits > 0) parts[count++] = value & 0xFF;
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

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

namespace {

// The bytes a pass runs over: the accumulator's unread bytes followed by the
// bytes just received, read in place. Only a packet that begins in the
// accumulator and ends in the received bytes is made whole by copying its
// received part behind the accumulated part; every other packet is handed
// out where it lies.
class CScanStream {
public:
    CScanStream(CZyviRecvAccumulator& acc, const BYTE* data, DWORD n) : m_acc(acc), m_pData(data), m_nData(n) {
        m_pAcc = acc.Peek(&m_nAcc);
        if (!m_pAcc) m_nAcc = 0;
    }

    DWORD Size() const { return m_nAcc + m_nData; }
    BYTE At(DWORD i) const { return i < m_nAcc ? m_pAcc[i] : m_pData[i - m_nAcc]; }

    bool MagicAt(DWORD i) const {
        if (i >= m_nAcc) return memcmp(m_pData + (i - m_nAcc), ZYVI_MAGIC, 4) == 0;
        if (i + 4 <= m_nAcc) return memcmp(m_pAcc + i, ZYVI_MAGIC, 4) == 0;
        for (DWORD k = 0; k < 4; ++k)
            if (At(i + k) != ZYVI_MAGIC[k]) return false;
        return true;
    }

    // Length of the longest tail of [from, Size()) that is a proper start of the magic.
    DWORD MagicPrefixTail(DWORD from) const {
        const DWORD n = Size() - from;
        for (DWORD k = n < 3 ? n : 3; k > 0; --k) {
            bool match = true;
            for (DWORD j = 0; j < k && match; ++j) match = At(Size() - k + j) == ZYVI_MAGIC[j];
            if (match) return k;
        }
        return 0;
    }

    WORD PayloadLength(DWORD at) const { return (WORD)((At(at + 6) << 8) | At(at + 7)); }

    // The packet [at, at + whole) in one piece, and the bytes that follow it
    // in that piece; null when the accumulator could not take the received
    // part of a packet that began in it.
    const ZYVI_PACKET_HEADER* Packet(DWORD at, DWORD whole, unsigned* available) {
        if (at >= m_nAcc) {
            *available = Size() - at;
            return reinterpret_cast<const ZYVI_PACKET_HEADER*>(m_pData + (at - m_nAcc));
        }
        if (at + whole > m_nAcc) {
            const DWORD need = at + whole - m_nAcc;
            if (!m_acc.Append(m_pData, need)) return nullptr;
            // The block may have moved.
            m_pAcc = m_acc.Peek(&m_nAcc);
            m_pData += need;
            m_nData -= need;
        }
        *available = m_nAcc - at;
        return reinterpret_cast<const ZYVI_PACKET_HEADER*>(m_pAcc + at);
    }

    // Leaves exactly the bytes from position at on in the accumulator.
    void Keep(DWORD at) {
        if (at >= m_nAcc) {
            if (m_nAcc) m_acc.Consume(m_nAcc);
            if (at < Size()) m_acc.Append(m_pData + (at - m_nAcc), Size() - at);
        } else {
            if (at) m_acc.Consume(at);
            if (m_nData) m_acc.Append(m_pData, m_nData);
        }
    }

private:
    CZyviRecvAccumulator& m_acc;
    const BYTE* m_pAcc = nullptr;
    DWORD m_nAcc = 0;
    const BYTE* m_pData;
    DWORD m_nData;
};

}  // namespace

unsigned ZyviScanPackets(CZyviRecvAccumulator& acc, const BYTE* data, unsigned n, IZyviPacketSink& sink) {
    unsigned dropped = 0;
    // Bytes that the accumulator could not hold with its unread bytes are lost.
    if (!data || (unsigned long long)acc.GetUnread() + n > 0xFFFFFFFFull) n = 0;
    CScanStream s(acc, data, n);
    const DWORD size = s.Size();
    DWORD at = 0;
    while (size - at >= ZYVI_HEADER_SIZE) {
        DWORD i = at;
        bool found = false;
        for (; i + 4 <= size; ++i)
            if (s.MagicAt(i)) {
                found = true;
                break;
            }
        if (!found) {
            // Keep a tail that may begin a magic completed by the next read.
            const DWORD keep = s.MagicPrefixTail(at);
            dropped += size - keep - at;
            at = size - keep;
            break;
        }
        if (i > at) {
            dropped += i - at;
            at = i;
            continue;  // at least 16 bytes may no longer be there
        }
        const DWORD whole = ZYVI_HEADER_SIZE + s.PayloadLength(at);
        if (size - at < whole) break;
        unsigned available = 0;
        const ZYVI_PACKET_HEADER* h = s.Packet(at, whole, &available);
        if (!h) break;
        sink.OnScannedPacket(h, available);
        at += whole;
    }
    s.Keep(at);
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

// The NVR protocol's packet: the 16-byte big-endian header, the command
// codes, the writer that builds a packet and the scanner that finds whole
// packets in the bytes a connection receives.
#pragma once

#include <win/types.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstddef>

// ---- header ------------------------------------------------------------------------
// magic 'Z' 'Q' 'K' 0, reserved, continuation, u16 payload length, u32
// command, u32 status; all big-endian.
struct ZYVI_PACKET_HEADER {
    BYTE magic[4];
    BYTE reserved;
    BYTE continuation;
    BYTE length[2];
    BYTE command[4];
    BYTE status[4];
};
static_assert(sizeof(ZYVI_PACKET_HEADER) == 16);

constexpr unsigned ZYVI_HEADER_SIZE = 16;
constexpr unsigned ZYVI_MAX_PAYLOAD = 65535;
constexpr unsigned ZYVI_MAX_PACKET = ZYVI_HEADER_SIZE + ZYVI_MAX_PAYLOAD;
constexpr unsigned ZYVI_RECEIVE_SIZE = 65536;
constexpr BYTE ZYVI_MAGIC[4] = {'Z', 'Q', 'K', 0};

// Continuation byte: 0 the only packet, 0x81 first fragment, 0x83 last packet.
constexpr BYTE ZYVI_CONT_SINGLE = 0x00;
constexpr BYTE ZYVI_CONT_FIRST = 0x81;
constexpr BYTE ZYVI_CONT_LAST = 0x83;
inline bool ZyviIsLastPacket(BYTE continuation) {
    return continuation == ZYVI_CONT_SINGLE || continuation == ZYVI_CONT_LAST;
}

// Status of a reply that succeeded.
constexpr DWORD ZYVI_STATUS_OK = 1;

// ---- big-endian access ----------------------------------------------------------------
inline WORD ZyviGet16(const BYTE* p) { return (WORD)((p[0] << 8) | p[1]); }
inline DWORD ZyviGet32(const BYTE* p) {
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | (DWORD)p[3];
}
inline void ZyviPut16(BYTE* p, WORD v) {
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}
inline void ZyviPut32(BYTE* p, DWORD v) {
    p[0] = (BYTE)(v >> 24);
    p[1] = (BYTE)(v >> 16);
    p[2] = (BYTE)(v >> 8);
    p[3] = (BYTE)v;
}
// A time on the wire: u32 seconds, u16 zone, u8 daylight saving, u8 spare.
inline ZYVI_TIME ZyviGetTime(const BYTE* p) {
    ZYVI_TIME t;
    t.dwTime = ZyviGet32(p);
    t.wZone = ZyviGet16(p + 4);
    t.byDst = p[6];
    t.bySpare = p[7];
    return t;
}
inline void ZyviPutTime(BYTE* p, const ZYVI_TIME& t) {
    ZyviPut32(p, t.dwTime);
    ZyviPut16(p + 4, t.wZone);
    p[6] = t.byDst;
    p[7] = t.bySpare;
}
// A channel set on the wire: the low word, then the high word.
inline void ZyviPutSet(BYTE* p, const ZYVI_UINT64& s) {
    ZyviPut32(p, s.dwLow);
    ZyviPut32(p + 4, s.dwHigh);
}

inline WORD ZyviPayloadLength(const ZYVI_PACKET_HEADER* h) { return ZyviGet16(h->length); }
inline DWORD ZyviCommand(const ZYVI_PACKET_HEADER* h) { return ZyviGet32(h->command); }
inline DWORD ZyviStatus(const ZYVI_PACKET_HEADER* h) { return ZyviGet32(h->status); }
inline const BYTE* ZyviPayload(const ZYVI_PACKET_HEADER* h) {
    return reinterpret_cast<const BYTE*>(h) + ZYVI_HEADER_SIZE;
}

// ---- command words: group << 24 | kind << 16 | index --------------------------------------
constexpr DWORD ZyviCommandWord(DWORD group, DWORD kind, DWORD index) {
    return (group << 24) | (kind << 16) | (index & 0xFFFF);
}
constexpr DWORD ZYVI_KIND_REQUEST = 1;
constexpr DWORD ZYVI_KIND_REPLY = 2;
constexpr DWORD ZYVI_KIND_STREAM = 3;
constexpr DWORD ZYVI_KIND_NOTIFICATION = 4;
constexpr DWORD ZYVI_KIND_NOTICE = 5;
// The reply code of a request: same group and index, kind 2.
constexpr DWORD ZyviReplyOf(DWORD request) { return (request & 0xFF00FFFFu) | (ZYVI_KIND_REPLY << 16); }

namespace ZyviCmd {
// group 1, session
constexpr DWORD KeepAlive = 0x01010000;
constexpr DWORD Hello = 0x01010001;
constexpr DWORD HelloReply = 0x01020001;
constexpr DWORD Login = 0x01010002;
constexpr DWORD LoginReply = 0x01020002;
constexpr DWORD Heartbeat = 0x01010003;        // from the recorder
constexpr DWORD HeartbeatAnswer = 0x01020003;  // to the recorder
constexpr DWORD AdvancedLogin = 0x01010004;
constexpr DWORD AdvancedLoginReply = 0x01020004;
constexpr DWORD Shutdown = 0x01010005;
constexpr DWORD ShutdownReply = 0x01020005;
constexpr DWORD SessionCloseReply = 0x0102FFFF;
constexpr DWORD CloseSession = 0x0101FFFF;  // queue only
// group 2, device information
constexpr DWORD CameraInfo = 0x02010001;
constexpr DWORD CameraInfoReply = 0x02020001;
constexpr DWORD DigitalInputInfo = 0x02010002;
constexpr DWORD DigitalInputInfoReply = 0x02020002;
constexpr DWORD DigitalOutputInfo = 0x02010003;
constexpr DWORD DigitalOutputInfoReply = 0x02020003;
constexpr DWORD AudioInputInfo = 0x02010004;
constexpr DWORD AudioInputInfoReply = 0x02020004;
constexpr DWORD AudioOutputInfo = 0x02010005;
constexpr DWORD AudioOutputInfoReply = 0x02020005;
constexpr DWORD ServerTime = 0x02010006;
constexpr DWORD ServerTimeReply = 0x02020006;
constexpr DWORD LiveVideoInfo = 0x02010007;
constexpr DWORD LiveVideoInfoReply = 0x02020007;
constexpr DWORD ChannelStatus = 0x02010008;
constexpr DWORD ChannelStatusReply = 0x02020008;
constexpr DWORD ChannelStatusEx = 0x02010009;
constexpr DWORD ChannelStatusExReply = 0x02020009;
constexpr DWORD CameraInfoNew = 0x0201000A;
constexpr DWORD CameraInfoNewReply = 0x0202000A;
// group 3, setup database
constexpr DWORD SetupDbConn = 0x03010001;
constexpr DWORD SetupDbConnReply = 0x03020001;
constexpr DWORD SetupChanged = 0x03050002;
// group 4, live
constexpr DWORD InitLiveMode = 0x04010001;
constexpr DWORD InitLiveModeReply = 0x04020001;
constexpr DWORD LiveVideoStart = 0x04010002;
constexpr DWORD LiveVideoStop = 0x04010003;
constexpr DWORD LiveAudioStart = 0x04010004;
constexpr DWORD LiveAudioStop = 0x04010005;
constexpr DWORD LiveLogin = 0x04010006;
constexpr DWORD LiveControl = 0x04010007;
constexpr DWORD LiveRelayStatus = 0x04010008;
constexpr DWORD LiveClose = 0x0401FFFF;
constexpr DWORD LiveAudioClose = 0x0401FF00;  // queue only; sent as 0x0401FFFF
// group 5, recorded video
constexpr DWORD PlaybackConnect = 0x05010001;
constexpr DWORD PlaybackConnectReply = 0x05020001;
constexpr DWORD PlaybackLogin = 0x05010002;
constexpr DWORD RecordRange = 0x05010003;
constexpr DWORD RecordRangeReply = 0x05020003;
constexpr DWORD TimelineVideoSearch = 0x05010004;
constexpr DWORD TimelineVideoSearchReply = 0x05020004;
constexpr DWORD ThumbnailSearch = 0x05010005;
constexpr DWORD ThumbnailSearchStop = 0x05010006;
constexpr DWORD PlaybackVideo = 0x05010007;
constexpr DWORD PlaybackVideoStop = 0x05010008;
constexpr DWORD PlaybackVideoControl = 0x05010009;
constexpr DWORD TimelineAudioSearch = 0x0501000A;
constexpr DWORD TimelineAudioSearchReply = 0x0502000A;
constexpr DWORD PlaybackAudio = 0x0501000B;
constexpr DWORD PlaybackAudioStop = 0x0501000C;
constexpr DWORD Backup = 0x0501000D;
constexpr DWORD BackupStop = 0x0501000E;
constexpr DWORD PlaybackMode = 0x0501000F;
constexpr DWORD RecordMonth = 0x05010010;
constexpr DWORD RecordMonthReply = 0x05020010;
constexpr DWORD RecordDay = 0x05010011;
constexpr DWORD RecordDayReply = 0x05020011;
constexpr DWORD RecordSnapshot = 0x05010012;
constexpr DWORD RecordSnapshotReply = 0x05020012;
constexpr DWORD TimelineVideoSearchStop = 0x05010013;
constexpr DWORD TimelineAudioSearchStop = 0x05010014;
constexpr DWORD RecordChannelRange = 0x05010015;
constexpr DWORD RecordChannelRangeReply = 0x05020015;
constexpr DWORD BackupNew = 0x05010016;
constexpr DWORD PlaybackPacedControl = 0x05010017;
constexpr DWORD PlaybackVideoNew = 0x05010018;
constexpr DWORD PlaybackVideoStopNew = 0x05010019;
constexpr DWORD PlaybackDisconnect = 0x0501FFFF;
constexpr DWORD PlaybackCloseReply = 0x0502FFFF;
// group 6, events
constexpr DWORD EventFilter = 0x06010001;
constexpr DWORD EventFilterReply = 0x06020001;
constexpr DWORD LogSearch = 0x06010002;
constexpr DWORD LogSearchReply = 0x06020002;
constexpr DWORD LogSearchStop = 0x06010008;
constexpr DWORD LogSearchStopReply = 0x06020008;
constexpr DWORD EventNotify = 0x06040001;
constexpr DWORD CameraChanged = 0x06040003;
constexpr DWORD DigitalInputChanged = 0x06040004;
constexpr DWORD DigitalOutputChanged = 0x06040005;
constexpr DWORD AudioInputChanged = 0x06040006;
constexpr DWORD AudioOutputChanged = 0x06040007;
constexpr DWORD SetupReload = 0x06040009;
constexpr DWORD LiveNotify = 0x0604000A;
constexpr DWORD CameraChangedNew = 0x0604000B;
}  // namespace ZyviCmd

// Recorder versions (a << 24 | b << 16 | c << 8 | d).
constexpr DWORD ZYVI_VERSION_1_5 = 0x01050000;
constexpr DWORD ZYVI_VERSION_1_7 = 0x01070000;
constexpr DWORD ZYVI_VERSION_1_8 = 0x01080000;
constexpr DWORD ZYVI_VERSION_1_9 = 0x01090000;

// ---- writing a packet ----------------------------------------------------------------------
// A zero-filled block of exactly 16 + payload bytes with the header written
// (status 0); the payload is written through the Put functions at payload offsets.
class CZyviPacketWriter {
public:
    CZyviPacketWriter(DWORD command, unsigned payloadLength);
    ~CZyviPacketWriter();
    CZyviPacketWriter(const CZyviPacketWriter&) = delete;
    CZyviPacketWriter& operator=(const CZyviPacketWriter&) = delete;

    BOOL IsValid() const { return m_pBlock != nullptr; }
    BYTE* Payload() { return m_pBlock + ZYVI_HEADER_SIZE; }
    void Put8(unsigned offset, BYTE v) { Payload()[offset] = v; }
    void Put16(unsigned offset, WORD v) { ZyviPut16(Payload() + offset, v); }
    void Put32(unsigned offset, DWORD v) { ZyviPut32(Payload() + offset, v); }
    void PutTime(unsigned offset, const ZYVI_TIME& t) { ZyviPutTime(Payload() + offset, t); }
    void PutSet(unsigned offset, const ZYVI_UINT64& s) { ZyviPutSet(Payload() + offset, s); }
    void PutBytes(unsigned offset, const void* data, unsigned n);

    const BYTE* Data() const { return m_pBlock; }
    unsigned Size() const { return m_nSize; }

private:
    BYTE* m_pBlock = nullptr;
    unsigned m_nSize = 0;
};

// ---- finding packets in received bytes -------------------------------------------------------
class CZyviRecvAccumulator;

// Receives each whole packet that the scanner finds; available counts the
// bytes readable in one piece from the packet's header on (at least 16 + its
// length). The packet is valid only during the call.
class IZyviPacketSink {
public:
    virtual void OnScannedPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) = 0;

protected:
    ~IZyviPacketSink() = default;
};

// Runs received bytes, behind the accumulator's unread bytes, through the
// framing and hands every whole packet to the sink, in order. Bytes before a
// magic are dropped. When no magic is found in the unread bytes, they are
// dropped except for a tail of up to three bytes that may be the start of a
// magic split over two reads, so a packet whose magic straddles the read
// boundary is kept. Packets that lie whole in the received bytes are handed
// out from there; only the bytes left after the pass (less than one packet,
// or fewer than 16) and the received part of a packet begun in an earlier
// read are copied into the accumulator. Returns the bytes dropped.
unsigned ZyviScanPackets(CZyviRecvAccumulator& acc, const BYTE* data, unsigned n, IZyviPacketSink& sink);

// The recorder's version text turned into its version word: up to four
// decimal components of up to three digits each, kept in 8 bits; every other
// character ends nothing and is skipped ("1.8" gives 0x01080000, "V1.9.0.1"
// gives 0x01090001).
DWORD ZyviParseVersion(const char* text, size_t maxLength);

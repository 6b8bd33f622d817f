// Every reply parser over arbitrary payloads, and the request builders over
// arbitrary argument blocks: no read beyond the bytes given.
#include <zyvisdk/ZyviPayload.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Fuzz target for the payload code: the first input byte picks one parser or the request builder,
// and the remaining bytes become its input. Parser results are mostly ignored, since the calls
// must merely survive. Where a result has a rule of its own, such as a terminated text or a
// channel range, breaking it traps, so the fuzzer records a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BYTE* p = data + 1;
    unsigned n = (unsigned)(size - 1);
    // An exact-size copy, so a read past n is caught.
    std::vector<BYTE> buf(p, p + n);
    // With no bytes left, the callees get a null pointer together with length 0.
    const BYTE* b = buf.empty() ? nullptr : buf.data();
    BOOL ok = data[0] & 1;
    // Remainders 0 to 10 have their own case, so the default is reached by 11 alone, as from byte
    // 23.
    switch (data[0] % 12) {
    case 0: {
        ZYVI_LOGIN_INFO v;
        ZyviParseLoginInfo(b, n, &v);
        // Checked whatever the parser returned: the last byte must be zero before the text is
        // passed on.
        if (v.szVersion[127]) __builtin_trap();
        ZyviParseVersion(v.szVersion, sizeof v.szVersion);
        break;
    }
    case 1: {
        ZYVI_CHANNEL_INFO v;
        ZyviParseChannelInfo(b, n, &v);
        if (v.szAddress[254]) __builtin_trap();
        break;
    }
    case 2: {
        ZYVI_EVENT_ENTRY v;
        ZyviParseEventEntry(b, n, &v);
        break;
    }
    case 3: {
        ZYVI_SERVER_TIME v;
        ZyviParseServerTime(b, n, &v);
        break;
    }
    case 4: {
        ZYVI_LIVE_VIDEO_INFO v;
        ZyviParseLiveVideoInfo(b, n, &v);
        ZYVI_CHANNEL_STATUS_EX e;
        ZyviParseChannelStatusEx(b, n, &e);
        break;
    }
    case 5: {
        ZYVI_ADVANCED_LOGIN v;
        ZyviParseAdvancedLogin(b, n, &v);
        ZYVI_RECORD_RANGE r;
        ZyviParseRecordRange(b, n, &r);
        break;
    }
    case 6: {
        ZYVI_RECORD_MONTH v;
        ZyviParseRecordMonth(b, n, ok, &v);
        break;
    }
    case 7: {
        ZYVI_RECORD_DAY v;
        ZyviParseRecordDay(b, n, ok, &v);
        if (ok && !v.byEndHour && !v.byEndMinute && !v.byEndSecond) __builtin_trap();
        break;
    }
    case 8: {
        ZYVI_RECORD_CHANNEL_RANGE v;
        ZyviParseRecordChannelRange(b, n, ok, &v);
        break;
    }
    case 9:
        // Whole 40-byte entries only: 100 bytes give offsets 0 and 40, and the last 20 are left
        // out.
        for (unsigned i = 0; i + 40 <= n; i += 40) {
            ZYVI_SEARCH_ENTRY v;
            // The channel range binds only entries the parser accepts.
            if (ZyviParseVideoSearchEntry(b + i, &v) && (v.GetChannel() < 1 || v.GetChannel() > 128)) __builtin_trap();
            ZyviParseAudioSearchEntry(b + i, &v);
        }
        break;
    case 10: ZyviParseVersion(reinterpret_cast<const char*>(b), n); break;
    default: {
        // A request of the protocol picked by the input, built from the rest.
        static const DWORD commands[] = {0x01010002, 0x01010004, 0x01010005, 0x02010007, 0x03050002, 0x06010001,
                                         0x06010002, 0x05010004, 0x05010005, 0x05010007, 0x05010009, 0x0501000D,
                                         0x05010010, 0x05010011, 0x05010012, 0x05010015, 0x05010016, 0x05010017,
                                         0x05010018, 0x05010019, 0x0501000F, 0x0501000A, 0x0501000B, 0x02010001};
        // The remainder keeps the index inside the 24 entries: byte 25 picks entry 1, 0x01010004.
        DWORD cmd = commands[(n ? b[0] : 0) % (sizeof commands / sizeof commands[0])];
        CZyviPacketWriter* w = ZyviBuildControlRequest(cmd, n > 1 ? b + 1 : nullptr, n > 1 ? n - 1 : 0);
        // The size test comes first because the header is read from the packet's first 16 bytes. A
        // payload length of 8 needs a size of 24.
        if (!w || w->Size() < 16 ||
            ZyviPayloadLength(reinterpret_cast<const ZYVI_PACKET_HEADER*>(w->Data())) + 16u != w->Size())
            __builtin_trap();
        delete w;
        break;
    }
    }
    return 0;
}

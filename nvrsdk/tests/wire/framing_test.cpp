// The packet scanner and the byte buffers it and the frame assembly use.
#include <gtest/gtest.h>

#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviPacket.h>

#include "ZyviFramingModel.h"
#include "ZyviTestSupport.h"

#include <random>

using namespace zyvitest;

namespace {

// Cuts byte streams into packets and checks what comes out, then drives three byte buffers
// directly. Scan feeds a stream piece by piece through one fresh accumulator, and this sink copies
// the command and payload of each packet handed to it. Bytes that a scan leaves unread stay in the
// accumulator for the next call, so the pieces must arrive in stream order with the same
// accumulator. A randomised test runs the scanner beside a plain model and compares packets,
// dropped bytes and unread bytes after every read.
struct Collector : IZyviPacketSink {
    std::vector<std::pair<std::uint32_t, Bytes>> packets;
    void OnScannedPacket(const ZYVI_PACKET_HEADER* h, unsigned available) override {
        unsigned len = ZyviPayloadLength(h);
        // The available count may run on over later packets, so it is checked as a lower bound.
        EXPECT_GE(available, 16 + len);
        packets.push_back({ZyviCommand(h), Bytes(ZyviPayload(h), ZyviPayload(h) + len)});
    }
};

// Feeds the stream in pieces cut at the given offsets.
std::vector<std::pair<std::uint32_t, Bytes>> Scan(const Bytes& stream, std::vector<size_t> cuts,
                                                  unsigned* dropped = nullptr) {
    CZyviRecvAccumulator acc;
    Collector c;
    unsigned d = 0;
    size_t from = 0;
    // The end of the stream is the last cut, so an empty list means a single read. Cuts must rise:
    // {20} on 40 bytes gives the pieces 0 to 20 and 20 to 40.
    cuts.push_back(stream.size());
    for (size_t to : cuts) {
        if (to > from) d += ZyviScanPackets(acc, stream.data() + from, (unsigned)(to - from), c);
        from = to;
    }
    if (dropped) *dropped = d;
    return c.packets;
}

}  // namespace

TEST(Framing, PacketsAreFoundWhereverTheReadsAreCut) {
    // a is 16 + 8 = 24 bytes and b 16 + 16 = 32, so the loop tries the cuts 0 to 56; both ends
    // amount to one uncut read.
    Bytes a = Packet(0x01020001, 1, Hex("00000001 00000000"));
    Bytes b = Packet(0x06040001, 1, Hex("5F5E1000 0219 01 00 0000000D 05 000000"));
    Bytes stream = Cat({a, b});
    // Every cut position, inside the magic and the header too.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        auto got = Scan(stream, {cut});
        ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(got[0].first, 0x01020001u);
        EXPECT_EQ(got[1].first, 0x06040001u);
        EXPECT_EQ(ToHex(got[1].second), "5F5E1000021901000000000D05000000");
    }
}

TEST(Framing, StrayBytesAndGarbageAreDropped) {
    Bytes p = Packet(0x02020006, 1, Zeros(16));
    // The dropped count must equal the garbage length exactly: the broken magic 5A 51 4B 01 costs
    // 4 bytes, and one more would eat into the packet behind it.
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<size_t> cuts;
        size_t packets;
        unsigned dropped;
    } cases[] = {
        {"three stray bytes", Cat({Hex("010203"), p}), {}, 1, 3},
        {"twenty bytes without a magic, then a packet", Cat({Bytes(20, 0x11), p}), {20}, 1, 20},
        {"garbage and a packet in one read", Cat({Bytes(20, 0x11), p}), {}, 1, 20},
        {"a magic with a broken last byte", Cat({Hex("5A514B01"), p}), {}, 1, 4},
    };
    for (auto& c : cases) {
        unsigned dropped = 0;
        auto got = Scan(c.stream, c.cuts, &dropped);
        EXPECT_EQ(got.size(), c.packets) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

// 16 or more unread bytes without a whole magic used to be dropped whole,
// taking with them the first bytes of a magic at their end: the packet that
// began there was lost. The tail that may start a magic is now kept.
TEST(Framing, MagicSplitAfterGarbageIsKept) {
    Bytes p = Packet(0x06040001, 1, Zeros(16));
    for (size_t split = 1; split <= 3; ++split) {
        Bytes stream = Cat({Bytes(17, 0x22), p});
        // With a split of 1 the first read is 17 + 1 = 18 bytes: the garbage can go, but the
        // closing 5A has to stay until the next read brings 51 4B 00.
        auto got = Scan(stream, {17 + split});
        ASSERT_EQ(got.size(), 1u) << "magic split after " << split << " bytes";
        EXPECT_EQ(got[0].first, 0x06040001u);
    }
}

TEST(Framing, LargestPacketWaitsForAllItsBytes) {
    // The length field has 16 bits, so 65535 is the largest payload and 16 + 65535 = 65551 bytes
    // the largest packet; the first read is one byte short of it.
    Bytes big = Packet(0x02020001, 1, Bytes(65535, 0x41));
    CZyviRecvAccumulator acc;
    Collector c;
    ZyviScanPackets(acc, big.data(), 65550, c);
    EXPECT_TRUE(c.packets.empty());
    ZyviScanPackets(acc, big.data() + 65550, 1, c);
    ASSERT_EQ(c.packets.size(), 1u);
    EXPECT_EQ(c.packets[0].second.size(), 65535u);
    EXPECT_EQ(acc.GetUnread(), 0u);
}

TEST(Framing, TwoPacketsAndHalfAThird) {
    Bytes a = Packet(0x01010003, 1, Hex("00000005"));
    Bytes b = Packet(0x01010003, 1, Hex("00000006"));
    Bytes c3 = Packet(0x01010003, 1, Hex("00000007"));
    Bytes stream = Cat({a, b, c3});
    CZyviRecvAccumulator acc;
    Collector c;
    // Each packet is 16 + 4 = 20 bytes, so this read ends at 50, ten bytes into the third header:
    // the length at bytes 6 and 7 has arrived, the command at bytes 8 to 11 only in part.
    size_t first = a.size() + b.size() + 10;
    ZyviScanPackets(acc, stream.data(), (unsigned)first, c);
    EXPECT_EQ(c.packets.size(), 2u);
    ZyviScanPackets(acc, stream.data() + first, (unsigned)(stream.size() - first), c);
    ASSERT_EQ(c.packets.size(), 3u);
    EXPECT_EQ(ToHex(c.packets[2].second), "00000007");
}

// Packets that lie whole in one read are handed out from the read's own
// bytes; the accumulator takes only what is left over, and of a packet begun
// in an earlier read only its received part is added behind it.
TEST(Framing, WholePacketsAreHandedOutFromTheReadItself) {
    Bytes a = Packet(0x04030001, 1, Bytes(300, 0x31));
    Bytes b = Packet(0x04030001, 2, Bytes(200, 0x32));
    Bytes c3 = Packet(0x04030001, 3, Bytes(100, 0x33));
    // The packets are 316, 216 and 116 bytes long. This read has 316 + 216 + 40 = 572 bytes; the
    // second brings the missing 76, a whole packet and 7 bytes of another.
    Bytes first = Cat({a, b, Bytes(c3.begin(), c3.begin() + 40)});
    Bytes second = Cat({Bytes(c3.begin() + 40, c3.end()), a, Bytes(b.begin(), b.begin() + 7)});

    // Tells by address where a packet was handed out from, so from and size must describe the
    // current read before each scan.
    struct InPlace : IZyviPacketSink {
        const BYTE* from = nullptr;
        size_t size = 0;
        std::vector<std::pair<std::uint32_t, bool>> seen;  // status, lies in the read
        void OnScannedPacket(const ZYVI_PACKET_HEADER* h, unsigned available) override {
            const BYTE* p = reinterpret_cast<const BYTE*>(h);
            const bool inRead = p >= from && p + 16 + ZyviPayloadLength(h) <= from + size;
            EXPECT_GE(available, 16u + ZyviPayloadLength(h));
            if (inRead) {
                // In place, the available count runs to the end of the read, not of the packet:
                // 572 for the first one and 572 - 316 = 256 for the second.
                EXPECT_EQ(available, (unsigned)(from + size - p));
            }
            seen.push_back({ZyviStatus(h), inRead});
        }
    } sink;
    CZyviRecvAccumulator acc;
    sink.from = first.data();
    sink.size = first.size();
    EXPECT_EQ(ZyviScanPackets(acc, first.data(), (unsigned)first.size(), sink), 0u);
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_TRUE(sink.seen[0].second && sink.seen[1].second);
    EXPECT_EQ(acc.GetUnread(), 40u);
    // The accumulator has not grown to take the 572-byte read, only the rest of it.
    EXPECT_LE(acc.GetCapacity(), 40u);

    sink.from = second.data();
    sink.size = second.size();
    EXPECT_EQ(ZyviScanPackets(acc, second.data(), (unsigned)second.size(), sink), 0u);
    ASSERT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(sink.seen[2], std::make_pair(3u, false));  // made whole in the accumulator
    EXPECT_EQ(sink.seen[3], std::make_pair(1u, true));
    DWORD unread = 0;
    BYTE* left = acc.GetUnread() ? acc.Peek(&unread) : nullptr;
    ASSERT_EQ(unread, 7u);
    EXPECT_EQ(ToHex(left, 7), ToHex(b.data(), 7));
}

// Streams of packets, garbage, broken and split magics and headers with wild
// lengths, cut into reads of many sizes: every call hands out the packets,
// drops the bytes and keeps the unread bytes that the plain framing does.
TEST(Framing, ScannerMatchesThePlainFraming) {
    struct Flavour {
        const char* name;
        int garbagePercent;  // chance that a piece is garbage rather than a packet
        size_t maxPayload;
        size_t maxRead;
    } flavours[] = {
        {"clean small packets, small reads", 0, 300, 40},
        {"clean packets, reads like the socket's", 0, 20000, 65536},
        {"largest packets", 0, 65535, 65536},
        {"garbage and magic pieces, small reads", 40, 200, 24},
        {"garbage and magic pieces, large reads", 40, 5000, 9000},
        {"mostly garbage", 85, 100, 70},
    };
    // Beginnings of the magic, one with a wrong last byte and one with its first byte doubled.
    // Drawn in a row they can join up: 5A514B followed by 00 is a whole magic with no real packet
    // behind it.
    const Bytes pieces[] = {Hex("5A"), Hex("5A51"), Hex("5A514B"), Hex("5A514B01"), Hex("5A5A514B"), Hex("00")};
    for (const Flavour& f : flavours) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            // Fixed seeds make a failure repeatable. below uses a plain modulo because the results
            // of the library's distributions may differ between standard libraries.
            std::mt19937 rng(seed * 7919u + (unsigned)f.maxRead);
            auto below = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
            Bytes stream;
            while (stream.size() < 200000) {
                if ((int)below(100) < f.garbagePercent) {
                    switch (below(4)) {
                    case 0: {
                        const Bytes& p = pieces[below(std::size(pieces))];
                        stream.insert(stream.end(), p.begin(), p.end());
                        break;
                    }
                    case 1: {  // a header whose length runs into what follows
                        Bytes h = Packet(0x04030001, 1, {});
                        // Bytes 6 and 7 are the payload length, high byte first. With FF FF the
                        // next 65535 bytes count as payload, real packets included.
                        h[6] = (BYTE)below(256);
                        h[7] = (BYTE)below(256);
                        stream.insert(stream.end(), h.begin(), h.end());
                        break;
                    }
                    default:
                        for (size_t n = 1 + below(40); n; --n) stream.push_back((BYTE)below(256));
                    }
                } else {
                    Bytes payload(below(f.maxPayload + 1));
                    for (auto& x : payload) x = (BYTE)below(256);
                    Bytes p = Packet(0x04030001, (std::uint32_t)rng(), payload, (BYTE)below(256));
                    stream.insert(stream.end(), p.begin(), p.end());
                }
            }
            CZyviRecvAccumulator acc;
            FramingModel model;
            Collector got;
            std::vector<std::pair<std::uint32_t, Bytes>> want;
            size_t at = 0;
            int call = 0;
            while (at < stream.size()) {
                size_t n = std::min(stream.size() - at, 1 + below(f.maxRead));
                ++call;
                // Earlier packets were compared in their own call, so the loop below starts at the
                // first new one.
                const size_t before = got.packets.size();
                unsigned droppedGot = ZyviScanPackets(acc, stream.data() + at, (unsigned)n, got);
                unsigned droppedWant =
                    model.Feed(stream.data() + at, n, [&](const ZYVI_PACKET_HEADER* h, size_t whole) {
                        want.push_back({ZyviStatus(h), Bytes((const BYTE*)h, (const BYTE*)h + whole)});
                    });
                at += n;
                ASSERT_EQ(droppedGot, droppedWant) << f.name << " seed " << seed << " call " << call;
                ASSERT_EQ(got.packets.size(), want.size()) << f.name << " seed " << seed << " call " << call;
                for (size_t k = before; k < want.size(); ++k) {
                    const Bytes& w = want[k].second;
                    // want keeps whole packets and got only payloads, so the command comes from
                    // the stored header and the 16 header bytes are cut off below.
                    ASSERT_EQ(got.packets[k].first, ZyviCommand((const ZYVI_PACKET_HEADER*)w.data()));
                    ASSERT_TRUE(got.packets[k].second == Bytes(w.begin() + 16, w.end()))
                        << f.name << " seed " << seed << " packet " << k;
                }
                DWORD unread = 0;
                BYTE* p = acc.Peek(&unread);
                ASSERT_EQ(unread, model.unread.size()) << f.name << " seed " << seed << " call " << call;
                ASSERT_TRUE(unread == 0 || memcmp(p, model.unread.data(), unread) == 0)
                    << f.name << " seed " << seed << " call " << call;
            }
            if (f.garbagePercent == 0) {
                // Three packets of the largest size make 3 x 65551 = 196653 bytes, under the
                // 200000 the stream must reach, so a clean stream holds at least four.
                EXPECT_GE(want.size(), 3u) << f.name;  // the streams do carry packets
            }
        }
    }
}

// ---- buffers ---------------------------------------------------------------------------------

TEST(RingBuffer, WrapsFillsAndTakesBack) {
    CZyviRingBuffer r;
    ASSERT_TRUE(r.Create(8));
    BYTE six[6] = {1, 2, 3, 4, 5, 6}, out[8] = {};
    ASSERT_EQ(r.Write(six, 6), 6u);
    ASSERT_EQ(r.Read(out, 6), 6u);  // R = W = 6
    BYTE eight[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(r.Write(eight, 8), 8u);  // positions 6, 7, then 0 to 5
    // Full and empty both put the read and write positions on the same slot; the refusal here and
    // the empty read further down show that the two are told apart.
    EXPECT_EQ(r.Write(eight, 1), 0u);
    EXPECT_EQ(r.GetFreeRoom(), 0u);
    ASSERT_EQ(r.Read(out, 8), 8u);
    EXPECT_EQ(ToHex(out, 8), "0A0B0C0D0E0F1011");
    EXPECT_LE(r.GetReadCount(), 16u);
    EXPECT_EQ(r.Read(out, 1), 0u);
    EXPECT_EQ(r.Write(nullptr, 1), 0u);
    EXPECT_EQ(r.Write(eight, 0), 0u);

    ASSERT_EQ(r.Write(eight, 3), 3u);
    r.TakeBack(5);  // more than is unread: back to the read count
    EXPECT_EQ(r.GetUnread(), 0u);
    ASSERT_EQ(r.Write(eight, 3), 3u);
    // 3 unread - 2 leaves 1. Bytes already read do not come back, which is why the 5 above stops
    // at 0.
    r.TakeBack(2);
    EXPECT_EQ(r.GetUnread(), 1u);
}

TEST(LockedBuffer, OverflowRefusesUntilCleared) {
    CZyviLockedBuffer b;
    ASSERT_TRUE(b.Create(8));
    BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[16] = {};
    EXPECT_TRUE(b.Append(data, 6, FALSE));
    // 6 + 3 = 9 exceeds the capacity of 8 and FALSE forbids growth, so the flag is set. The 6
    // bytes that did fit can no longer be read, and Clear discards them along with the flag.
    EXPECT_FALSE(b.Append(data, 3, FALSE));
    EXPECT_TRUE(b.IsOverflow());
    EXPECT_FALSE(b.Append(data, 1, FALSE));  // refused while the flag is set
    EXPECT_EQ(b.ReadAll(out, sizeof out, FALSE), 0u);
    b.Clear();
    EXPECT_TRUE(b.Append(data, 8, FALSE));
    EXPECT_EQ(b.ReadAll(out, 7, FALSE), 0u);  // destination smaller than the capacity
    EXPECT_EQ(b.ReadAll(out, 8, TRUE), 8u);
    EXPECT_EQ(b.GetLength(), 0u);
    // Growth doubles once.
    EXPECT_TRUE(b.Append(data, 8, FALSE));
    EXPECT_TRUE(b.Append(data, 8, TRUE));
    EXPECT_EQ(b.GetCapacity(), 16u);
    // 17 bytes cannot lie in a capacity of 16; the condition rules out that state and leaves open
    // whether the append is taken.
    EXPECT_FALSE(b.Append(data, 1, TRUE) && b.GetCapacity() == 16u && b.GetLength() == 17u);
}

TEST(RecvAccumulator, GrowsToWhatIsNeededAndFreesOnConsumeZero) {
    CZyviRecvAccumulator a;
    BYTE d[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(a.Append(nullptr, 3));
    ASSERT_TRUE(a.Append(d, 4));
    EXPECT_EQ(a.GetCapacity(), 4u);
    a.Consume(3);
    ASSERT_TRUE(a.Append(d, 3));  // 1 unread + 3 = 4 fit after moving to the front
    EXPECT_EQ(a.GetCapacity(), 4u);
    DWORD n = 0;
    BYTE* p = a.Peek(&n);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(ToHex(p, 4), "03000102");
    // 4 unread + 10 = 14: the capacity grows to the exact need, not by doubling as in the locked
    // buffer.
    ASSERT_TRUE(a.Append(d, 10));
    EXPECT_EQ(a.GetCapacity(), 14u);
    a.Consume(20);  // more than unread: nothing
    EXPECT_EQ(a.GetUnread(), 14u);
    // Zero frees the storage, with the 14 unread bytes in it, so a caller must not pass a computed
    // count that may turn out to be 0.
    a.Consume(0);
    EXPECT_EQ(a.GetCapacity(), 0u);
    ASSERT_TRUE(a.Append(d, 5));
    EXPECT_EQ(a.GetCapacity(), 5u);
}

// The simulated recorder's sessions through plain sockets: login and its
// refusals, the setup block, months and days, and the pictures and sound of
// a play request.
#include <ruvorosim/RuvoroSim.h>

#include <zyvtest/ScratchFolder.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using namespace ruvorosim;

// Returns a connected loopback socket that the caller must close, or -1.
int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly n bytes within 30 s.
bool Read(int fd, std::uint8_t* p, std::size_t n) {
    while (n) {
        pollfd pfd{fd, POLLIN, 0};
        // The limit applies to each wait for data, so a stalled simulator fails the test instead
        // of hanging it.
        if (::poll(&pfd, 1, 30000) <= 0) return false;
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

struct Reply {
    Header h;
    std::vector<std::uint8_t> payload;
};
// Reads one control message, header first, because the header's length says how much payload
// follows. A message without payload ends after its 8 bytes.
bool ReadReply(int fd, Reply* r) {
    std::uint8_t head[8];
    if (!Read(fd, head, 8)) return false;
    r->h = GetHeader(head);
    r->payload.assign(r->h.length, 0);
    return r->h.length == 0 || Read(fd, r->payload.data(), r->h.length);
}

// The ASSERT leaves just this helper, not the calling test; a failed send still marks the test as
// failed.
void Send(int fd, std::uint16_t cmd, std::uint16_t value, const std::vector<std::uint8_t>& payload = {}) {
    auto m = Message(cmd, value, payload);
    ASSERT_EQ(::send(fd, m.data(), m.size(), MSG_NOSIGNAL), ssize_t(m.size()));
}

// Two zero-padded fields of 64 bytes, the layout ParseLogin expects. Neither string may be longer
// than 64 bytes.
std::vector<std::uint8_t> LoginBlock(const char* user, const char* password) {
    std::vector<std::uint8_t> b(128, 0);
    std::memcpy(b.data(), user, std::strlen(user));
    std::memcpy(b.data() + 64, password, std::strlen(password));
    return b;
}

// Speed, channel mask and file time at offsets 0, 4 and 8, as ParsePlay reads them. The copies use
// the host's byte order, so they match the wire format on a little-endian host.
std::vector<std::uint8_t> PlayBlock(std::uint32_t speed, std::uint32_t channels, std::int64_t wall) {
    std::vector<std::uint8_t> b(16, 0);
    const std::uint64_t ft = WallSecondsToFileTime(wall);
    std::memcpy(b.data(), &speed, 4);
    std::memcpy(b.data() + 4, &channels, 4);
    std::memcpy(b.data() + 8, &ft, 8);
    return b;
}

// 2026-03-20 on the recorder's wall clock.
constexpr std::int64_t kDay = 1773964800;

// Each row gives the configured accept and refuse values, the password sent, and the command and
// value expected back. A refuse value of 0 leaves the decision to the password; any other value
// refuses even the right one. The last row expects value 0, because that refusal is told by its
// command alone.
TEST(RuvoroSim, LoginRefusalsByFamily) {
    struct Case {
        std::uint16_t accept, refuse;
        const char* password;
        std::uint16_t command, value;
    } cases[] = {{0x0101, 0, "1234", 0x0100, 0x0101},   {0x0105, 0, "1234", 0x0100, 0x0105},
                 {0x0101, 0, "bad", 0x0100, 0x0103},    {0x7205, 0, "bad", 0x7200, 0x7203},
                 {0x0101, 0x0104, "1234", 0x0100, 0x0104}, {0x7201, 0x720A, "1234", 0x7200, 0x720A},
                 {0x0101, 0x6000, "1234", 0x6000, 0}};
    for (const Case& c : cases) {
        RuvoroSimConfig cfg;
        cfg.acceptValue = c.accept;
        cfg.refuseValue = c.refuse;
        RuvoroSim sim(cfg);
        ASSERT_TRUE(sim.Start());
        const int fd = Connect(sim.ControlPort());
        ASSERT_GE(fd, 0);
        Send(fd, kCmdLogin, 0, LoginBlock("admin", c.password));
        Reply r;
        ASSERT_TRUE(ReadReply(fd, &r));
        EXPECT_EQ(r.h.command, c.command) << c.value;
        EXPECT_EQ(r.h.value, c.value);
        // An accepted login is followed by a second message, the device info, whose first byte is
        // the low byte of the model number.
        if (c.command == kCmdLogin && (c.value == 0x0101 || c.value == 0x0105)) {
            ASSERT_TRUE(ReadReply(fd, &r));
            EXPECT_EQ(r.h.command, kCmdDeviceInfo);
            ASSERT_GE(r.payload.size(), 4u);
            EXPECT_EQ(r.payload[0], 48);
        }
        ::close(fd);
    }
}

TEST(RuvoroSim, SetupMonthDayAndPlay) {
    std::string error;
    auto media = RuvoroMedia::Generate(352, 240, 2, zyvtest::NewScratchFolder("ruvorosim"), &error);
    ASSERT_TRUE(media) << error;
    RuvoroSimConfig cfg;
    cfg.media = media;
    // Channel 1 has an hour on the 20th, from 10:00 to 11:00, and channel 2 a single minute on the
    // 17th. The searches below tell the two apart by day and by channel.
    cfg.recordings = {{1, kDay + 10 * 3600, kDay + 11 * 3600}, {2, kDay - 86400 * 3, kDay - 86400 * 3 + 60}};
    RuvoroSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    const int fd = Connect(sim.ControlPort());
    ASSERT_GE(fd, 0);
    Send(fd, kCmdLogin, 0, LoginBlock("admin", "1234"));
    Reply r;
    ASSERT_TRUE(ReadReply(fd, &r));
    // The first reply is the login's acceptance, the second the device info. Both must be read, or
    // later replies would be out of step.
    ASSERT_TRUE(ReadReply(fd, &r));
    // Connected after the login, since accepting a control connection closes any stream socket
    // already there.
    const int data = Connect(sim.DataPort());
    ASSERT_GE(data, 0);

    Send(fd, kCmdSetup, kSetupRequest);
    ASSERT_TRUE(ReadReply(fd, &r));
    EXPECT_EQ(r.h.value, kSetupRequest);
    // Model 48 uses the longer setup block, with the record times at 108 and 112.
    ASSERT_EQ(r.payload.size(), 116u);
    std::uint32_t first, last;
    std::memcpy(&first, r.payload.data() + 108, 4);
    std::memcpy(&last, r.payload.data() + 112, 4);
    // The span covers all channels: its start comes from channel 2 and its end from channel 1.
    EXPECT_EQ(first, std::uint32_t(kDay - 86400 * 3));
    EXPECT_EQ(last, std::uint32_t(kDay + 11 * 3600));

    // Three 16-bit numbers, low byte first: 0x07ea is 2026, then month 3 and a day the month
    // search does not use.
    Send(fd, kCmdSearch, kSearchMonth, {0xea, 0x07, 0x03, 0x00, 0x00, 0x00});
    ASSERT_TRUE(ReadReply(fd, &r));
    EXPECT_EQ(r.h.value, kSearchMonth);
    ASSERT_EQ(r.payload.size(), 4u);
    std::uint32_t days;
    std::memcpy(&days, r.payload.data(), 4);
    EXPECT_EQ(days, (1u << 16) | (1u << 19));  // the 17th and the 20th

    Send(fd, kCmdSearch, kSearchDay, {0xea, 0x07, 0x03, 0x00, 0x14, 0x00});
    ASSERT_TRUE(ReadReply(fd, &r));
    EXPECT_EQ(r.h.value, kSearchDay);
    ASSERT_EQ(r.payload.size(), 16u * 1440);
    // 10:00 is minute 600 and 11:00 is minute 660, so the marks run from 600 to 659. Channel 2
    // begins at index 1440 and has nothing on this day.
    EXPECT_EQ(r.payload[599], 0);
    EXPECT_EQ(r.payload[600], 1);
    EXPECT_EQ(r.payload[659], 1);
    EXPECT_EQ(r.payload[660], 0);
    EXPECT_EQ(r.payload[1440 + 600], 0);

    // Forward play of channel 1 from 10:00:00 with its sound.
    Send(fd, kCmdAudio, kCmdAudio + 1);
    // Mask 1 selects channel 1. The sound request before it is handled first, as one thread serves
    // the control socket in order, so the first picture already has sound.
    Send(fd, kCmdSearch, kPlayForward, PlayBlock(0, 1, kDay + 10 * 3600));
    ASSERT_TRUE(ReadReply(fd, &r));
    EXPECT_EQ(r.h.value, kPlayForward);
    int pictures = 0, sounds = 0;
    while (pictures < 5) {
        std::uint8_t head[8];
        ASSERT_TRUE(Read(data, head, 8));
        std::uint32_t kind, length;
        std::memcpy(&kind, head, 4);
        std::memcpy(&length, head + 4, 4);
        // Sound blocks come between the pictures and are counted, but do not move the loop towards
        // its end.
        if (kind == kBlockAudio) {
            std::vector<std::uint8_t> a(length);
            ASSERT_TRUE(Read(data, a.data(), length));
            EXPECT_EQ(length, kAudioBlockBytes);
            ++sounds;
            continue;
        }
        ASSERT_EQ(kind, kBlockFrame);
        std::uint8_t info[kFrameInfoSize];
        ASSERT_TRUE(Read(data, info, sizeof info));
        std::uint64_t t;
        std::uint32_t len, marker;
        std::memcpy(&t, info, 8);
        std::memcpy(&len, info + 25, 4);
        std::memcpy(&marker, info + 37, 4);
        std::vector<std::uint8_t> payload(len);
        ASSERT_TRUE(Read(data, payload.data(), len));
        // The five pictures fall within one second, and the time field holds whole seconds, so it
        // is the same for all of them.
        EXPECT_EQ(t, std::uint64_t(kDay + 10 * 3600));
        // Channels count from 0 in the stream, so channel 1 appears as 0.
        EXPECT_EQ(info[8], 0);
        EXPECT_EQ(info[16], 1);  // 352 x 240
        // The first picture of the second is the key frame, complete as sent.
        EXPECT_EQ(info[19], pictures == 0 ? 0 : 1);
        EXPECT_EQ(marker, pictures == 0 ? kMarkerComplete : 0u);
        EXPECT_EQ(payload, media->Video()[std::size_t(pictures)].data);
        ++pictures;
    }
    // The loop ends right after the fifth picture, before its sound block is read, which leaves
    // the four that followed the earlier pictures.
    EXPECT_GE(sounds, 4);
    Send(fd, kCmdSearch, kPlayPause, PlayBlock(0, 0, kDay + 10 * 3600));
    // Waits for the request to arrive, not for its reply, which this test does not read.
    EXPECT_TRUE(sim.WaitForCommand([](const Received& c) { return c.value == kPlayPause; }, 30000));
    ::close(data);
    ::close(fd);
}

}  // namespace

// The parsers of the camera's bytes, against fixtures written from the
// camera's protocol: URL, settings page, event parts, multipart media parts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CameraUrl.h"
#include "EventChannel.h"
#include "HttpMedia.h"
#include "Session.h"
#include "Settings.h"
#include <zyvtest/SilentPort.h>

namespace {

TEST(CameraUrlTest, Cases) {
    struct Case {
        const char* url;
        int rc;
        const char *scheme, *host, *path, *user, *password;
        int port, addresses, byName;
    } cases[] = {
        {"http://admin:pw@192.168.0.9", 0, "http", "192.168.0.9", "", "admin", "pw", 80, 1, 0},
        {"rtsp://localhost:8554/live/ch1", 0, "rtsp", "localhost", "/live/ch1", "", "", 8554, 1, 1},
        {"http://adminpw@10.0.0.1:81/x", 0, "http", "10.0.0.1", "/x", "", "", 81, 1, 0},  // no colon: no credentials
        {"ftp://10.1.2.3/a", 0, "ftp", "10.1.2.3", "/a", "", "", -1, 1, 0},
        {"http:/", -2, "", "", "", "", "", -1, 0, 0},
        {"10.0.0.1:80/ini.htm", -3, "", "", "", "", "", -1, 0, 0},
    };
    for (const auto& c : cases) {
        CCameraUrl u;
        EXPECT_EQ(u.ParseUrl(c.url, 0), c.rc) << c.url;
        EXPECT_STREQ(u.m_szScheme, c.scheme) << c.url;
        EXPECT_STREQ(u.m_szHost, c.host) << c.url;
        EXPECT_STREQ(u.m_szPath, c.path) << c.url;
        EXPECT_STREQ(u.m_szUser, c.user) << c.url;
        EXPECT_STREQ(u.m_szPassword, c.password) << c.url;
        EXPECT_EQ(u.m_nPort, c.port) << c.url;
        EXPECT_EQ(u.m_nAddressCount, c.addresses) << c.url;
        EXPECT_EQ(u.m_bResolvedByName, c.byName) << c.url;
    }
    CCameraUrl none;
    EXPECT_EQ(none.ParseUrl(nullptr, 0), -1);
    EXPECT_EQ(none.Probe(1), -107);  // no address
}

TEST(CameraUrlTest, LongPartsAreCutToTheirFields) {
    const std::string host(100, 'h');
    CCameraUrl u;
    u.ParseUrl(("http://" + host + "/" + std::string(100, 'p')).c_str(), 0);
    EXPECT_EQ(std::strlen(u.m_szUrl), 127u);
    EXPECT_EQ(std::strlen(u.m_szHost), 63u);
    EXPECT_LE(std::strlen(u.m_szPath), 63u);
}

std::string Value(const CSettingsTable& t, const char* name) {
    const char* v = nullptr;
    int n = 0;
    return t.FindSetting(name, &v, &n) == SettingLookup::Found ? std::string(v, static_cast<std::size_t>(n)) : "<none>";
}

TEST(SettingsTest, PageLines) {
    struct Case {
        const char* page;
        std::vector<std::pair<const char*, const char*>> expect;  // name, value ("<none>": not found)
    } cases[] = {
        {"title=Gate\nmp4framerate=45\n", {{"TITLE", "Gate"}, {"mp4framerate", "45"}}},
        {"title=Gate\r\n", {{"title", "Gate\r"}}},                // the CR stays part of the line
        {"a=b=c\nd=e\n", {{"a", "<none>"}, {"d", "e"}}},          // two "=": dropped
        {"\n\nx=1\n", {{"x", "1"}}},                              // empty lines skipped
        {"abc\ndef=1\n", {{"abc;def", "1"}}},                     // joined with the next line
        {"tail=1", {{"tail", "<none>"}}},                         // no line feed after it
        {"empty=\nempty=2\n", {{"empty", "2"}}},                  // an entry without value is passed over
        {"schedule=a\nb=c\nd\n1\n2\n3\n4\n5\n6\n7\n8\n9\nz=9\n",  // a run ends at its tenth line without "="
         {{"schedule=a;b", "c;d;1;2;3;4;5;6;7;8;9"}, {"z", "9"}}},
        {"user=a\nx=1=2\nq=1\n", {{"q", "1"}, {"user", "<none>"}}},  // two "=" drop the whole run
    };
    for (const auto& c : cases) {
        CSettingsTable t;
        t.ParseSettings(c.page, static_cast<int>(std::strlen(c.page)));
        for (const auto& [name, value] : c.expect) EXPECT_EQ(Value(t, name), value) << c.page << " / " << name;
    }
    CSettingsTable t;
    t.ParseSettings("empty=\n", 7);
    EXPECT_EQ(t.FindSetting("empty", nullptr, nullptr), SettingLookup::EmptyOnly);
}

TEST(SettingsTest, OverlongInputIsDropped) {
    // A line over 255 bytes, a name over 31 and values past the 8191-byte area.
    std::string page = "long=" + std::string(300, 'v') + "\n";
    page += std::string(40, 'n') + "=1\n";
    page += "ok=1\n";
    CSettingsTable t;
    t.ParseSettings(page.c_str(), static_cast<int>(page.size()));
    EXPECT_EQ(Value(t, "long"), "<none>");
    EXPECT_EQ(t.Entries().size(), 1u);
    EXPECT_EQ(Value(t, "ok"), "1");

    std::string many;
    for (int i = 0; i < 45; ++i) many += "k" + std::to_string(i) + "=" + std::string(200, 'x') + "\n";
    CSettingsTable big;
    big.ParseSettings(many.c_str(), static_cast<int>(many.size()));
    // Only the page's first 8191 characters are read.
    EXPECT_EQ(big.Entries().size(), 40u);  // k39 ends at byte 8190
    EXPECT_EQ(Value(big, "k39"), std::string(200, 'x'));
    EXPECT_EQ(Value(big, "k40"), "<none>");
}

TEST(SettingsTest, AppliedKeys) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* page;
        int stream;
        int frameRate, timeZone, source, motion, alarm, sensor, rtspPort;
    } cases[] = {
        {"title=Gate\nmp4framerate=45\nmotionenable=1\n", 1, 30, -1, 1, 1, 0, 0, 0},
        {"imagesource=1\nsntptimezone=9\ngiooutenable=2\n", 2, 0, 9, 2, 0, 1, 0, 0},
        {"imagesource=7\nrtspport1st=70000\ngioinenable=1\n", 1, 0, -1, 1, 0, 0, 1, 0},
        {"mp4framerate=0\nrtspport1st= 8554\n", 1, 1, -1, 1, 0, 0, 0, 8554},
    };
    for (const auto& c : cases) {
        StreamSession s;
        ResetSession(s);
        CSettingsTable t;
        t.ParseSettings(c.page, static_cast<int>(std::strlen(c.page)));
        EXPECT_TRUE(ApplyCameraSettings(s, t, c.stream));
        EXPECT_STREQ(s.videoCodec, c.stream == 1 ? "MPEG4" : "JPEG");
        EXPECT_EQ(s.frameRate, c.frameRate) << c.page;
        EXPECT_EQ(s.timeZone, c.timeZone) << c.page;
        EXPECT_EQ(s.videoSourceFormat, c.source) << c.page;
        EXPECT_EQ(s.motionEnabled, c.motion) << c.page;
        EXPECT_EQ(s.alarmOutEnabled, c.alarm) << c.page;
        EXPECT_EQ(s.sensorInEnabled, c.sensor) << c.page;
        EXPECT_EQ(s.rtspPort, c.rtspPort) << c.page;
    }
    StreamSession s;
    ResetSession(s);
    CSettingsTable t;
    const char page[] = "date=2024/03/05\ntime=10:20:30\n";
    t.ParseSettings(page, sizeof page - 1);
    ApplyCameraSettings(s, t, 1);
    EXPECT_EQ(s.cameraClock, 1709634030L);
    EXPECT_EQ(s.frameTime.load(), 1709634030L);
    StreamSession d;
    ResetSession(d);
    CSettingsTable dateOnly;
    dateOnly.ParseSettings("date=2024/03/05\n", 16);
    ApplyCameraSettings(d, dateOnly, 1);
    EXPECT_EQ(d.cameraClock, 0L);  // a date without a time leaves the clock
}

std::string Header(const std::string& length) {
    // CR LF, 48 bytes not examined, "Length: ", the digits, CR LF CR LF.
    std::string h = "\r\n" + std::string(48, '.') + "Length: " + length + "\r\n\r\n";
    return h.substr(0, 64);
}

TEST(EventPartTest, Headers) {
    struct Case {
        std::string header;
        int rc;
    } cases[] = {
        {Header("45"), 45},
        {Header("120"), 121},  // three digits: the header's last line feed falls into the body
        {"xx" + Header("45").substr(2), -2},
        {Header("45").substr(0, 63) + "x", -3},
        {"\r\n" + std::string(48, '.') + "Lenght: 45\r\n\r\n", -4},
        {"\r\n" + std::string(48, '.') + "Length: 4x\r\n\r\n", -5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.header.size(), 64u);
        EXPECT_EQ(ParseEventHeaderBytes(c.header.data()), c.rc) << c.header;
    }
}

TEST(EventPartTest, Bodies) {
    struct Case {
        std::string body;
        int rc, count;
        CameraEventEntry first;
    } cases[] = {
        {"action=event&motion=1&time=1700000000&area=3&on=1\r\n", 0, 1, {EVENT_MOTION, 1, 1, 3, 1700000000}},
        {"action=event&sensor=2&time=1700000001&on=1\r\naction=event&alarm=1&time=1700000002&on=0\r\n",
         0,
         2,
         {EVENT_SENSOR, 2, 1, 0, 1700000001}},
        {"\naction=event&keepalive=1&time=1700000003&on=0\r\n", 0, 1, {EVENT_KEEPALIVE, 1, 0, 0, 1700000003}},
        {"action=event&other=1&time=1700000003&on=1&x=1\r\n", 0, 1, {EVENT_OTHER, 0, 1, 0, 1700000003}},
        // a token too long for its field leaves that field 0
        {"action=event&sensor=2&timestamp_utc=1700000001&on=1\r\n", 0, 1, {EVENT_SENSOR, 2, 1, 0, 0}},
        // a value past the int range reads as the largest int
        {"action=event&alarm=1&time=170000000000&on=1\r\n", 0, 1, {EVENT_ALARM, 1, 1, 0, 2147483647}},
        {"action=event&motion=1&on=1\r\n", -3, 0, {}},
        {"event=action&motion=1&time=1700000000&area=3&on=1\r\n", -4, 0, {}},
        {"action=event&motion=1&time=1700000000&area=3&on=1", -4, 0, {}},
        // a line over 63 characters is dropped
        {"action=event&motion=1&time=1700000000&area=3&on=1&extra=" + std::string(20, 'x') + "\r\n", -4, 0, {}},
    };
    for (const auto& c : cases) {
        CameraEventEntry items[kMaxEventItems];
        int count = -1;
        EXPECT_EQ(ParseEventBodyBytes(c.body.data(), static_cast<int>(c.body.size()), items, &count), c.rc) << c.body;
        if (c.rc != 0) continue;
        EXPECT_EQ(count, c.count) << c.body;
        EXPECT_EQ(items[0].kind, c.first.kind) << c.body;
        EXPECT_EQ(items[0].number, c.first.number) << c.body;
        EXPECT_EQ(items[0].on, c.first.on) << c.body;
        EXPECT_EQ(items[0].area, c.first.area) << c.body;
        EXPECT_EQ(items[0].time, c.first.time) << c.body;
    }
}

std::string Part(const std::string& type, const std::string& body, const std::string& extra = "") {
    return "--myboundary\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extra + "\r\n" + body + "\r\n";
}

TEST(MultipartTest, PartHeaders) {
    struct Case {
        std::string part;
        int rc, kind, bodyLength;
    } cases[] = {
        {Part("image/jpeg", std::string(5000, 'j'), "X-TimeLocal: 1700000000\r\nX-Resolution: 640*480\r\n"), 0, 2,
         5000},
        {Part("image/mpeg4", "abcd"), 0, 1, 4},
        {Part("audio/wav", std::string(1024, 'a')), 0, 11, 1024},
        {"--otherboundary\r\n", -172, 0, 0},
        {Part("video/h264", "abcd"), -173, 0, 0},
        {"--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: 196608\r\n\r\n", -174, 2, 0},
        {Part("image/jpeg", "abcd") + "x", -175, 2, 4},
    };
    for (const auto& c : cases) {
        PartInfo info;
        EXPECT_EQ(ParsePartHeader(reinterpret_cast<const unsigned char*>(c.part.data()),
                                  static_cast<int>(c.part.size()), &info),
                  c.rc)
            << c.part.substr(0, 60);
        if (c.rc == 0 || c.rc == -175) {
            EXPECT_EQ(info.kind, c.kind);
            EXPECT_EQ(info.bodyLength, c.bodyLength);
        }
    }
    PartInfo info;
    const std::string p = Part("image/jpeg", "abcd",
                               "X-Time: 2024-03-05 10:20:30 and a long tail\r\nX-Resolution: 1280*960 extra text\r\n"
                               "X-TimeLocal: 1700000000\r\nX-Framerate: 25\r\n");
    ASSERT_EQ(ParsePartHeader(reinterpret_cast<const unsigned char*>(p.data()), static_cast<int>(p.size()), &info), 0);
    EXPECT_STREQ(info.timeText, "2024-03-05 10:20:30");  // cut to its field
    EXPECT_STREQ(info.resolution, "1280*960 ex");
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.height, 960);
    EXPECT_EQ(info.timeLocal, 1700000000);
    EXPECT_EQ(info.frameRate, 25);
}

struct Seen {
    std::vector<std::string> bodies;
};
Seen* g_seen = nullptr;

void Collect(StreamSession*, const unsigned char* part, int, const PartInfo& info) {
    g_seen->bodies.emplace_back(reinterpret_cast<const char*>(part) + info.headerLength + 2,
                                static_cast<std::size_t>(info.bodyLength));
}

std::vector<std::string> FeedInChunks(const std::string& stream, std::size_t chunk) {
    Seen seen;
    g_seen = &seen;
    auto parser = std::make_unique<CMultipartParser>();
    parser->Reset(&Collect);
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - i);
        EXPECT_EQ(parser->FeedMultipart(nullptr, reinterpret_cast<const unsigned char*>(stream.data()) + i,
                                        static_cast<int>(n)),
                  0);
    }
    g_seen = nullptr;
    return seen.bodies;
}

TEST(MultipartTest, PartsAreCutByTheirLength) {
    const std::string tricky = "abc\r\n--def\r\n--myboundary\r\nghi";  // CR LF "-" and a boundary inside a body
    const std::string small = "tiny";                                  // a part far below 256 bytes
    const std::string big(70000, 'b');
    const std::string cutBody(3000, 'c');
    // A part cut short: its successor begins inside the announced body.
    const std::string cut =
        "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: 3000\r\n\r\n" + cutBody.substr(0, 1000) + "\r\n";
    const std::string stream = Part("image/jpeg", tricky) + Part("image/jpeg", small) + "garbage\r\n\r\n-" +
                               Part("image/mpeg4", big) + cut + Part("audio/wav", std::string(1024, 'a')) +
                               Part("image/jpeg", "last") + Part("image/jpeg", std::string(4000, 'f'));
    for (std::size_t chunk : {1u, 7u, 2048u}) {
        const auto bodies = FeedInChunks(stream, chunk);
        ASSERT_EQ(bodies.size(), 6u) << chunk;
        EXPECT_EQ(bodies[0], tricky);
        EXPECT_EQ(bodies[1], small);
        EXPECT_EQ(bodies[2], big);
        EXPECT_EQ(bodies[3], std::string(1024, 'a'));
        EXPECT_EQ(bodies[4], "last");
        EXPECT_EQ(bodies[5], std::string(4000, 'f'));
    }
    CMultipartParser p;
    unsigned char b[1] = {0};
    EXPECT_EQ(p.FeedMultipart(nullptr, nullptr, 1), -171);
    EXPECT_EQ(p.FeedMultipart(nullptr, b, 0), -171);
    EXPECT_EQ(p.FeedMultipart(nullptr, b, 2049), -171);
}

struct AudioSeen {
    std::vector<std::string> blocks;
};
AudioSeen* g_audio = nullptr;
void AudioCb(int, void*, long, unsigned char* data, int length) {
    g_audio->blocks.emplace_back(reinterpret_cast<char*>(data), static_cast<std::size_t>(length));
}
void AudioExCb(int, unsigned char* data, unsigned int length, SYSTEMTIME, void*, unsigned long reserved) {
    EXPECT_EQ(reserved, 0u);
    g_audio->blocks.emplace_back(reinterpret_cast<char*>(data), length);
}

TEST(AudioBlocksTest, Gathering) {
    struct Case {
        int blockSize;
        std::vector<int> chunks;
        bool ex;
        std::vector<std::size_t> blocks;
    } cases[] = {
        {1024, {1024, 1024}, false, {1024, 1024}},
        {1024, {500, 500, 500}, false, {1024}},  // short chunks are gathered, not read past
        {2000, {1024, 1024}, false, {2000}},     // 48 bytes kept
        {2000, {1024, 1024, 1024, 1024}, true, {2000, 2000}},
    };
    for (const auto& c : cases) {
        AudioSeen seen;
        g_audio = &seen;
        StreamSession s;
        ResetSession(s);
        s.streaming = 1;
        s.audioBlockSize = c.blockSize;
        std::vector<unsigned char> buffer(c.blockSize == 1024 ? kAudioSmallBuffer : kAudioLargeBuffer);
        s.audioBuffer = buffer.data();
        if (c.ex) s.audioExCb = &AudioExCb;
        else s.audioCb = &AudioCb;
        std::string all;
        unsigned char next = 0;
        for (int n : c.chunks) {
            std::string chunk;
            for (int i = 0; i < n; ++i) chunk.push_back(static_cast<char>(next++));
            all += chunk;
            AssembleAudioBlocks(s, reinterpret_cast<const unsigned char*>(chunk.data()), n);
        }
        ASSERT_EQ(seen.blocks.size(), c.blocks.size()) << c.blockSize;
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(seen.blocks[i], all.substr(at, c.blocks[i]));  // in order, nothing lost
            at += c.blocks[i];
        }
        EXPECT_EQ(static_cast<std::size_t>(s.audioFill), all.size() - at);
        g_audio = nullptr;
    }
}

}  // namespace

namespace {

TEST(ProbeTest, RefusedAndSilentPorts) {
    SilentPort silent(SilentPort::kAcceptsNothing);
    const int port = silent.Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(ProbeTcpPort("127.0.0.1", port, 1, 0), PROBE_E_TIMEOUT);
    silent.Close();
    const int refused = ProbeTcpPort("127.0.0.1", port, 1, 0);
    EXPECT_TRUE(refused == PROBE_E_REFUSED || refused == PROBE_E_WAIT) << refused;
    EXPECT_EQ(ProbeTcpPort("not an address", 80, 1, 0), PROBE_E_REFUSED);
}

}  // namespace

// The RTSP client's bytes: its requests against hand-written fixtures on a
// scripted peer, and its readers of replies, descriptions and packets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RtspStream.h"
#include <zyvtest/ScriptedPeer.h>
#include "RtspWire.h"
#include "Session.h"

namespace {

TEST(RtspReaders, Replies) {
    struct Case {
        std::string bytes;
        long rc;
        int status, cseq;
        const char* session;
        const char* body;
    } cases[] = {
        {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1234;timeout=60\r\n\r\n", 54, 200, 3, "1234", ""},
        {"RTSP/1.0 200 OK\r\ncseq: 2\r\nContent-Length: 4\r\n\r\nv=0\nextra", 51, 200, 2, "", "v=0\n"},
        {"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 10\r\n\r\nv=0\n", 0, 0, 0, "", ""},
        {"RTSP/1.0 200 OK\r\nCSeq: 2\r\n", 0, 0, 0, "", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", -1, 0, 0, "", ""},
        {"RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", -1, 0, 0, "", ""},
        {"RTSP/1.0 200 OK\r\nContent-Length: 99999999\r\n\r\n", -1, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        rtsp::Reply r;
        EXPECT_EQ(rtsp::ParseReply(c.bytes.data(), c.bytes.size(), &r), c.rc) << c.bytes;
        if (c.rc <= 0) continue;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.cseq, c.cseq);
        EXPECT_EQ(r.session, c.session);
        EXPECT_EQ(r.body, c.body);
    }
    rtsp::Reply r;
    const std::string two =
        "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
        "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n\r\n";
    ASSERT_GT(rtsp::ParseReply(two.data(), two.size(), &r), 0);
    EXPECT_EQ(r.authenticate, "Digest realm=\"x\", nonce=\"n\"");  // Digest preferred
}

TEST(RtspReaders, DescriptionsAndAuthentication) {
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\na=control:*\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=1;config=000001B0F5\r\n"
        "a=control:stream=0\r\nm=audio 0 RTP/AVP 0\r\na=control:stream=1\r\nm=application 0 RTP/AVP 107\r\n";
    rtsp::Sdp s;
    ASSERT_TRUE(rtsp::ParseSdp(sdp, &s));
    EXPECT_EQ(s.control, "*");
    ASSERT_EQ(s.media.size(), 3u);
    EXPECT_EQ(s.media[0].medium, "video");
    EXPECT_EQ(s.media[0].codec, "MP4V-ES");
    EXPECT_EQ(s.media[0].clockRate, 90000);
    EXPECT_EQ(s.media[0].config, "000001B0F5");
    EXPECT_EQ(s.media[1].codec, "PCMU");  // static payload type 0
    EXPECT_EQ(s.media[1].clockRate, 8000);
    EXPECT_EQ(s.media[2].codec, "");
    EXPECT_FALSE(rtsp::ParseSdp("v=0\r\ns=none\r\n", nullptr));
    EXPECT_EQ(rtsp::ResolveControl("rtsp://h/a/", "stream=0"), "rtsp://h/a/stream=0");
    EXPECT_EQ(rtsp::ResolveControl("rtsp://h/a", "stream=0"), "rtsp://h/a/stream=0");
    EXPECT_EQ(rtsp::ResolveControl("rtsp://h/a", "*"), "rtsp://h/a");
    EXPECT_EQ(rtsp::ResolveControl("rtsp://h/a", "rtsp://g/b"), "rtsp://g/b");

    EXPECT_EQ(rtsp::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(rtsp::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(rtsp::AuthorizationLine("Basic realm=\"cam\"", "Aladdin", "open sesame", "DESCRIBE", "rtsp://h/"),
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    EXPECT_EQ(rtsp::AuthorizationLine("Digest realm=\"cam realm\", nonce=\"abc123\"", "admin", "secret", "X_PAUSE",
                                      "rtsp://cam.example/mpeg4/"),
              "Authorization: Digest username=\"admin\", realm=\"cam realm\", nonce=\"abc123\", "
              "uri=\"rtsp://cam.example/mpeg4/\", response=\"c5ee82e958ddcf925dfa4bc771ca994f\"\r\n");
    EXPECT_EQ(rtsp::AuthorizationLine("", "admin", "secret", "PLAY", "rtsp://h/"), "");

    std::string bare, user, password;
    rtsp::SplitCredentials("rtsp://admin:pa:ss@10.0.0.1:554/mpeg4", &bare, &user, &password);
    EXPECT_EQ(bare, "rtsp://10.0.0.1:554/mpeg4");
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "pa:ss");
}

std::vector<unsigned char> Rtp(std::uint16_t seq, bool marker, int pt, const std::string& payload,
                               std::uint32_t ts = 9000) {
    std::vector<unsigned char> p = {0x80,
                                    static_cast<unsigned char>((marker ? 0x80 : 0) | pt),
                                    static_cast<unsigned char>(seq >> 8),
                                    static_cast<unsigned char>(seq & 0xFF),
                                    static_cast<unsigned char>(ts >> 24),
                                    static_cast<unsigned char>(ts >> 16),
                                    static_cast<unsigned char>(ts >> 8),
                                    static_cast<unsigned char>(ts),
                                    0x11,
                                    0x22,
                                    0x33,
                                    0x44};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

TEST(RtspReaders, PacketsAndReordering) {
    rtsp::RtpPacket p;
    auto a = Rtp(7, true, 96, "abc");
    ASSERT_TRUE(rtsp::ParseRtp(a.data(), a.size(), &p));
    EXPECT_TRUE(p.marker);
    EXPECT_EQ(p.payloadType, 96);
    EXPECT_EQ(p.sequence, 7);
    EXPECT_EQ(p.timestamp, 9000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.payload), p.length), "abc");
    auto padded = Rtp(8, false, 0, std::string("xy\0\0\x03", 5));
    padded[0] |= 0x20;
    ASSERT_TRUE(rtsp::ParseRtp(padded.data(), padded.size(), &p));
    EXPECT_EQ(p.length, 2u);
    auto badPad = Rtp(8, false, 0, std::string("\x09", 1));
    badPad[0] |= 0x20;
    EXPECT_FALSE(rtsp::ParseRtp(badPad.data(), badPad.size(), &p));
    auto v1 = a;
    v1[0] = 0x40;
    EXPECT_FALSE(rtsp::ParseRtp(v1.data(), v1.size(), &p));
    const unsigned char rr_bye[] = {0x80, 201, 0, 1, 1, 2, 3, 4, 0x81, 203, 0, 1, 1, 2, 3, 4};
    EXPECT_TRUE(rtsp::RtcpHasBye(rr_bye, sizeof rr_bye));
    EXPECT_FALSE(rtsp::RtcpHasBye(rr_bye, 8));

    // Out of order within the window, and a gap given up after it.
    rtsp::Reorder r(1000000);
    std::vector<std::vector<unsigned char>> out;
    r.Push({1}, 100, 0, &out);
    r.Push({3}, 102, 10, &out);
    r.Push({2}, 101, 20, &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1][0], 2);
    EXPECT_EQ(out[2][0], 3);
    out.clear();
    r.Push({5}, 104, 100, &out);  // 103 is missing
    EXPECT_TRUE(out.empty());
    r.Flush(900000, &out);
    EXPECT_TRUE(out.empty());
    r.Flush(1000100, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][0], 5);
    out.clear();
    r.Push({4}, 103, 1000200, &out);  // too late now
    EXPECT_TRUE(out.empty());

    rtsp::Mp4vAssembler m;
    std::string frame;
    auto f1 = Rtp(1, false, 96,
                  std::string("\x00\x00\x01\xB6"
                              "ab",
                              6),
                  5000);
    auto f2 = Rtp(2, true, 96, "cd", 5000);
    ASSERT_TRUE(rtsp::ParseRtp(f1.data(), f1.size(), &p));
    EXPECT_FALSE(m.Add(p, &frame));
    ASSERT_TRUE(rtsp::ParseRtp(f2.data(), f2.size(), &p));
    ASSERT_TRUE(m.Add(p, &frame));
    EXPECT_EQ(frame, std::string("\x00\x00\x01\xB6"
                                 "abcd",
                                 8));
}

struct Got {
    std::mutex m;
    std::vector<std::pair<std::string, int>> video;
    std::vector<std::string> audio;
    std::atomic<int> closed{0};
};
Got* g_got = nullptr;
void Video(int, StreamSession*, const unsigned char* f, int n, long, int kind) {
    std::lock_guard<std::mutex> lock(g_got->m);
    g_got->video.emplace_back(std::string(reinterpret_cast<const char*>(f), static_cast<std::size_t>(n)), kind);
}
void Audio(int, StreamSession*, const unsigned char* f, int n, long) {
    std::lock_guard<std::mutex> lock(g_got->m);
    g_got->audio.emplace_back(reinterpret_cast<const char*>(f), static_cast<std::size_t>(n));
}
void Closed(int, StreamSession*) { ++g_got->closed; }

// Waits for f with a ceiling of 30 s of wall-clock time (a sanitizer build on a
// loaded machine).
template <class F>
bool WaitFor(F f) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return f();
}

std::string Interleaved(int channel, const std::vector<unsigned char>& packet) {
    std::string s = {'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                     static_cast<char>(packet.size() & 0xFF)};
    return s + std::string(packet.begin(), packet.end());
}

TEST(RtspClientWire, RequestsOnTheWire) {
    ScriptedPeer peer;
    const std::string port = std::to_string(peer.Port());
    const std::string ua = "User-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n";
    const std::string auth = "Authorization: Digest username=\"admin\", realm=\"cam realm\", nonce=\"abc123\", uri=\"";
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\na=control:*\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=1;config=000001B0F5\r\n"
        "a=control:stream=0\r\nm=audio 0 RTP/AVP 0\r\na=control:stream=1\r\n";
    peer.Run({
        {"DESCRIBE rtsp://127.0.0.1:" + port + "/mpeg4 RTSP/1.0\r\nCSeq: 1\r\n" + ua +
             "Accept: application/sdp\r\n\r\n",
         "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Digest realm=\"cam realm\", nonce=\"abc123\"\r\n\r\n"},
        {"DESCRIBE rtsp://127.0.0.1:" + port + "/mpeg4 RTSP/1.0\r\nCSeq: 2\r\n" + auth + "rtsp://127.0.0.1:" + port +
             "/mpeg4\", response=\"*\"\r\n" + ua + "Accept: application/sdp\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://cam.example/mpeg4/\r\nContent-Type: application/sdp\r\n"
         "Content-Length: " +
             std::to_string(sdp.size()) + "\r\n\r\n" + sdp},
        {"SETUP rtsp://cam.example/mpeg4/stream=0 RTSP/1.0\r\nCSeq: 3\r\n" + auth +
             "rtsp://cam.example/mpeg4/stream=0\", response=\"f4aafd7239a77cc3c845850c9c27d686\"\r\n" + ua +
             "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 12345678;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"},
        {"SETUP rtsp://cam.example/mpeg4/stream=1 RTSP/1.0\r\nCSeq: 4\r\n" + auth +
             "rtsp://cam.example/mpeg4/stream=1\", response=\"fd1693a379d9c888f77518b86c6faa6f\"\r\n" + ua +
             "Session: 12345678\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 12345678\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        {"PLAY rtsp://cam.example/mpeg4/ RTSP/1.0\r\nCSeq: 5\r\n" + auth +
             "rtsp://cam.example/mpeg4/\", response=\"bc1cc0a87e5f027bb513a8c90be02321\"\r\n" + ua +
             "Session: 12345678\r\nRange: npt=0.000-\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 12345678\r\n\r\n" +
             Interleaved(0, Rtp(1, true, 96, std::string("\x00\x00\x01\xB6\x40xyz", 8))) +
             Interleaved(2, Rtp(1, true, 0, std::string(160, '\x7f'))) + Interleaved(1, {0x80, 200, 0, 0})},
        {"X_PAUSE rtsp://cam.example/mpeg4/ RTSP/1.0\r\nCSeq: 6\r\nSession: 12345678\r\n" + auth +
             "rtsp://cam.example/mpeg4/\", response=\"c5ee82e958ddcf925dfa4bc771ca994f\"\r\n" + ua + "\r\n",
         // An error for the camera's own request, then the stream goes on.
         "RTSP/1.0 501 Not Implemented\r\nCSeq: 6\r\n\r\n" +
             Interleaved(0, Rtp(2, true, 96, std::string("\x00\x00\x01\x01", 4) + "X-PAUSE", 20000)) +
             Interleaved(0, Rtp(3, true, 96, std::string("X-PAUSE", 7), 30000))},
        {"TEARDOWN rtsp://cam.example/mpeg4/ RTSP/1.0\r\nCSeq: 7\r\n" + auth +
             "rtsp://cam.example/mpeg4/\", response=\"1005d784484cafaf493a16a2b6543dfd\"\r\n" + ua +
             "Session: 12345678\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n"},
    });

    Got got;
    g_got = &got;
    StreamSession session;
    ResetSession(session);
    auto* client = new CRtspStream();
    client->SetHandlers(&Video, &Audio);
    client->SetClosedHandler(&Closed);
    ASSERT_EQ(client->Attach(5, &session), 0);
    EXPECT_EQ(client->SetPacketGapLimit(2), RTSP_E_ARGUMENT);
    EXPECT_EQ(client->TogglePause(), RTSP_E_NOT_SET_UP);
    const std::string url = "rtsp://admin:secret@127.0.0.1:" + port + "/mpeg4";
    ASSERT_EQ(client->Open(url.c_str(), 1), 0);
    EXPECT_EQ(client->CodecKind(), RTSP_CODEC_MPEG4);
    EXPECT_EQ(client->Open(url.c_str(), 1), RTSP_E_SET_UP);
    EXPECT_EQ(client->TogglePause(), RTSP_E_NOT_PLAYING);
    ASSERT_EQ(client->Play(), 0);
    EXPECT_EQ(client->Play(), RTSP_E_PLAYING);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(got.m);
        return !got.video.empty() && !got.audio.empty();
    }));
    EXPECT_EQ(client->TogglePause(), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(got.m);
        return got.video.size() >= 2;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client->Stop(), 0);
    EXPECT_EQ(peer.Steps(), 7);
    for (const auto& m : peer.Mismatches()) ADD_FAILURE() << m;
    {
        std::lock_guard<std::mutex> lock(got.m);
        ASSERT_EQ(got.video.size(), 2u);  // the short "X-PAUSE" frame is dropped
        EXPECT_EQ(got.video[0].first, std::string("\x00\x00\x01\xB6\x40xyz", 8));
        EXPECT_EQ(got.video[0].second, RTSP_CODEC_MPEG4);
        EXPECT_EQ(got.video[1].first.size(), 11u);  // eleven bytes beginning otherwise are delivered
        EXPECT_EQ(got.audio[0], std::string(160, '\x7f'));
    }
    EXPECT_EQ(client->Detach(), RTSP_E_NOT_SET_UP);
    delete client;
    g_got = nullptr;
}

TEST(RtspClientWire, FreshEntryAndFailedPlay) {
    ScriptedPeer peer;
    const std::string port = std::to_string(peer.Port());
    const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:track1\r\n";
    peer.Run({
        {"DESCRIBE rtsp://127.0.0.1:" + port +
             "/mjpeg RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n"
             "Accept: application/sdp\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp},
        {"SETUP rtsp://127.0.0.1:" + port +
             "/mjpeg/track1 RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n"
             "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 77\r\n\r\n"},
        {"PLAY rtsp://127.0.0.1:" + port +
             "/mjpeg RTSP/1.0\r\nCSeq: 3\r\nUser-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n"
             "Session: 77\r\nRange: npt=0.000-\r\n\r\n",
         "RTSP/1.0 454 Session Not Found\r\nCSeq: 3\r\n\r\n"},
        {"TEARDOWN rtsp://127.0.0.1:" + port +
             "/mjpeg RTSP/1.0\r\nCSeq: 4\r\nUser-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n"
             "Session: 77\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n"},
    });
    StreamSession session;
    ResetSession(session);
    CRtspStream client;
    ASSERT_EQ(client.Attach(6, &session), 0);
    const std::string url = "rtsp://127.0.0.1:" + port + "/mjpeg";
    ASSERT_EQ(client.Open(url.c_str(), 1), 0);
    EXPECT_EQ(client.CodecKind(), RTSP_CODEC_OTHER);
    EXPECT_EQ(client.Play(), RTSP_E_PLAY);
    EXPECT_EQ(client.Detach(), 0);
    EXPECT_EQ(peer.Steps(), 4);
    for (const auto& m : peer.Mismatches()) ADD_FAILURE() << m;
    CRtspStream unattached;
    EXPECT_EQ(unattached.Open(url.c_str(), 1), RTSP_E_NOT_ATTACHED);
    EXPECT_EQ(unattached.SetPacketGapLimit(10), RTSP_E_NOT_ATTACHED);
}

}  // namespace

namespace {

struct Delivered {
    long time;
    int type;
};
std::vector<Delivered>* g_delivered = nullptr;
void KeepFrame(int, void*, long t, unsigned char*, int, int type) { g_delivered->push_back({t, type}); }

TEST(RtspDelivery, TimesAndFrameTypes) {
    std::vector<Delivered> got;
    g_delivered = &got;
    StreamSession s;
    ResetSession(s);
    std::vector<unsigned char> buffer(kFrameBufferSize);
    s.frameBuffer = buffer.data();
    s.streaming = 1;
    s.connected = 1;
    s.cameraClock = 1700000000;
    s.playOffset = 5;
    s.videoCb = &KeepFrame;
    const unsigned char pvop[] = {0, 0, 1, 0xB6, 0x40};
    const unsigned char key[] = {0, 0, 1, 0xB0, 0x01};
    struct Case {
        const unsigned char* frame;
        long t;
        int kind;
        long time;
        int type;
    } cases[] = {
        {key, 10000, RTSP_CODEC_MPEG4, 1700000005, 1},  // rebased onto the camera's clock
        {pvop, 10003, RTSP_CODEC_MPEG4, 1700000008, 2},
        {pvop, 1700000100, RTSP_CODEC_MPEG4, 1700000100, 2},  // a wall-clock time passes through
        {pvop, 10004, RTSP_CODEC_OTHER, 1700000009, 1},       // not MPEG-4: every frame a key frame
    };
    for (const auto& c : cases) DeliverRtspVideo(1, &s, c.frame, 5, c.t, c.kind);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, cases[i].time) << i;
        EXPECT_EQ(got[i].type, cases[i].type) << i;
    }
    DeliverRtspVideo(1, &s, key, 5, 10005, 3);  // another kind delivers nothing
    s.streaming = 0;
    DeliverRtspVideo(1, &s, key, 5, 10005, RTSP_CODEC_MPEG4);  // nor a session that is not streaming
    EXPECT_EQ(got.size(), std::size(cases));
    g_delivered = nullptr;
}

}  // namespace

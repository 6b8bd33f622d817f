// The NVR's CGI mode, byte by byte against fixtures from its request table.
#include <gtest/gtest.h>

#include "WireClient.h"
#include "nvrcgi/NvrCgi.h"

namespace {

const std::string kAuth = "YWRtaW46NDMyMQ==";  // admin:4321
// The length counts the line end too: "OK" plus CR and LF make 4 bytes.
const std::string kOk =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\nConnection: close\r\n\r\nOK\r\n";
const std::string kError =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 7\r\nConnection: close\r\n\r\nERROR\r\n";
// There is no Content-Length here, so the client knows the end of a stream by the connection
// closing.
const std::string kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\nConnection: close\r\n\r\n";

// Holds one recorder per test; Start must run before Ask, which needs its port.
class NvrCgiTest : public ::testing::Test {
protected:
    // Overrides the password, picture count and frame rate of the given configuration and keeps
    // the rest, such as streamFrames. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void Start(nvrcgi::NvrCgiConfig c = {}) {
        c.password = "4321";
        c.jpegPictures = 2;
        c.streamFps = 50;
        nvr_ = std::make_unique<nvrcgi::NvrCgi>(c);
        std::string error;
        ASSERT_TRUE(nvr_->Start(&error)) << error;
    }
    std::string Ask(const std::string& target, const std::string& auth = kAuth) {
        return wire::Exchange(nvr_->Port(), wire::Get(target, auth));
    }
    std::unique_ptr<nvrcgi::NvrCgi> nvr_;
};

TEST_F(NvrCgiTest, ConnectionCheckCarriesTheVersionMark) {
    Start();
    // The 50 bytes are 22 for the version line, 15 for the model line and 13 for the channel line,
    // line ends included.
    EXPECT_EQ(Ask("/zyvora-cgi/info/sysinfo.cgi"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 50\r\nConnection: close\r\n\r\n"
              "NVR_VERSSION=1.8.0.0\r\nMODEL=ZQK-NVR\r\nCHANNELS=16\r\n");
    // The wrong password is turned away before Handle runs, which is why the count below stays at
    // 1.
    EXPECT_EQ(Ask("/zyvora-cgi/info/sysinfo.cgi", "YWRtaW46MTIzNA==" /* admin:1234 */),
              "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nWWW-Authenticate: Basic realm=\"NVR\"\r\n"
              "Content-Length: 18\r\nConnection: close\r\n\r\n401 Unauthorized\r\n");
    EXPECT_EQ(nvr_->State().sysinfo, 1);
}

// Checks both the answers and the log: accepted commands must be recorded with their channel, and
// refused ones must leave no entry.
TEST_F(NvrCgiTest, PtzCommandsFollowTheChannelAfterASecondQuestionMark) {
    Start();
    const struct {
        const char* target;
        bool ok;
    } cases[] = {
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=2?move=up&speed=5", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=1?move=stop", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=1?move=Left&speed=3", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=1?move=Downright&speed=7", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=1?move=home&speed=1", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=3?zoom=Zoom_in", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=3?focus=focus_stop", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=3?iris=iris_start", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=3?presetmove=4", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=3?tourstart=2", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=16?tourstop", true},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=2?", false},         // a code without a command part
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=2?move=up", false},  // no speed
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=2?move=UP&speed=5", false},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=17?move=stop", false},
        {"/zyvora-cgi/live/ptzcmd.cgi?channelno=0?move=stop", false},
        {"/zyvora-cgi/live/ptzcmd.cgi?move=stop", false},
    };
    // The requests go out one after another, so the log order below is the table order.
    for (const auto& tc : cases) EXPECT_EQ(Ask(tc.target), tc.ok ? kOk : kError) << tc.target;
    const std::vector<std::string> expected = {
        "2:move=up&speed=5",   "1:move=stop",    "1:move=Left&speed=3", "1:move=Downright&speed=7",
        "1:move=home&speed=1", "3:zoom=Zoom_in", "3:focus=focus_stop",  "3:iris=iris_start",
        "3:presetmove=4",      "3:tourstart=2",  "16:tourstop"};
    EXPECT_EQ(nvr_->State().ptz, expected);
}

// Covers the default relay, the limits of the relay number and the exact spelling of key and
// value; "setrealy" is the key the recorder takes, and "setrelay" is refused.
TEST_F(NvrCgiTest, RelaysAreSwitchedByChannelAndNumber) {
    Start();
    const struct {
        const char* target;
        bool ok;
    } cases[] = {
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=On", true},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=On&relayno=3", true},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=2&setrealy=Off&relayno=4", true},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=on", false},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=On&relayno=5", false},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=On&relayno=0", false},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1", false},
        {"/zyvora-cgi/live/setrelay.cgi?channelno=1&setrelay=On", false},
    };
    for (const auto& tc : cases) EXPECT_EQ(Ask(tc.target), tc.ok ? kOk : kError) << tc.target;
    // Relay 4 of channel 2 is present as false: switching off is recorded, unlike a refused
    // request, which adds no entry.
    const std::map<std::pair<int, int>, bool> expected = {{{1, 1}, true}, {{1, 3}, true}, {{2, 4}, false}};
    EXPECT_EQ(nvr_->State().relays, expected);
    const std::string notFound =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 15\r\nConnection: close\r\n\r\n404 Not Found\r\n";
    // The first target reaches the final 404 in Handle because it names a channel; the other two
    // leave earlier, where the query lacks one.
    for (const char* t : {"/zyvora-cgi/nothing.cgi?channelno=1", "/zyvora-cgi/nothing.cgi", "/other"})
        EXPECT_EQ(Ask(t), notFound) << t;
}

TEST_F(NvrCgiTest, LiveVideoStreamsPicturesOfItsChannel) {
    nvrcgi::NvrCgiConfig c;
    // Three pictures from a set of two make the stream wrap around: pictures 0, 1, then 0 again.
    c.streamFrames = 3;
    Start(c);
    wire::Client cl;
    ASSERT_TRUE(cl.Connect(nvr_->Port()));
    ASSERT_TRUE(cl.Send(wire::Get("/zyvora-cgi/live/livevideostream.cgi?channelno=5", kAuth)));
    // The whole stream is collected first, then taken apart by position.
    const std::string all = cl.ReadAll(wire::kWaitMs);
    EXPECT_TRUE(cl.Closed());  // a counted stream ends
    ASSERT_EQ(all.substr(0, kStreamHead.size()), kStreamHead);
    std::size_t pos = kStreamHead.size();
    for (int i = 0; i < 3; ++i) {
        const std::string head = "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: ";
        ASSERT_EQ(all.compare(pos, head.size(), head), 0) << "part " << i;
        // The number is read from the part's own header; strtoul stops at the CR that follows the
        // digits.
        const std::size_t len = std::strtoul(all.c_str() + pos + head.size(), nullptr, 10);
        const std::size_t data = all.find("\r\n\r\n", pos) + 4;
        // Makes sure the picture and its line end were received before the substr calls below
        // index into them.
        ASSERT_LE(data + len + 2, all.size());
        // A JPEG starts with the marker FF D8 and ends with FF D9, so both checks together show
        // that the announced length fits the picture exactly.
        EXPECT_EQ(all.substr(data, 2), "\xFF\xD8");
        EXPECT_EQ(all.substr(data + len - 2, 4), "\xFF\xD9\r\n");
        // Steps over the picture and its CR LF to the next boundary.
        pos = data + len + 2;
    }
    // Nothing may follow the last part, not even a closing boundary.
    EXPECT_EQ(pos, all.size());
    EXPECT_EQ(Ask("/zyvora-cgi/live/livevideostream.cgi?channelno=17"), kError);
    // The refused channel 17 is missing because opens are counted only after the channel check.
    EXPECT_EQ(nvr_->State().streamOpens, (std::map<int, int>{{5, 1}}));
}

TEST_F(NvrCgiTest, FaultsAndADropHitTheConnectionCheck) {
    Start();
    // The fault is limited to "sysinfo", so the PTZ command sent next still gets its normal
    // answer.
    nvr_->Http().SetFault({camkit::HttpFaultKind::Garbage, "sysinfo"});
    EXPECT_EQ(Ask("/zyvora-cgi/info/sysinfo.cgi"), camkit::kGarbageAnswer);
    EXPECT_EQ(Ask("/zyvora-cgi/live/ptzcmd.cgi?channelno=1?move=stop"), kOk);
    nvr_->Http().SetFault({camkit::HttpFaultKind::Stall});
    wire::Client c;
    ASSERT_TRUE(c.Connect(nvr_->Port()));
    ASSERT_TRUE(c.Send(wire::Get("/zyvora-cgi/info/sysinfo.cgi", kAuth)));
    // Waits until the request is really held; clearing the fault earlier could let it be answered
    // normally.
    ASSERT_TRUE(nvr_->Http().WaitStalled(1, 30000));
    nvr_->Http().SetFault({});  // clearing the fault ends the stall without an answer
    EXPECT_EQ(c.ReadAll(wire::kWaitMs), "");
    // Remembered before the drop, so the refused connection is tried on the port that was just
    // being served.
    const std::uint16_t port = nvr_->Port();
    nvr_->Http().Drop();
    wire::Client refused;
    EXPECT_FALSE(refused.Connect(port));
    std::string error;
    ASSERT_TRUE(nvr_->Http().ComeBack(&error)) << error;
    // The first 15 characters are exactly the status line "HTTP/1.1 200 OK", enough to show that
    // service has resumed.
    EXPECT_EQ(Ask("/zyvora-cgi/info/sysinfo.cgi").substr(0, 15), "HTTP/1.1 200 OK");
}

}  // namespace

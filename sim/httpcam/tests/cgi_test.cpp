// The camera's CGI answers, byte by byte, against fixtures written from the
// camera's request table.
#include <gtest/gtest.h>

#include "WireClient.h"
#include "camkit/HttpServer.h"
#include "httpcam/HttpCam.h"

namespace {

// Each test starts a simulated camera in its own process, sends it HTTP requests over a socket and
// compares the raw answers, headers included. The fixture builds a new camera for every test, so
// settings made in one test don't reach the next, while requests within a test act on the same
// camera. Ask adds the credentials below. State changes are checked from both sides: through a
// later Get request and through the camera's State() snapshot. The last test builds its own camera
// because its settings must be in place before Start.
const std::string kAuth = "YWRtaW46MTIzNA==";  // admin:1234

class CgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        httpcam::HttpCamConfig c;
        // Has to agree with the password encoded in kAuth. The user name isn't set here, so kAuth
        // also relies on the config's default user being admin.
        c.password = "1234";
        c.jpegPictures = 3;
        cam_ = std::make_unique<httpcam::HttpCam>(c);
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // camera that didn't start.
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    std::string Ask(const std::string& target) { return wire::Exchange(cam_->HttpPort(), wire::Get(target, kAuth)); }
    std::unique_ptr<httpcam::HttpCam> cam_;
};

// Content-Length is counted from the body, so the caller has to pass every line ending.
// "Kind:7\r\nData:\r\n\r\n" counts 8 + 7 + 2 = 17 bytes.
std::string Answer200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(CgiTest, FixedAnswersMatchTheTable) {
    // The length covers the closing line break too: "Return:0" is 8 characters, plus 2 makes 10.
    // The refusal below has one more for the minus sign.
    const std::string ok =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\nReturn:0\r\n";
    const std::string bad =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nConnection: close\r\n\r\nReturn:-1\r\n";
    // HTTP allows no body with status 204, so neither a type nor a length is expected.
    const std::string noContent = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    // The rows run in order on one camera. The Get rows expect start-up values, so a Set row that
    // changes one of those values must stay below them. The refused rows probe the edges: preset
    // name 20 exists but 21 doesn't, and moving to preset 0 fails. A known function with a bad
    // argument gives 400 with Return:-1, while an unknown function or path gives 404.
    const struct {
        const char* target;
        std::string answer;
    } cases[] = {
        {"/Get?Func=VDelivery&Kind=1",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 47\r\nConnection: close\r\n\r\n"
         "Kind:1\r\nFormat:MPEG-4\r\nMaxResolution:1280x960\r\n"},
        {"/Get?Func=Sensor&Kind=1",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\nConnection: close\r\n\r\nKind:1\r\nData:1\r\n"},
        {"/Get?Func=Sensor&Kind=2",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\nConnection: close\r\n\r\nKind:2\r\nData:1\r\n"},
        {"/Get?Func=Sensor&Kind=4",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\nConnection: close\r\n\r\nKind:4\r\nData:0\r\n"},
        {"/Get?Func=Sensor&Kind=3", bad},
        {"/Get?Func=PresetNamePos&Kind=20",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 18\r\nConnection: close\r\n\r\nKind:20\r\nData:\r\n\r\n"},
        {"/Get?Func=PresetNamePos&Kind=21", bad},
        {"/Get?Func=AudioSetup&Kind=1",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 39\r\nConnection: close\r\n\r\n"
         "Kind:1\r\nInputEnable:1\r\nOutputEnable:0\r\n"},
        {"/nphControlCamera?Direction=PanLeft", ok},
        {"/nphControlCamera?Direction=PanRight", ok},
        {"/nphControlCamera?Direction=TiltUp", ok},
        {"/nphControlCamera?Direction=TiltDown", ok},
        {"/nphControlCamera?Direction=HomePosition", ok},
        {"/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=3", ok},
        {"/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=0", bad},
        {"/nphControlCamera?Direction=Sideways", bad},
        {"/Set?Func=Zoom&Kind=0&ZoomMode=4", ok},
        {"/Set?Func=Zoom&Kind=0&ZoomMode=6", ok},
        {"/Set?Func=Focus&Kind=0&FocusMode=4&Dist=1", ok},
        {"/Set?Func=Focus&Kind=0&FocusMode=6&Dist=1", ok},
        {"/Set?Func=Doutput&Kind=1&Data=1", ok},
        {"/Set?Func=Doutput&Kind=2&Data=1", bad},
        {"/Set?Func=Doutput&Kind=1&Data=-1", bad},
        {"/Set?Func=PresetNamePos&Kind=5&Data=Gate", noContent},
        {"/Set?Func=PresetNamePos&Kind=5&Data=", noContent},
        {"/Set?Func=PresetNamePos&Kind=5&Data=%ZZ", bad},
        {"/Set?Func=PresetNamePos&Kind=0&Data=x", bad},
        {"/Get?Func=Nothing",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 15\r\nConnection: close\r\n\r\n404 Not Found\r\n"},
        {"/index.html",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 15\r\nConnection: close\r\n\r\n404 Not Found\r\n"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the printed target tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(Ask(c.target), c.answer) << c.target;
}

TEST_F(CgiTest, RefusesRequestsWithoutTheRightCredentials) {
    const std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nWWW-Authenticate: Basic realm=\"Network Camera\"\r\n"
        "Content-Length: 18\r\nConnection: close\r\n\r\n401 Unauthorized\r\n";
    // The filled-in values are a wrong password, a user name without the colon and password, and
    // text outside the Base64 alphabet. All must get the same challenge.
    const char* wrong[] = {"", "YWRtaW46MTIzNQ==" /* admin:1235 */, "YWRtaW4=" /* admin */, "!!!!"};
    for (const char* auth : wrong)
        EXPECT_EQ(wire::Exchange(cam_->HttpPort(), wire::Get("/Set?Func=Doutput&Kind=1&Data=1", auth)), challenge)
            << auth;
    // The refused requests asked to switch output 1 on, so a relay still at 0 shows that the
    // credentials are checked before the command takes effect.
    EXPECT_EQ(cam_->State().relays[0], 0);
}

TEST_F(CgiTest, RequestsChangeTheCameraState) {
    // The name is stored decoded: %20 becomes a space and %2B a plus sign, so the next Get returns
    // "Front Gate+2" unescaped.
    EXPECT_EQ(Ask("/Set?Func=PresetNamePos&Kind=7&Data=Front%20Gate%2B2").substr(0, 23), "HTTP/1.1 204 No Content");
    EXPECT_EQ(Ask("/Get?Func=PresetNamePos&Kind=7"), Answer200("Kind:7\r\nData:Front Gate+2\r\n\r\n"));
    // Empty data is a valid value that clears the name, not an error.
    Ask("/Set?Func=PresetNamePos&Kind=7&Data=");
    EXPECT_EQ(Ask("/Get?Func=PresetNamePos&Kind=7"), Answer200("Kind:7\r\nData:\r\n\r\n"));

    // The sensor inputs and motion report with opposite sense. An active input 2 reads Data:0
    // where an idle one reads 1, but motion reads Data:1 when it is seen.
    cam_->SetSensor(2, true);
    cam_->SetMotion(true);
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=1"), Answer200("Kind:1\r\nData:1\r\n"));
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=2"), Answer200("Kind:2\r\nData:0\r\n"));
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), Answer200("Kind:4\r\nData:1\r\n"));

    Ask("/Set?Func=VDelivery&Kind=1&Format=JPEG");
    EXPECT_EQ(Ask("/Get?Func=VDelivery&Kind=1"), Answer200("Kind:1\r\nFormat:JPEG\r\nMaxResolution:1280x960\r\n"));
    Ask("/Set?Func=Doutput&Kind=1&Data=1");
    Ask("/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=4");
    Ask("/Set?Func=Zoom&Kind=0&ZoomMode=6");
    // Taken after all three commands. Output Kind=1 lands in relays[0], and ptz lists camera
    // movements in the order they came, without an entry for the output command between format and
    // preset.
    const httpcam::HttpCamState s = cam_->State();
    EXPECT_EQ(s.relays[0], 1);
    EXPECT_EQ(s.lastPreset, 4);
    EXPECT_EQ(s.ptz, (std::vector<std::string>{"Preset4", "Zoom6"}));
    cam_->SetAudioInput(false);
    EXPECT_EQ(Ask("/Get?Func=AudioSetup&Kind=1"), Answer200("Kind:1\r\nInputEnable:0\r\nOutputEnable:0\r\n"));
}

TEST_F(CgiTest, AnUnencodedNameIsNoValidRequest) {
    // A name with a space put into the URL as it stands breaks the request line.
    const std::string answer = Ask("/Set?Func=PresetNamePos&Kind=2&Data=Front Gate");
    // The body is the plain status text, not the Return:-1 of a refused command, which tells a
    // broken request line from a bad argument such as %ZZ.
    EXPECT_EQ(
        answer,
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 17\r\nConnection: close\r\n\r\n400 Bad Request\r\n");
    // Preset names are indexed by Kind directly, unlike relays. Not even the part before the space
    // may be stored.
    EXPECT_EQ(cam_->State().presets[2], "");
}

TEST_F(CgiTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam_->HttpPort()));
    // Written by hand without a Connection header, since HTTP/1.1 keeps a connection open by
    // default.
    const std::string req =
        "GET /Get?Func=Sensor&Kind=4 HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + kAuth + "\r\n\r\n";
    const std::string one =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\nConnection: keep-alive\r\n\r\nKind:4\r\nData:0\r\n";
    // Both requests go out together, so the second must not be lost while the first is being
    // answered.
    ASSERT_TRUE(c.Send(req + req));
    // The connection stays open, so the read ends at an exact byte count instead of at a close.
    EXPECT_EQ(c.Read(2 * one.size(), wire::kWaitMs), one + one);
}

TEST(CgiLockedFormat, TheCameraKeepsItsFormat) {
    httpcam::HttpCamConfig c;
    c.user = "";
    c.format = "H.264";
    c.formatLocked = true;
    c.maxResolution = "640x480";
    c.jpegPictures = 1;
    httpcam::HttpCam cam(c);
    std::string error;
    ASSERT_TRUE(cam.Start(&error)) << error;
    // The locked camera still answers 200 to the change. Only the Get that follows shows that the
    // format stayed H.264.
    EXPECT_EQ(wire::Exchange(cam.HttpPort(), wire::Get("/Set?Func=VDelivery&Kind=1&Format=MPEG-4")).substr(0, 15),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(wire::Exchange(cam.HttpPort(), wire::Get("/Get?Func=VDelivery&Kind=1")),
              Answer200("Kind:1\r\nFormat:H.264\r\nMaxResolution:640x480\r\n"));
}

}  // namespace

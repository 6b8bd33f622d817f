// The program's command line and console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Options.h"

namespace {

// These tests cover parsing the program's arguments into a config and applying console lines to a
// running camera. A password may come from a file or from the environment, but an argument holding
// it is refused.
TEST(HttpCamOptions, ThePasswordNeverComesFromTheCommandLine) {
    httpcam::Options o;
    std::string error;
    EXPECT_FALSE(httpcam::ParseOptions({"--password", "x"}, &o, &error));
    const std::string file = std::string(std::getenv("ZYV_TEST_DIR")) + "/httpcam-pw.txt";
    // The temporary stream closes the file at the end of this statement, before ParseOptions reads
    // it. The trailing \r\n must not become part of the password.
    std::ofstream(file) << "s3cret\r\n";
    ASSERT_TRUE(httpcam::ParseOptions(
        {"--password-file", file, "--http-port", "8080", "--format", "JPEG", "--no-audio"}, &o, &error))
        << error;
    EXPECT_EQ(o.config.password, "s3cret");
    EXPECT_EQ(o.config.httpPort, 8080);
    EXPECT_EQ(o.config.format, "JPEG");
    EXPECT_FALSE(o.config.audioInput);
    setenv("HTTPCAMSIM_PASSWORD", "fromenv", 1);
    ASSERT_TRUE(httpcam::ParseOptions({}, &o, &error));
    EXPECT_EQ(o.config.password, "fromenv");
    // The environment is shared by the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("HTTPCAMSIM_PASSWORD");
    // In order: a port above 65535, an unknown format, a zero rate, an unknown option and an
    // option without its value.
    const std::vector<std::vector<std::string>> bad = {
        {"--http-port", "70000"}, {"--format", "AVI"}, {"--fps", "0"}, {"--bogus"}, {"--http-port"}};
    for (const auto& args : bad) EXPECT_FALSE(httpcam::ParseOptions(args, &o, &error)) << args[0];
}

TEST(HttpCamOptions, ConsoleCommandsChangeTheRunningCamera) {
    httpcam::HttpCamConfig c;
    c.user = "";
    c.jpegPictures = 1;
    httpcam::HttpCam cam(c);
    std::string error, reply;
    ASSERT_TRUE(cam.Start(&error)) << error;
    EXPECT_TRUE(httpcam::RunConsoleCommand(cam, "sensor 2 on", &reply));
    EXPECT_TRUE(httpcam::RunConsoleCommand(cam, "motion on", &reply));
    EXPECT_TRUE(httpcam::RunConsoleCommand(cam, "format H.264", &reply));
    EXPECT_EQ(reply, "ok");
    const httpcam::HttpCamState s = cam.State();
    EXPECT_TRUE(s.sensorActive[2]);
    EXPECT_FALSE(s.sensorActive[1]);
    EXPECT_TRUE(s.motion);
    EXPECT_EQ(s.format, "H.264");
    // True means that the console goes on, even when the command was wrong; the error is in the
    // reply. False comes back for quit.
    EXPECT_TRUE(httpcam::RunConsoleCommand(cam, "fault sideways", &reply));
    EXPECT_EQ(reply, "bad fault");
    EXPECT_FALSE(httpcam::RunConsoleCommand(cam, "quit", &reply));
}

}  // namespace

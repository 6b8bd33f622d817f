// The nvrsim program: its options, its console and a run as a process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Options.h"
#include "TestClient.h"

namespace nvrsim {
namespace {

using test::Hdr;

// ParseOptions takes the arguments without the program name. Flags such as --fast, --video-noise
// and --no-console take no value, so the word after them is read as the next option. A value may
// itself start with a dash, as in --zone -300.
TEST(NvrSimOptions, CommandLineSetsTheConfiguration) {
    Options o;
    std::string err;
    ASSERT_TRUE(ParseOptions({"--address",
                              "127.0.0.1",
                              "--port",
                              "0",
                              "--channels",
                              "32",
                              "--zone",
                              "-300",
                              "--dst",
                              "60",
                              "--user",
                              "operator",
                              "--version",
                              "1.9.0.0",
                              "--record",
                              "2:100:200",
                              "--record",
                              "3:0x10:0x20",
                              "--recent-hours",
                              "6",
                              "--fault",
                              "slow:0x02010006",
                              "--fault-delay",
                              "50",
                              "--heartbeat",
                              "1000",
                              "--discovery-port",
                              "0",
                              "--setup-db-port",
                              "5432",
                              "--playback-port",
                              "0",
                              "--media",
                              "/tmp/m",
                              "--media-seconds",
                              "3",
                              "--video-kbps",
                              "2000",
                              "--fast",
                              "--video-size",
                              "1280x720",
                              "--video-noise",
                              "--segments",
                              "/tmp/s"},
                             &o, &err))
        << err;
    const NvrSimConfig& c = o.config;
    EXPECT_EQ(c.channelCount, 32);
    EXPECT_EQ(c.zoneMinutes, -300);
    EXPECT_EQ(c.dstMinutes, 60);
    EXPECT_EQ(c.user, "operator");
    EXPECT_EQ(c.version, "1.9.0.0");
    // A repeated --record adds a range each time instead of replacing the one before, and the
    // order given is kept.
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[1].channel, 3);
    // Numbers in a record may be hexadecimal: 3:0x10:0x20 is channel 3 from 16 to 32.
    EXPECT_EQ(c.records[1].start, 16u);
    EXPECT_EQ(c.recentHours, 6);
    // The text slow:0x02010006 is split at its colon into the fault kind and the command it
    // applies to; the delay comes from its own option.
    EXPECT_EQ(c.fault.kind, FaultKind::Slow);
    EXPECT_EQ(c.fault.command, 0x02010006u);
    EXPECT_EQ(c.fault.delayMs, 50u);
    EXPECT_EQ(c.heartbeatIntervalMs, 1000u);
    EXPECT_EQ(c.discoveryPort, 0);
    EXPECT_EQ(c.setupDbPort, 5432);
    EXPECT_EQ(c.mediaFolder, "/tmp/m");
    EXPECT_EQ(c.mediaOptions.seconds, 3);
    EXPECT_EQ(c.mediaOptions.videoKbps, 2000);
    EXPECT_EQ(c.mediaOptions.width, 1280);
    EXPECT_EQ(c.mediaOptions.height, 720);
    EXPECT_TRUE(c.mediaOptions.noise);
    EXPECT_TRUE(c.fastStreams);
    EXPECT_EQ(o.segmentFolder, "/tmp/s");
    // No argument above touched the console, so this checks that it is on by default. The parse
    // below uses a fresh Options to show the flag turning it off.
    EXPECT_TRUE(o.console);
    Options quiet;
    ASSERT_TRUE(ParseOptions({"--no-console"}, &quiet, &err)) << err;
    EXPECT_FALSE(quiet.console);
}

// Each row must fail by itself, so every one is parsed into a fresh Options. The rows cover values
// out of range, a record that ends before it starts, a record on channel 0, an option whose value
// is missing, an unknown option, an unreadable file, and --segments given without --media.
TEST(NvrSimOptions, BadValuesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--channels", "65"},
        {"--port", "70000"},
        {"--record", "1:200:100"},
        {"--record", "0:1:2"},
        {"--fault", "explode"},
        {"--zone", "abc"},
        {"--channels"},
        {"--password", "secret"},
        {"--frobnicate", "1"},
        {"--password-file", "/nonexistent/nvrsim-password"},
        {"--segments", "/tmp/s"},
        {"--media-seconds", "0"},
        {"--video-kbps", "1"},
        {"--video-size", "1280"},
        {"--video-size", "641x480"},
        {"--video-size", "8x8"},
        {"--recent-hours", "745"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0]);
        Options o;
        std::string err;
        EXPECT_FALSE(ParseOptions(args, &o, &err));
        EXPECT_FALSE(err.empty());
        // The error text must not repeat a password typed on the command line. The check runs for
        // every row but bites on the --password one, whose value is the word searched for.
        EXPECT_EQ(err.find("secret"), std::string::npos);
    }
}

TEST(NvrSimOptions, PasswordComesFromAFileOrTheEnvironment) {
    // mkstemp overwrites the X characters in place, so the path has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/nvrsim-pw-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The 20 bytes are 6 for the password, 2 for CR LF, 11 for the second line and 1 for its
    // newline.
    ASSERT_EQ(write(fd, "s3cret\r\nsecond line\n", 20), 20);
    close(fd);
    Options o;
    std::string err;
    ASSERT_TRUE(ParseOptions({"--password-file", path}, &o, &err)) << err;
    // Only the first line counts, and its carriage return is dropped along with the newline.
    EXPECT_EQ(o.config.password, "s3cret");
    unlink(path);

    setenv("NVRSIM_PASSWORD", "from-env", 1);
    Options e;
    ASSERT_TRUE(ParseOptions({}, &e, &err));
    EXPECT_EQ(e.config.password, "from-env");
    // The environment belongs to the whole test process, so a variable left set would reach later
    // ParseOptions calls.
    unsetenv("NVRSIM_PASSWORD");
}

// The rows run in order against one simulator, so their effects add up and the checks at the end
// depend on the accepted rows.
TEST(NvrSimOptions, ConsoleCommandsDriveTheSimulator) {
    NvrSimConfig c;
    c.channelCount = 4;
    NvrSim sim(c);
    ASSERT_TRUE(sim.Start());
    struct {
        const char* line;
        const char* reply;
        // Expected return value of RunConsoleCommand: false ends the console. Only quit gives
        // false; a refused line is echoed in an error reply and the console goes on.
        bool goOn;
    } cases[] = {
        {"event 3 2 1000", "sent 0", true},
        {"camera 2 removed", "sent 0", true},
        {"reload", "sent 0", true},
        {"heartbeat 7", "sent 0", true},
        {"record 1 100 200", "ok", true},
        {"record 1 200 100", "error: record 1 200 100", true},
        {"fault disconnect 0x02010006", "ok", true},
        {"fault nonsense", "error: fault nonsense", true},
        {"drop", "ok", true},
        {"bogus", "error: bogus", true},
        {"quit", "bye", false},
    };
    // No client is connected here, so the sending commands answer "sent 0". The process test below
    // gets "sent 1" for an event with one client logged in.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        std::string reply;
        EXPECT_EQ(RunConsoleCommand(sim, k.line, &reply), k.goOn);
        EXPECT_EQ(reply, k.reply);
    }
    // The refused rows must leave no trace: one record remains although two were tried, and "fault
    // nonsense" has not replaced the disconnect fault set before it.
    auto cfg = sim.Config();
    ASSERT_EQ(cfg.records.size(), 1u);
    EXPECT_EQ(cfg.records[0].end, 200u);
    EXPECT_EQ(cfg.fault.kind, FaultKind::Disconnect);
    EXPECT_EQ(cfg.fault.command, 0x02010006u);
    ASSERT_EQ(cfg.log.size(), 1u);  // the event was logged
    // The time is the third argument of "event 3 2 1000".
    EXPECT_EQ(cfg.log[0].time, 1000u);
}

// Reads one line from fd within the wait.
std::string ReadLine(int fd, int waitMs = test::kWaitMs) {
    // The result is whatever arrived before a newline, a timeout, an error or the end of the
    // stream, without telling which. Reading byte by byte leaves everything after the newline in
    // the pipe for the next reader.
    std::string line;
    char ch;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts anew for each byte, so a slow line may take longer than waitMs in total.
        if (poll(&p, 1, waitMs) <= 0) break;
        if (read(fd, &ch, 1) != 1 || ch == '\n') break;
        line.push_back(ch);
    }
    return line;
}

// Runs the real executable with pipes on stdin and stdout: it learns the port from the first line,
// logs in over the network, sends a console command through the pipe and then expects a normal
// exit once stdin closes.
TEST(NvrSimProgram, PrintsItsPortsServesAndEndsWithStdin) {
    // ZYV_BIN_DIR, when set, takes precedence over the path compiled in as NVRSIM_PROGRAM.
    const char* bin = std::getenv("ZYV_BIN_DIR");
    std::string exe = bin ? std::string(bin) + "/nvrsim" : std::string(NVRSIM_PROGRAM);
    ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe;
    int in[2], out[2];
    // Close-on-exec drops the original pipe ends in the child, while the dup2 copies on 0 and 1
    // stay open. Without it the child would hold a write end of its own stdin and would not see it
    // end.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // This list replaces the inherited environment entirely, so the password is the only
        // variable the program sees.
        char* const env[] = {const_cast<char*>("NVRSIM_PASSWORD=4321"), nullptr};
        // Port 0 lets the system pick a free port, which the program reports on its first line.
        // The cast matters because a variadic call needs a terminator of pointer type.
        execle(exe.c_str(), "nvrsim", "--channels", "2", "--port", "0", static_cast<char*>(nullptr), env);
        // Reached only if execle fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 fails the status check below.
        _exit(127);
    }
    // The parent must give up its copy of out[1], or reading out[0] would not report the end of
    // output after the program exits.
    close(in[0]);
    close(out[1]);
    std::string first = ReadLine(out[0]);
    // disc starts at 1 so that the 0 expected below must come from the parsed line.
    unsigned control = 0, video = 0, audio = 0, disc = 1;
    ASSERT_EQ(std::sscanf(first.c_str(), "nvrsim listening control=%u live-video=%u live-audio=%u discovery=%u",
                          &control, &video, &audio, &disc),
              4)
        << first;
    EXPECT_EQ(disc, 0u);
    {
        test::TestClient c(static_cast<std::uint16_t>(control));
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
        EXPECT_EQ(c.ReadPacket().size(), 24u);
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
        auto r = c.ReadPacket();
        // A 16-byte header followed by 232 bytes of payload; the status word sits at offset 12 of
        // the header.
        ASSERT_EQ(r.size(), 16u + 232u);
        EXPECT_EQ(GetU32(&r[12]), 1u);  // the password came through the environment
        ASSERT_EQ(write(in[1], "event 1 2\n", 10), 10);
        // Waiting for the reply first confirms that the event went to the one logged-in client
        // before its packet is read.
        EXPECT_EQ(ReadLine(out[0]), "sent 1");
        auto ev = c.ReadPacket();
        ASSERT_EQ(ev.size(), 32u);
        // Offset 8 of the header holds the command.
        EXPECT_EQ(GetU32(&ev[8]), 0x06040001u);
    }
    close(in[1]);  // stdin ends: the program ends and its output closes
    pollfd p{out[0], POLLIN, 0};
    char ch;
    // A return of 0 from read means end of stream. A timeout or even one more byte of output
    // counts as not ended.
    bool ended = poll(&p, 1, test::kWaitMs) > 0 && read(out[0], &ch, 1) == 0;
    // Without the kill, waitpid below could block for good on a program that failed to stop.
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

// With --no-console the end of stdin must not stop the program; SIGTERM does.
TEST(NvrSimProgram, WithoutConsoleOutlivesStdinAndEndsOnTerm) {
    const char* bin = std::getenv("ZYV_BIN_DIR");
    std::string exe = bin ? std::string(bin) + "/nvrsim" : std::string(NVRSIM_PROGRAM);
    ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe;
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);  // stdin at its end from the start
        dup2(out[1], 1);
        char* const env[] = {const_cast<char*>("NVRSIM_PASSWORD=4321"), nullptr};
        execle(exe.c_str(), "nvrsim", "--channels", "2", "--port", "0", "--no-console", static_cast<char*>(nullptr),
               env);
        _exit(127);
    }
    close(out[1]);
    std::string first = ReadLine(out[0]);
    unsigned control = 0;
    // Only the control port is needed, so one conversion is enough and the rest of the line is
    // ignored.
    ASSERT_EQ(std::sscanf(first.c_str(), "nvrsim listening control=%u", &control), 1) << first;
    {
        // Still serving although stdin ended before the first request.
        test::TestClient c(static_cast<std::uint16_t>(control));
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
        EXPECT_EQ(c.ReadPacket().size(), 24u);
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
        auto r = c.ReadPacket();
        ASSERT_EQ(r.size(), 16u + 232u);
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    pollfd p{out[0], POLLIN, 0};
    char ch;
    bool ended = poll(&p, 1, test::kWaitMs) > 0 && read(out[0], &ch, 1) == 0;
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The default action of SIGTERM would make this false, so the program has to catch the signal
    // and leave normally with status 0.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

}  // namespace
}  // namespace nvrsim

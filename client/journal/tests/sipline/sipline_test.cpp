// The SIP voice line: its rules (called addresses, keys of INFO requests,
// termination tables, settings), its settings stored through the data-folder
// tool, and telephone jobs called on it against sipp on loopback, the
// called party's scenarios giving the answers and keys the sender expects.
#include <clientdb/credentials.h>
#include <clientdb/voiceline.h>
#include <journal/SenderThreads.h>
#include <shell/MainFrame.h>
#include <shell/UserCache.h>
#include <sipline/SipVoiceLine.h>
#include <zyvcommon/Console.h>
#include <zyvtest/SippPeer.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <win/message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Packets = std::vector<zyvtest::RtpPeer::Packet>;

// ---- rules --------------------------------------------------------------------------

TEST(SipLineRules, CalledAddressesFromTheTemplateAndTheDialledText) {
    // The template must be a sip address holding "{number}" exactly once; none, two or another
    // scheme is refused.
    struct Case {
        const char* tmpl;
        const char* dialled;
        const char* uri;  // null: refused
    } cases[] = {
        {"sip:{number}@gateway.example", "7,1234567", "sip:71234567@gateway.example"},
        {"sip:{number}@10.0.0.1:5070;transport=udp", "1234", "sip:1234@10.0.0.1:5070;transport=udp"},
        {"sip:{number}@gw", "+7 (812) 555-12.34", "sip:+78125551234@gw"},
        {"sip:{number}@gw", "*21#", "sip:*21%23@gw"},
        {"sip:{number}@gw", "12ab", "sip:12AB@gw"},
        {"sip:{number}@gw", "7,", "sip:7@gw"},
        {"sip:{number}@gw", "", nullptr},         // nothing dialled
        {"sip:{number}@gw", ",", nullptr},        // only a pause
        {"sip:{number}@gw", "12+3", nullptr},     // "+" only in front
        {"sip:{number}@gw", "1@evil", nullptr},   // would change the address
        {"sip:{number}@gw", "1>\r\nX: y", nullptr},
        {"sip:gw", "1234", nullptr},              // no "{number}"
        {"sip:{number}{number}@gw", "1", nullptr},
        {"tel:{number}", "1234", nullptr},
        {"sip:{number}@g w", "1", nullptr},
    };
    for (const Case& c : cases) {
        std::string uri, why;
        const bool ok = SipCallAddress(c.tmpl, c.dialled, uri, why);
        EXPECT_EQ(ok, c.uri != nullptr) << c.tmpl << " / " << c.dialled << ": " << why;
        if (ok && c.uri) {
            EXPECT_EQ(uri, c.uri);
        }
        // A refusal has to give its reason.
        if (!ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// The media type and the field name match in either case, and parameters after the type are
// ignored. Signal values 10 and 11 mean "*" and "#". The result is 0 where no single key can be
// read: an empty signal, 12, an unknown letter or another media type.
TEST(SipLineRules, KeysOfInfoRequestsAndTheTermsOfTables) {
    struct Case {
        const char* type;
        const char* body;
        char key;
    } cases[] = {
        {"application/dtmf-relay", "Signal=5\r\nDuration=160\r\n", '5'},
        {"Application/DTMF-Relay; charset=x", "Duration=100\nsignal = #\n", '#'},
        {"application/dtmf-relay", "Signal=10\r\n", '*'},
        {"application/dtmf-relay", "Signal=11\r\n", '#'},
        {"application/dtmf-relay", "Signal=d\r\n", 'D'},
        {"application/dtmf", "2", '2'},
        {"application/dtmf", " * \r\n", '*'},
        {"application/dtmf-relay", "Signal=\r\n", 0},
        {"application/dtmf-relay", "Signal=12\r\n", 0},
        {"application/dtmf", "x", 0},
        {"text/plain", "Signal=1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SipInfoKey(c.type, c.body), c.key) << c.type << " / " << c.body;

    // The sender's tables: a play ends on one key; a key reading on its count and its time.
    const VoiceTermLimits play = ReadVoiceTermTable({{{1, 1, 1, 9}}, {{4, 4, 1, 0xB}}});
    EXPECT_EQ(play.maxKeys, 1u);
    // The play table has no row that limits the time, which reads as 0.
    EXPECT_EQ(play.maxTenths, 0u);
    // The third number of the first row is the key count, here 3, and that of the last row is the
    // time in tenths, so 20 stands for two seconds. The two rows between change neither limit.
    const VoiceTermLimits keys = ReadVoiceTermTable({{{1, 1, 3, 9}}, {{1, 4, 1, 0xB}}, {{1, 7, 0x1800, 1}}, {{4, 6, 20, 0}}});
    EXPECT_EQ(keys.maxKeys, 3u);
    EXPECT_EQ(keys.maxTenths, 20u);
}

// Each check starts from settings that work and changes only what it tests, so a problem reported
// comes from that change. An empty text means that a line can be made.
TEST(SipLineRules, SettingsThatCannotMakeALine) {
    const auto with = [](auto change) {
        clientdb::VoiceLineSettings s;
        s.uri = "sip:{number}@127.0.0.1";
        change(s);
        return SipLineSettingsProblem(s);
    };
    EXPECT_EQ(with([](auto&) {}), "");
    // Codec names are accepted in small letters too.
    EXPECT_EQ(with([](auto& s) { s.account = "sip:alarm@pbx"; s.registrar = "sip:pbx"; s.codecs = "pcma"; }), "");
    EXPECT_NE(with([](auto& s) { s.uri = ""; }), "");
    EXPECT_NE(with([](auto& s) { s.account = "alarm@pbx"; }), "");
    EXPECT_NE(with([](auto& s) { s.account = "sip:pbx"; }), "");
    EXPECT_NE(with([](auto& s) { s.registrar = "pbx"; }), "");
    EXPECT_NE(with([](auto& s) { s.proxy = "sip:a b"; }), "");
    // The display name stands between quotes in a SIP header, so a quote within it would end it
    // early. A line break in the account name, tested next, would start a new header.
    EXPECT_NE(with([](auto& s) { s.displayName = "a\"b"; }), "");
    EXPECT_NE(with([](auto& s) { s.authUser = "a\r\nb"; }), "");
    EXPECT_NE(with([](auto& s) { s.codecs = "PCMU,G729"; }), "");
    // A list with nothing but separators names no codec and is refused, although an empty name was
    // never written out.
    EXPECT_NE(with([](auto& s) { s.codecs = " , "; }), "");
    EXPECT_NE(with([](auto& s) { s.channels = 33; }), "");
    // Two ports are too few here even with the default number of channels.
    EXPECT_NE(with([](auto& s) { s.rtpPortMin = 20000; s.rtpPortMax = 20001; }), "");
}

// ---- the settings -------------------------------------------------------------------

std::string ReadAll(const fs::path& p) {
    // Binary mode keeps the bytes as they are; a file that cannot be opened reads as empty.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the data-folder tool with the text on its standard input; its exit code.
int SetVoiceLineWithTool(const std::string& input, std::string* errors = nullptr) {
    // The pipe opened for writing serves the tool's input only, so its error text goes through a
    // file. ZYV_BIN_DIR must be set in the environment.
    const std::string err = zyv::InstallRoot() + "/tool-errors.txt";
    const std::string command = std::string(std::getenv("ZYV_BIN_DIR")) + "/zyv-dbinit --set-voice-line >/dev/null 2>'" +
                                err + "'";
    FILE* p = popen(command.c_str(), "w");
    if (!p) return -1;
    std::fputs(input.c_str(), p);
    // Closing the pipe gives the tool its end of input and waits for it to finish, after which the
    // error file is complete.
    const int status = pclose(p);
    if (errors) *errors = ReadAll(err);
    // A tool ended by a signal gives -1, which no expected exit code matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RegistryText() {
    std::string all;
    // Gathers the text of all .reg files below the root, so a search covers whatever file the
    // setting went to.
    for (const auto& e : fs::recursive_directory_iterator(zyv::InstallRoot()))
        if (e.is_regular_file() && e.path().extension() == ".reg") all += ReadAll(e.path());
    return all;
}

// Stores a full setting, tries bad inputs that must leave it alone, then replaces it with smaller
// ones. The tool runs as a process of its own, so what is read back here has passed through the
// stored files.
TEST(VoiceLineSettings, TheToolStoresThemWithThePasswordSealed) {
    zyvtest::TempRoot root;
    EXPECT_TRUE(clientdb::LoadVoiceLineSettings().uri.empty()) << "no line without the setting";
    ASSERT_EQ(SetVoiceLineWithTool("# the alarm line\n"
                                   "Uri=sip:{number}@gw.example\n"
                                   "Account=sip:alarm@pbx.example\n"
                                   "Registrar=sip:pbx.example\n"
                                   "AuthUser=alarm-auth\n"
                                   "Password= line secret 42 \n"
                                   "Channels=4\n"
                                   "RtpPorts=30000-30100\n"),
              0);
    const clientdb::VoiceLineSettings s = clientdb::LoadVoiceLineSettings();
    EXPECT_EQ(s.uri, "sip:{number}@gw.example");
    EXPECT_EQ(s.account, "sip:alarm@pbx.example");
    EXPECT_EQ(s.registrar, "sip:pbx.example");
    EXPECT_EQ(s.authUser, "alarm-auth");
    EXPECT_EQ(s.channels, 4);
    EXPECT_EQ(s.rtpPortMin, 30000);
    EXPECT_EQ(s.rtpPortMax, 30100);
    // Codecs were not given, so the default list appears.
    EXPECT_EQ(s.codecs, "PCMU,PCMA");
    EXPECT_TRUE(clientdb::IsSealedCredential(s.password));
    // The blanks around the password belong to it and survive being sealed and opened.
    EXPECT_EQ(clientdb::OpenCredential(s.password), " line secret 42 ");
    EXPECT_EQ(RegistryText().find("line secret"), std::string::npos);

    // Bad input names its line, never its value, and keeps what was stored.
    struct Bad {
        // The first input has a good Uri before the bad channel count, so it also shows that
        // nothing of a refused input is kept.
        const char* input;
        const char* says;
    } bad[] = {
        {"Uri=sip:{number}@gw\nChannels=40\n", "Channels (line 2)"},
        {"Uri=sip:{number}@gw\nPasword=hidden-typo\n", "line 2 names no setting"},
        {"Uri=sip:{number}@gw\nhidden-value\n", "line 2 has no \"=\""},
        {"RtpPorts=5000\n", "RtpPorts (line 1)"},
    };
    for (const Bad& b : bad) {
        std::string errors;
        EXPECT_EQ(SetVoiceLineWithTool(b.input, &errors), 1) << b.input;
        EXPECT_NE(errors.find(b.says), std::string::npos) << errors;
        // The inputs with a misspelt or missing name carry this word in their value, so finding it
        // would mean that the tool repeats what was typed.
        EXPECT_EQ(errors.find("hidden"), std::string::npos) << errors;
        EXPECT_EQ(clientdb::LoadVoiceLineSettings().channels, 4);
    }
    // A new setting replaces the whole earlier one; without "Uri" there is no line.
    ASSERT_EQ(SetVoiceLineWithTool("Channels=2\n"), 0);
    // Just the channel count was given this time. The address, password and registrar from before
    // must be gone, not merged in.
    const clientdb::VoiceLineSettings none = clientdb::LoadVoiceLineSettings();
    EXPECT_TRUE(none.uri.empty());
    EXPECT_TRUE(none.password.empty());
    EXPECT_TRUE(none.registrar.empty());
    EXPECT_EQ(OpenInstalledVoiceLine(), nullptr);
    // A setting the line cannot use leaves it out too (the reason is traced).
    ASSERT_EQ(SetVoiceLineWithTool("Uri=tel:{number}\n"), 0);
    // The tool accepted this address and stored it; the check that refuses it is made when the
    // line is opened.
    EXPECT_EQ(OpenInstalledVoiceLine(), nullptr);
}

// First without a setting, then with three channels. No call is made, so nothing has to listen at
// the address.
TEST(VoiceLineSettings, TheFramesTelephoneJobsGoRoundTheLinesChannels) {
    zyvtest::TempRoot root;
    ASSERT_TRUE(AfxWinInit());
    {
        // Without the setting there is no channel: telephone actions are not available.
        CMainFrame frame;
        frame.StartNotificationSenders();
        EXPECT_EQ(_nPhoneChannelCount, 0);
        // -1 tells the caller that there is no sender to give a job to.
        EXPECT_EQ(frame.NextPhoneThreadIndex(), -1);
        frame.StopNotificationSenders();
    }
    ASSERT_EQ(SetVoiceLineWithTool("Uri=sip:{number}@127.0.0.1:9\nLocalAddress=127.0.0.1\nChannels=3\n"), 0);
    CMainFrame frame;
    frame.StartNotificationSenders();
    EXPECT_EQ(_nPhoneChannelCount, 3);
    EXPECT_TRUE(HasVoiceBoard());
    // The index moves on before it is returned, so the round begins at 1 and comes back to 0 after
    // 2.
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 1);
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 2);
    EXPECT_EQ(frame.NextPhoneThreadIndex(), 0);
    // Each channel has a running thread of its own, shown by an id other than 0.
    for (int i = 0; i < 3; ++i) EXPECT_NE(frame.GetPhoneSenderThreadId(i), 0u);
    frame.StopNotificationSenders();
    EXPECT_EQ(_nPhoneChannelCount, 0);
    EXPECT_FALSE(HasVoiceBoard());
}

// ---- calls against sipp -------------------------------------------------------------

// Runs a program to its end; its exit code.
int RunProgram(const std::vector<std::string>& args) {
    std::string command;
    // Each argument is quoted for the shell, so it may hold blanks but no single quote.
    for (const std::string& a : args) command += "'" + a + "' ";
    command += ">/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 16-bit samples of an audio file at 8 kHz mono, as sox reads it.
std::vector<int16_t> Samples(const std::string& path, const char* type = nullptr) {
    const std::string raw = path + ".s16";
    std::vector<std::string> args = {"/usr/bin/sox"};
    // A file without a header cannot tell sox its format, so the encoding, rate and channel count
    // are given here.
    if (type) {
        args.insert(args.end(), {"-t", type, "-r", "8000", "-c", "1"});
    }
    args.insert(args.end(), {path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-r", "8000", "-c", "1", raw});
    if (RunProgram(args) != 0) return {};
    const std::string bytes = ReadAll(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    // The samples were written with the low byte first, so copying them straight into integers
    // relies on a machine of the same byte order.
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The audio of a talkspurt (G.711 mu-law), decoded by sox.
std::vector<int16_t> Decode(const std::string& payload, const std::string& folder) {
    // Numbers the files, so that one talkspurt does not overwrite another within a run.
    static int count = 0;
    const std::string path = folder + "/talkspurt-" + std::to_string(count++) + ".ul";
    std::ofstream(path, std::ios::binary) << payload;
    return Samples(path, "ul");
}

// Signal to error of b against a, in dB, over a's length.
double SignalToError(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    // With fewer samples in b than in a there is nothing to compare over the full length, and -100
    // dB fails any threshold used here.
    if (a.empty() || b.size() < a.size()) return -100;
    double signal = 0, error = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        signal += double(a[i]) * a[i];
        error += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    // An exact match has an error of 0; taking at least 1 avoids dividing by it. A result of 30 dB
    // means that the error has a thousandth of the signal's energy.
    return 10 * std::log10(signal / std::max(error, 1.0));
}

// The frequency of a tone, from its zero crossings.
double ToneHz(const std::vector<int16_t>& s) {
    if (s.size() < 2) return 0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    // A tone crosses zero twice in a period. Half a second of 400 Hz is 4000 samples with about
    // 400 crossings, and 400 * 8000 / 2 / 4000 gives 400 again.
    return crossings * 8000.0 / 2 / s.size();
}

// Eight percent leaves room for the crossings lost at the ends, and still keeps the prompts apart:
// 400 allows 368 to 432, 600 allows 552 to 648.
bool Near(double hz, double want) { return std::fabs(hz - want) < want * 0.08; }

// Joins a real SIP line and telephone sender to a sipp process that plays the called party and an
// RTP peer that collects the audio. A test starts the peer first, builds the settings from its
// port, starts the line, calls a job and then compares the SIP messages, the audio and the trace.
class SipLineTest : public ::testing::Test {
protected:
    // The prompts (distinct tones, of several kinds of WAVE file, under the
    // names the sender asks for with ".vox"), the message, the trace.
    void SetUp() override {
        dir_ = fs::path(zyv::InstallRoot()).string();
        const std::string sounds = dir_ + "/PhoneSound";
        fs::create_directories(sounds);
        // 400 Hz for half a second, 4000 samples at 8 kHz. The tests tell the first prompt by this
        // tone and length.
        ASSERT_EQ(RunProgram({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", sounds + "/Press1.wav", "synth",
                       "0.5", "sine", "400", "vol", "0.5"}),
                  0);
        // The second prompt is stereo at 16 kHz with a capital extension, so the line has to find
        // and convert it before it can be sent.
        ASSERT_EQ(RunProgram({"/usr/bin/sox", "-n", "-r", "16000", "-c", "2", "-b", "16", sounds + "/Press2.WAV", "synth",
                       "0.5", "sine", "600", "vol", "0.5"}),
                  0);
        // The closing is A-law and 0.4 s long, which makes 3200 samples.
        ASSERT_EQ(RunProgram({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-e", "a-law", sounds + "/Thankyou.wav",
                       "synth", "0.4", "sine", "1000", "vol", "0.5"}),
                  0);
        message_ = dir_ + "/alarm.wav";
        // The message sweeps from 300 to 3000 Hz, so no steady prompt resembles it. Its 1.5 s are
        // 12000 samples, longer than any prompt.
        ASSERT_EQ(RunProgram({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", message_, "synth", "1.5", "sine",
                       "300-3000", "vol", "0.5"}),
                  0);
        InitializeLogSystem((dir_ + "/trace-").c_str());
    }
    void TearDown() override {
        // The order matters: the sender uses the channels, the channels use the board, and the
        // board is the line itself. Each goes before what it depends on, and the process's board
        // pointer is cleared before the line is destroyed.
        phone_.reset();
        CloseVoiceChannels();
        SetVoiceBoard(nullptr);
        line_.reset();
        // Closed before the trace is read, so that the check sees all of it.
        DeinitializeLogSystem();
        // No password reaches the trace.
        const std::string trace = Trace();
        EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
    }

    // Joins every trace file in the folder. Directory order is not defined, so the tests search
    // and count in the text but do not rely on the order across files.
    std::string Trace() const {
        std::string all;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("trace-", 0) == 0) all += ReadAll(e.path());
        return all;
    }
    static std::string Scenario(const char* name) {
        // ZYV_SOURCE_DIR must be set, as the scenarios are read from the source tree.
        return std::string(std::getenv("ZYV_SOURCE_DIR")) + "/client/journal/tests/sipline/scenarios/" + name;
    }
    void StartPeer(const char* scenario, int calls) {
        // The scenario receives the RTP peer's port as a variable, which lets it direct the line's
        // audio there.
        ASSERT_TRUE(sipp_.Start(Scenario(scenario), dir_, calls, {{"rtpport", std::to_string(rtp_.Port())}}))
            << sipp_.Errors();
    }
    // Reads sipp's port, so the peer has to be started before this is called.
    clientdb::VoiceLineSettings Settings(int channels = 1) const {
        clientdb::VoiceLineSettings s;
        s.uri = "sip:{number}@127.0.0.1:" + std::to_string(sipp_.Port());
        s.account = "sip:alarm@127.0.0.1";
        s.displayName = "Talvora";
        // Stored settings hold the password sealed, so the test seals it as well.
        s.password = clientdb::SealCredential("call-secret-7");
        s.localAddress = "127.0.0.1";
        s.channels = channels;
        return s;
    }
    // The line as the process's board, its channels open, a sender on channel 0.
    void StartLine(const clientdb::VoiceLineSettings& s) {
        line_ = std::make_unique<CSipVoiceLine>(s);
        std::string why;
        // A failed assertion leaves this function early, before the board is set.
        ASSERT_TRUE(line_->Start(why)) << why;
        SetVoiceBoard(line_.get());
        // As many channels are asked for as the program can have, and the line opens just the
        // number in its settings.
        ASSERT_EQ(OpenVoiceChannels(kVoiceChannelCount), s.channels);
        phone_ = std::make_unique<CPhoneThread>();
        phone_->SetMainFrame(nullptr, 0);
        // Removes the pause the sender would otherwise make, so the tests do not wait for it.
        phone_->m_nLineWaitMs = 0;
    }
    static tagPhoneJob Job(const char* tel1, const char* tel2 = "") {
        tagPhoneJob job{};
        std::strcpy(job.Phone.Name, "Охрана");
        std::strcpy(job.Phone.Tel1, tel1);
        std::strcpy(job.Phone.Tel2, tel2);
        std::strcpy(job.Line.AreaCode, "02");
        std::strcpy(job.Line.OutsideLine, "7");
        // The message file's name is filled in later, since this static method cannot see the
        // fixture's path.
        job.PhoneMessageFileType = 1;
        return job;
    }
    // Calls the job's numbers on the sender (on a thread of the test's); false
    // when it did not end within 150 s.
    bool Call(tagPhoneJob job) {
        std::strcpy(job.PhoneMessageFullName, message_.c_str());
        // The destructor of this future waits for the thread. The job captured by reference
        // therefore stays valid until the call is over, even when the wait below has timed out.
        auto done = std::async(std::launch::async, [&] { phone_->CallTargets(&job); });
        return done.wait_for(std::chrono::seconds(150)) == std::future_status::ready;
    }
    std::vector<std::string> Received(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : sipp_.Received())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::string Uri(const char* number) const {
        // The whole request line, so comparing with it checks the number, the host and the port
        // together.
        return std::string("INVITE sip:") + number + "@127.0.0.1:" + std::to_string(sipp_.Port()) + " SIP/2.0";
    }
    size_t Count(const std::string& text, const std::string& what) const {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    zyvtest::TempRoot root_;
    std::string dir_, message_;
    zyvtest::RtpPeer rtp_;
    zyvtest::SippPeer sipp_;
    std::unique_ptr<CSipVoiceLine> line_;
    std::unique_ptr<CPhoneThread> phone_;
};

// One complete successful call: a first prompt answered with a key, the message, the second
// prompt, "2" and the closing.
TEST_F(SipLineTest, AnsweredWithKeyOneHearsTheMessageAndEndsWithThankyouOnTwo) {
    StartPeer("answer_rfc4733.xml", 1);
    StartLine(Settings());
    // The far end presses "2" as soon as the prompt after the whole message begins.
    rtp_.SendKeyAfterTalkspurtOf(12000, '2', 101);
    // The key waits for a talkspurt of 12000 samples, which is the message's 1.5 s at 8 kHz. It is
    // armed before the call starts, so it cannot come too late.
    ASSERT_TRUE(Call(Job("021234567")));
    // An exit code of 0 means that sipp went through its scenario as written.
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();

    // The number as the rules made it: the area code off, the outside line in front.
    EXPECT_EQ(Received("INVITE"), std::vector<std::string>{Uri("71234567")});
    EXPECT_EQ(Received("BYE").size(), 1u);
    EXPECT_TRUE(rtp_.KeySent());
    const std::string trace = Trace();
    EXPECT_NE(trace.find("CR_CNCT"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("CR_NOANS"), std::string::npos) << trace;

    // The audio: mu-law (the codec sipp answered), the whole message once, the
    // second prompt after it, the closing last.
    const std::vector<zyvtest::RtpPeer::Talkspurt> spurts = rtp_.Talkspurts();
    ASSERT_GE(spurts.size(), 3u);
    const std::vector<int16_t> message = Samples(message_);
    // Confirms the length that the key above was tied to.
    ASSERT_EQ(message.size(), 12000u);
    int messages = 0;
    size_t at = 0;
    for (size_t i = 0; i < spurts.size(); ++i) {
        // Payload type 0 is mu-law in RTP.
        EXPECT_EQ(spurts[i].pt, 0);
        // Mu-law uses one byte per sample, so the payload size can be compared with the sample
        // count. That cheap test spares decoding the prompts here.
        if (spurts[i].payload.size() == message.size() &&
            SignalToError(message, Decode(spurts[i].payload, dir_)) > 30) {
            ++messages;
            at = i;
        }
    }
    ASSERT_EQ(messages, 1);
    // The message at index at, the second prompt at at + 1 and the closing at at + 2 must be the
    // last three, so nothing follows the closing.
    ASSERT_EQ(at + 3, spurts.size()) << "message, Press2, Thankyou";
    EXPECT_TRUE(Near(ToneHz(Decode(spurts[at + 1].payload, dir_)), 600));
    const std::vector<int16_t> thanks = Decode(spurts.back().payload, dir_);
    // 0.4 s at 8 kHz: the closing was played to its end and not cut off by the hang-up.
    EXPECT_EQ(thanks.size(), 3200u);
    EXPECT_TRUE(Near(ToneHz(thanks), 1000)) << ToneHz(thanks);
    // Before the message there may be one or more first prompts, depending on when the key
    // arrived, but nothing else.
    for (size_t i = 0; i < at; ++i) EXPECT_TRUE(Near(ToneHz(Decode(spurts[i].payload, dir_)), 400)) << i;
}

TEST_F(SipLineTest, KeysInInfoRequestsAfterTheAccountAnsweredTheChallenge) {
    StartPeer("challenge_info_keys.xml", 1);
    clientdb::VoiceLineSettings s = Settings();
    // A-law is offered first on purpose, so that the mu-law check further down shows the line
    // following the answer and not its own preference.
    s.codecs = "PCMA,PCMU";
    StartLine(s);
    ASSERT_TRUE(Call(Job("1234")));
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
    // Four digits go without the outside line; the digest answered the challenge.
    EXPECT_EQ(Received("INVITE"), std::vector<std::string>(2, Uri("1234")));
    EXPECT_EQ(Received("BYE").size(), 1u);
    const std::string messages = sipp_.Messages();
    // The user name in the digest is taken from the account, as no separate name for it was set.
    EXPECT_NE(messages.find("Authorization: Digest username=\"alarm\""), std::string::npos);
    EXPECT_EQ(messages.find("secret"), std::string::npos);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("CR_CNCT"), std::string::npos) << trace;
    // sipp answered mu-law only: the line sends what it answered.
    const auto spurts = rtp_.Talkspurts();
    ASSERT_FALSE(spurts.empty());
    EXPECT_EQ(spurts.front().pt, 0);
    // Hearing the closing last proves that the keys sent in INFO requests were understood, since
    // the sender plays it only after "2".
    EXPECT_TRUE(Near(ToneHz(Decode(spurts.back().payload, dir_)), 1000));
}

TEST_F(SipLineTest, UnansweredCallsAreCancelledAfterFivePromptsAndTheNextNumberIsCalled) {
    StartPeer("never_answer.xml", 2);
    StartLine(Settings());
    // Seven digits get the outside line in front, so sipp sees "75551001" and "75551002".
    ASSERT_TRUE(Call(Job("5551001", "5551002")));
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
    EXPECT_EQ(Received("INVITE"), (std::vector<std::string>{Uri("75551001"), Uri("75551002")}));
    // A call that was never answered is ended by CANCEL; BYE is for calls that were set up.
    EXPECT_EQ(Received("CANCEL").size(), 2u);
    EXPECT_TRUE(rtp_.Packets().empty()) << "nobody answered: no audio";
    EXPECT_EQ(Count(Trace(), "CR_NOANS"), 2u) << Trace();
}

// The calls fail in two ways, with a busy answer and with an immediate hang-up, and the busy one
// is repeated through a proxy. In each case both numbers must be tried and both count as
// unanswered.
TEST_F(SipLineTest, FarEndsThatAreBusyOrHangUpAtOnceGiveNoAnswer) {
    struct Case {
        const char* scenario;
        const char* says;
        bool viaProxy;  // the gateway is reached through the outbound proxy (sipp)
    } cases[] = {{"busy.xml", "486 Busy Here", false},
                 {"hang_up_at_once.xml", "the far end hung up", false},
                 {"busy.xml", "486 Busy Here", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario + std::string(c.viaProxy ? " through the proxy" : ""));
        StartPeer(c.scenario, 2);
        clientdb::VoiceLineSettings s = Settings();
        const std::string proxy = "sip:127.0.0.1:" + std::to_string(sipp_.Port());
        if (c.viaProxy) {
            // Names under .invalid never resolve, so the calls can reach sipp only if the proxy is
            // really used.
            s.uri = "sip:{number}@gateway.example.invalid";
            s.proxy = proxy;
        }
        StartLine(s);
        ASSERT_TRUE(Call(Job("1001", "1002")));
        EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
        if (c.viaProxy) {
            // The request still names the gateway; the proxy shows up in the Route header alone.
            // Two calls with an INVITE and an ACK each make the four routes counted below.
            EXPECT_EQ(Received("INVITE"), (std::vector<std::string>{"INVITE sip:1001@gateway.example.invalid SIP/2.0",
                                                                    "INVITE sip:1002@gateway.example.invalid SIP/2.0"}));
            // Each INVITE and its ACK carry the proxy as their route.
            EXPECT_EQ(Count(sipp_.Messages(), "Route: <" + proxy + ";lr>"), 4u) << sipp_.Messages();
        } else {
            EXPECT_EQ(Received("INVITE"), (std::vector<std::string>{Uri("1001"), Uri("1002")}));
        }
        EXPECT_TRUE(Received("BYE").empty()) << "the far end ended each call";
        const std::string trace = Trace();
        EXPECT_EQ(Count(trace, "CR_NOANS"), 2u) << trace;
        // The trace gives the cause once per call, so someone reading it can tell busy from hung
        // up.
        EXPECT_EQ(Count(trace, c.says), 2u) << trace;
        EXPECT_EQ(trace.find("CR_CNCT"), std::string::npos);
        // The next case starts from a clean line and trace.
        phone_.reset();
        CloseVoiceChannels();
        SetVoiceBoard(nullptr);
        line_.reset();
        DeinitializeLogSystem();
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("trace-", 0) == 0) fs::remove(e.path());
        InitializeLogSystem((dir_ + "/trace-").c_str());
    }
}

TEST_F(SipLineTest, NoKeyHearsFivePromptsThenTheLineHangsUp) {
    StartPeer("answer_no_key.xml", 1);
    StartLine(Settings());
    ASSERT_TRUE(Call(Job("1234")));
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
    // The call had been answered, so the line itself ends it, with BYE and not CANCEL.
    EXPECT_EQ(Received("BYE").size(), 1u);
    const auto spurts = rtp_.Talkspurts();
    // Exactly five talkspurts means that neither the message nor the second prompt was played
    // without a key.
    ASSERT_EQ(spurts.size(), 5u);
    for (const auto& t : spurts) {
        const std::vector<int16_t> s = Decode(t.payload, dir_);
        // Half a second at 8 kHz, so each prompt was played in full.
        EXPECT_EQ(s.size(), 4000u);
        EXPECT_TRUE(Near(ToneHz(s), 400)) << ToneHz(s);
    }
    // An answered call in which no key comes is still traced as unanswered.
    EXPECT_EQ(Count(Trace(), "CR_NOANS"), 1u);
}

TEST_F(SipLineTest, TwoChannelsCarryTwoCallsAtOnce) {
    StartPeer("answer_no_key.xml", 2);
    StartLine(Settings(2));
    // Lives within the test body, so it is gone before TearDown closes the channels and the line.
    CPhoneThread second;
    second.SetMainFrame(nullptr, 1);
    second.m_nLineWaitMs = 0;
    tagPhoneJob a = Job("1001"), b = Job("1002");
    std::strcpy(a.PhoneMessageFullName, message_.c_str());
    std::strcpy(b.PhoneMessageFullName, message_.c_str());
    // Call() waits for its job, so the two jobs are started directly, each on a thread of its own.
    auto one = std::async(std::launch::async, [&] { phone_->CallTargets(&a); });
    auto two = std::async(std::launch::async, [&] { second.CallTargets(&b); });
    ASSERT_EQ(one.wait_for(std::chrono::seconds(150)), std::future_status::ready);
    ASSERT_EQ(two.wait_for(std::chrono::seconds(150)), std::future_status::ready);
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
    // Both calls were up before either ended.
    const std::vector<std::string> lines = sipp_.Received();
    // Two INVITEs must stand before the first BYE. Had the calls run one after the other, just one
    // would be there.
    const auto bye = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("BYE", 0) == 0; });
    ASSERT_NE(bye, lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), bye, [](const std::string& l) { return l.rfind("INVITE", 0) == 0; }), 2);
    EXPECT_EQ(Received("BYE").size(), 2u);
}

// The line starts even though the registration will be refused; the failure shows when a call is
// tried, and both numbers end with an error.
TEST_F(SipLineTest, ARegistrarThatRefusesTheAccountFailsTheCallsWithoutShowingThePassword) {
    StartPeer("register_refused.xml", 1);
    clientdb::VoiceLineSettings s = Settings();
    // sipp plays the registrar here as well as the gateway.
    s.registrar = "sip:127.0.0.1:" + std::to_string(sipp_.Port());
    s.password = clientdb::SealCredential("reg-secret-42");
    StartLine(s);
    ASSERT_TRUE(Call(Job("1001", "1002")));
    EXPECT_EQ(sipp_.Wait(60000), 0) << sipp_.Errors();
    // One registration makes up both requests: the first is challenged and the second carries the
    // digest. The second number does not cause another attempt, and no INVITE is sent for either.
    EXPECT_EQ(Received("REGISTER").size(), 2u);
    EXPECT_TRUE(Received("INVITE").empty());
    // The second REGISTER answered the challenge with a digest, not the password.
    const std::string messages = sipp_.Messages();
    EXPECT_NE(messages.find("Authorization: Digest username=\"alarm\""), std::string::npos) << messages;
    EXPECT_EQ(messages.find("reg-secret"), std::string::npos);
    const std::string trace = Trace();
    EXPECT_EQ(Count(trace, "CR_ERROR"), 2u) << trace;
    // The trace names the registrar and its answer, which is enough to find the cause without the
    // password.
    EXPECT_NE(trace.find("not registered at sip:127.0.0.1:" + std::to_string(sipp_.Port()) + ": 403 Forbidden"),
              std::string::npos)
        << trace;
}

// Uses the senders as the program starts them, with the line opened from the stored settings and
// not built by the fixture.
TEST_F(SipLineTest, TheInstalledLineOpensItsChannelsAndHangsUpACallWhenTheSendersStop) {
    // Without the setting the board stays absent: no channel, no line.
    {
        SenderSet none;
        EXPECT_EQ(StartSenders(none, nullptr), 0);
        EXPECT_EQ(none.pVoiceLine, nullptr);
        EXPECT_FALSE(HasVoiceBoard());
        StopSenders(none, 30000);
    }
    StartPeer("answer_no_key.xml", 1);
    // StartSenders takes no settings, so they are stored through the tool first. sipp is already
    // running, because its port goes into the address.
    ASSERT_EQ(SetVoiceLineWithTool("Uri=sip:{number}@127.0.0.1:" + std::to_string(sipp_.Port()) +
                                   "\nAccount=sip:alarm@127.0.0.1\nLocalAddress=127.0.0.1\nChannels=2\n"),
              0);
    SenderSet set;
    ASSERT_EQ(StartSenders(set, nullptr), 2);
    ASSERT_NE(set.pVoiceLine, nullptr);
    // The set holds the line, and the process uses that same object as its board.
    EXPECT_EQ(GetVoiceBoard(), set.pVoiceLine);
    tagPhoneJob job = Job("1234");
    std::strcpy(job.PhoneMessageFullName, message_.c_str());
    // The second sender is used, which shows that the upper channel of the two works too.
    ASSERT_TRUE(PostThreadMessage(set.pPhone[1]->GetThreadId(), WM_PHONEJOB, 0,
                                  reinterpret_cast<LPARAM>(new tagPhoneJob(job))));
    // The call is up and its first prompt plays when the program closes.
    ASSERT_TRUE(rtp_.WaitFor([](const Packets& p) { return !p.empty(); }, 60000));
    // Stopping during a prompt has to end the call properly: sipp still gets its BYE, and the line
    // and board are gone afterwards.
    StopSenders(set, 30000);
    EXPECT_EQ(set.pVoiceLine, nullptr);
    EXPECT_FALSE(HasVoiceBoard());
    EXPECT_EQ(sipp_.Wait(30000), 0) << sipp_.Errors();
    EXPECT_EQ(Received("BYE").size(), 1u);
    // This text in the trace would mean that a sender outlasted the time it was given to stop.
    EXPECT_EQ(Trace().find("did not stop"), std::string::npos);
}

}  // namespace

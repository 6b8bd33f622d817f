// The telephone sender on a scripted voice board: the keys the callee
// presses at each prompt, a far end that hangs up, library errors; the
// numbers dialled, the files played and the line left for the next job.
#include "SenderFixture.h"

#include <journal/VoiceBoard.h>

#include <win/message.h>

#include <cstring>
#include <deque>

namespace {

// One key reading of the script: the keys, the termination reasons, the result.
struct KeyStep {
    // A step written as {"5"} leaves the other two fields at 0: keys arrived, no termination
    // reason, no error.
    std::string keys;
    DWORD reasons = 0;
    int rc = 0;
};

// Plays the telephone library and the callee at once. Calls worth checking are noted in events in
// their order, and each key reading takes one step from the script, so a test states what the
// callee does and then reads back what the sender did.
class ScriptedBoard : public CVoiceBoard {
public:
    int OpenChannel(int index) override { return 100 + index; }
    int ChannelState(int) override { return 1; }
    // Gives the outcome of the latest Play or GetKeys, as both overwrite the value.
    DWORD TerminationReasons(int) override { return reasons; }
    int SetHook(int, int state) override {
        Note("hook " + std::to_string(state));
        // Only going off hook (state 1) can be made to fail; hanging up still works.
        return state == 1 && failOffHook ? -1 : 0;
    }
    int EndCallSetup(int) override { return failSetup ? -1 : 0; }
    int Play(int, int, const VoiceTermTable& table) override {
        EXPECT_EQ(table.size(), 2u);
        // Play receives just a file number, so the name comes from the latest OpenFile.
        Note("play " + lastFile);
        // One prepared reason is used up per play; once they run out, plays end with 0.
        reasons = playReasons.empty() ? 0 : playReasons.front();
        if (!playReasons.empty()) playReasons.pop_front();
        return 0;
    }
    int GetKeys(int, const VoiceTermTable& table, char* keys) override {
        EXPECT_EQ(table.size(), 4u);
        EXPECT_EQ(table[3].w[2], 20);  // two seconds, in tenths
        // With the script used up the callee presses nothing, and each further reading times out.
        // A short script thus also describes a number nobody answers.
        KeyStep step{"", kVoiceTermTimeout, 0};
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        reasons = step.reasons;
        std::strcpy(keys, step.keys.c_str());
        return step.rc;
    }
    void Dial(int, const char* text) override { Note(std::string("dial ") + text); }
    void StopChannel(int) override { Note("stop"); }
    int OpenFile(const char* path) override {
        const std::string p(path);
        lastFile = p.substr(p.find_last_of('/') + 1);
        return p.find("missing") == std::string::npos ? 7 : -1;
    }
    void Note(const std::string& e) { events.push_back(e); }
    // Matches by prefix and keeps the order, so "hook" returns both the lifting and the hanging
    // up.
    std::vector<std::string> Count(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    std::vector<std::string> events;
    std::deque<KeyStep> script;
    std::deque<DWORD> playReasons;
    DWORD reasons = 0;
    std::string lastFile;
    bool failOffHook = false;
    bool failSetup = false;
};

tagPhoneJob Job(const char* tel1, const char* tel2 = "", const char* tel3 = "", int messageType = 1) {
    // Zeroed first, so that numbers not given stay empty texts.
    tagPhoneJob job{};
    std::strcpy(job.Phone.Name, "Охрана");
    std::strcpy(job.Phone.Tel1, tel1);
    std::strcpy(job.Phone.Tel2, tel2);
    std::strcpy(job.Phone.Tel3, tel3);
    std::strcpy(job.Line.AreaCode, "02");
    std::strcpy(job.Line.OutsideLine, "7");
    job.PhoneMessageFileType = messageType;
    std::strcpy(job.PhoneMessageFullName, "/voice/alarm.vox");
    return job;
}

class PhoneSenderTest : public ::testing::Test {
protected:
    // The board has to be in place before the channels open, because opening goes through it.
    void SetUp() override {
        SetVoiceBoard(&board_);
        ASSERT_EQ(OpenVoiceChannels(kVoiceChannelCount), kVoiceChannelCount);
        // The sender works on channel 3, one of those opened above.
        phone_.SetMainFrame(nullptr, 3);
        phone_.m_nLineWaitMs = 0;
    }
    void TearDown() override {
        // The channels are closed while their board is still set, and the board is taken away
        // afterwards.
        CloseVoiceChannels();
        SetVoiceBoard(nullptr);
    }
    std::vector<std::string> Plays() { return board_.Count("play"); }

    zyvtest::TempRoot root_;
    ScriptedBoard board_;
    CPhoneThread phone_;
};

// The area code is cut from the front first, and the length of the rest decides about the outside
// line. "021234567" leaves seven digits and gets the prefix as a separate dial string, while
// "021234" leaves "1234", and four digits go out bare. A number that is nothing but the area code
// still gets the prefix and an empty rest, and an empty prefix adds no element.
TEST(PhoneDialling, AreaCodeOutsideLineAndFourDigitNumbers) {
    using V = std::vector<std::string>;
    struct Case {
        const char* number;
        const char* area;
        const char* prefix;
        V dialled;
    } cases[] = {
        {"021234567", "02", "7,", V{"7,", "1234567"}},
        {"0251234", "02", "7,", V{"7,", "51234"}},
        {"021234", "02", "7,", V{"1234"}},
        {"1234", "02", "7,", V{"1234"}},
        {"02", "02", "7,", V{"7,", ""}},
        {"5551234", "", "7,", V{"7,", "5551234"}},
        {"5551234", "02", "", V{"5551234"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialSequence(c.number, c.area, c.prefix), c.dialled) << c.number << " / " << c.area;
}

// The two time-outs and the "5" account for three first prompts. The key starts the message and
// the second prompt, and "2" confirms with the closing. The job's second number must then stay
// undialled.
TEST_F(PhoneSenderTest, ACalleeWhoConfirmsEndsTheJob) {
    // No key twice, "5" at the third prompt, then "2".
    board_.script = {{"", kVoiceTermTimeout}, {"", kVoiceTermTimeout}, {"5"}, {"2"}};
    const tagPhoneJob job = Job("021234567", "1234");
    phone_.CallTargets(&job);
    EXPECT_EQ(board_.Count("dial"), (std::vector<std::string>{"dial 7,", "dial 1234567"}));
    EXPECT_EQ(Plays(), (std::vector<std::string>{"play Press1.vox", "play Press1.vox", "play Press1.vox",
                                                 "play alarm.vox", "play Press2.vox", "play Thankyou.vox"}));
    EXPECT_EQ(board_.Count("hook"), (std::vector<std::string>{"hook 1", "hook 0"}));
    EXPECT_EQ(phone_.m_bBusy, 0);
    EXPECT_EQ(phone_.m_bOffHook, 0);
}

// The second call finds the script empty and so adds five first prompts in every case. In "never
// confirmed" the first call uses "1" at its only first prompt and a "5" after each of three
// rounds, which gives 1 + 5 first prompts, 3 messages and 3 second prompts. Without a message file
// the three rounds remain but play the second prompt alone.
TEST_F(PhoneSenderTest, UnconfirmedAndUnansweredNumbersGoOnToTheNext) {
    struct Case {
        const char* name;
        std::deque<KeyStep> script;
        std::deque<DWORD> playReasons;
        int messageType;
        size_t press1, message, press2;
    } cases[] = {
        // A key at the first prompt, never "2": three message rounds; then nobody answers the second number.
        {"never confirmed", {{"1"}, {"5"}, {"5"}, {"5"}}, {}, 1, 1 + 5, 3, 3},
        {"no message file", {{"1"}, {"5"}, {"5"}, {"5"}}, {}, 0, 1 + 5, 0, 3},
        // Library errors are attempts without a key.
        {"library errors", {{"", 0, -1}, {"", 0, -1}, {"", 0, -1}, {"", 0, -1}, {"", 0, -1}}, {}, 1, 5 + 5, 0, 0},
        // The far end hangs up during the first prompt: no more plays on that call; the next call starts clear.
        {"far end gone", {}, {kVoiceTermLoopDrop}, 1, 1 + 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Board and sender are shared by the cases, so the events of the previous one must go
        // before counting.
        board_.events.clear();
        board_.script = c.script;
        board_.playReasons = c.playReasons;
        const tagPhoneJob job = Job("1111", "2222", "", c.messageType);
        phone_.CallTargets(&job);
        EXPECT_EQ(board_.Count("dial"), (std::vector<std::string>{"dial 1111", "dial 2222"}));
        EXPECT_EQ(board_.Count("play Press1.vox").size(), c.press1);
        EXPECT_EQ(board_.Count("play alarm.vox").size(), c.message);
        EXPECT_EQ(board_.Count("play Press2.vox").size(), c.press2);
        EXPECT_TRUE(board_.Count("play Thankyou.vox").empty());
        EXPECT_EQ(board_.Count("hook"), (std::vector<std::string>{"hook 1", "hook 0", "hook 1", "hook 0"}));
        EXPECT_EQ(phone_.m_bBusy, 0);
    }
}

// A line that cannot go off hook ends the job at once: three numbers, one attempt. The same sender
// object is then used twice more to show that neither failure leaves it busy or off hook.
TEST_F(PhoneSenderTest, AFailedLineEndsTheJobButNotTheChannel) {
    board_.failOffHook = true;
    const tagPhoneJob first = Job("1111", "2222", "3333");
    phone_.CallTargets(&first);
    EXPECT_TRUE(board_.Count("dial").empty());
    EXPECT_EQ(board_.Count("hook 1").size(), 1u);
    EXPECT_EQ(phone_.m_bBusy, 0);
    EXPECT_EQ(phone_.m_bOffHook, 0);
    // A call that cannot be prepared dials nothing; the next number still goes.
    board_.failOffHook = false;
    board_.failSetup = true;
    board_.events.clear();
    const tagPhoneJob second = Job("1111");
    phone_.CallTargets(&second);
    EXPECT_TRUE(board_.Count("dial").empty());
    // Preparing comes after going off hook, so the line must be hung up again even though nothing
    // was dialled.
    EXPECT_EQ(board_.Count("hook"), (std::vector<std::string>{"hook 1", "hook 0"}));
    board_.failSetup = false;
    board_.events.clear();
    // "#" at the first prompt counts as an answer just as a digit does.
    board_.script = {{"#"}, {"2"}};
    const tagPhoneJob third = Job("1111");
    phone_.CallTargets(&third);
    EXPECT_EQ(board_.Count("play Thankyou.vox").size(), 1u);
}

TEST_F(PhoneSenderTest, JobsArriveByMessageAndTheAbsentBoardOpensNoChannel) {
    // Filled before the thread starts, since the script has no lock of its own.
    board_.script = {{"3"}, {"2"}};
    ASSERT_TRUE(phone_.Start(THREAD_PRIORITY_IDLE));
    auto* job = new tagPhoneJob(Job("1111"));
    ASSERT_TRUE(PostThreadMessage(phone_.GetThreadId(), WM_PHONEJOB, 0, reinterpret_cast<LPARAM>(job)));
    // The sender is also not busy before it takes the job, so the hang-up must have been noted as
    // well.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return phone_.m_bBusy == 0 && !board_.Count("hook 0").empty(); },
                                           2400));
    EXPECT_TRUE(phone_.Stop(30000));
    EXPECT_EQ(board_.Count("play Thankyou.vox").size(), 1u);
    // The fixture's TearDown makes these two calls again, so both have to bear being repeated.
    CloseVoiceChannels();
    SetVoiceBoard(nullptr);
    EXPECT_EQ(OpenVoiceChannels(kVoiceChannelCount), 0);
    EXPECT_EQ(g_VoiceChannels[0].hDevice, 0);
}

// A board whose play never returns until the test lets it.
class HangingBoard : public ScriptedBoard {
public:
    int Play(int device, int file, const VoiceTermTable& table) override {
        // Tells the test that the sender is inside a play; released then lets it out within about
        // 5 ms. Both flags are atomic because two threads use them.
        entered = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ScriptedBoard::Play(device, file, table);
    }
    std::atomic<bool> entered{false}, released{false};
};

// A stop that runs out of time must report false and leave the thread running. Once the play
// returns, a second stop succeeds and the job still in the queue is not carried out.
TEST(PhoneSenderStop, ASenderThatDoesNotStopIsReportedAndLeftAlive) {
    zyvtest::TempRoot root;
    HangingBoard board;
    SetVoiceBoard(&board);
    ASSERT_EQ(OpenVoiceChannels(1), 1);
    {
        CPhoneThread phone;
        phone.SetMainFrame(nullptr, 0);
        phone.m_nLineWaitMs = 0;
        ASSERT_TRUE(phone.Start(THREAD_PRIORITY_IDLE));
        ASSERT_TRUE(PostThreadMessage(phone.GetThreadId(), WM_PHONEJOB, 0,
                                      reinterpret_cast<LPARAM>(new tagPhoneJob(Job("1111")))));
        // Queued behind the hanging call: freed at the stop, never run.
        ASSERT_TRUE(PostThreadMessage(phone.GetThreadId(), WM_PHONEJOB, 0,
                                      reinterpret_cast<LPARAM>(new tagPhoneJob(Job("2222")))));
        // Without this wait the short stop could come before the sender has entered the play and
        // would succeed.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return board.entered.load(); }, 2400));
        EXPECT_FALSE(phone.Stop(100));
        EXPECT_TRUE(phone.IsRunning());
        board.released = true;
        EXPECT_TRUE(phone.Stop(30000));
    }
    // Checked after the sender is gone, when no thread adds events any longer.
    EXPECT_TRUE(board.Count("dial 2222").empty());
    CloseVoiceChannels();
    SetVoiceBoard(nullptr);
}

}  // namespace

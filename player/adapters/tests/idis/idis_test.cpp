// The IDIS search front: each operation's trace line and its arguments passed
// to the kit unchanged (a scripted kit here), the 16-bit values, the default
// kit that has no library behind it, and the error texts.
#include <playeradapters/IdisSearch.h>

#include <zyvcommon/Console.h>
#include <zyvtest/ScratchFolder.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The trace lines written while it exists, read back from the log file
// without their time prefix.
class TraceLog {
public:
    // The prefix handed to the logger is built from dir_, so the folder is made in the initialiser
    // list, before the body runs. Text() later picks the files whose names start with the same
    // "trace-".
    TraceLog() : dir_(zyvtest::NewScratchFolder("idis-trace")) { InitializeLogSystem((dir_ + "/trace-").c_str()); }
    ~TraceLog() { DeinitializeLogSystem(); }
    // Reads while the log is still open, so it counts on the lines being in the file already when
    // a call returns.
    std::string Text() {
        std::string out;
        DIR* d = opendir(dir_.c_str());
        // If the folder cannot be opened, d is null, the loop does not run and the result is an
        // empty string. readdir promises no order, so the pieces of several trace files would be
        // joined in whatever order it lists them.
        while (dirent* e = d ? readdir(d) : nullptr) {
            const std::string name = e->d_name;
            if (name.rfind("trace-", 0) != 0) continue;
            std::ifstream f(dir_ + "/" + name);
            std::stringstream all;
            all << f.rdbuf();
            std::string text = all.str();
            // Each trace: a 22-character time prefix, then the text as written.
            size_t at = 0;
            // At the top of each round, at stands on the first character of a time prefix. Fewer
            // than 22 characters left there would make substr throw std::out_of_range.
            while (at < text.size()) {
                // The search starts behind the prefix, and the next trace is known by a "[" right
                // after a newline. With at = 0 and "[SEARCH] connect \n" (18 characters), the
                // newline is at 39, so next is 39, end is 40 and substr(22, 18) keeps the newline.
                const size_t next = text.find("\n[", at + 22);
                const size_t end = next == std::string::npos ? text.size() : next + 1;
                out += text.substr(at + 22, end - at - 22);
                at = end;
            }
        }
        if (d) closedir(d);
        return out;
    }

private:
    std::string dir_;
};

// Overrides six operations; the rest keep what IIdisSearchKit does by itself. Each override
// returns a different number, so a test can tell that the front handed back the result of that
// very call.
class ScriptedKit : public IIdisSearchKit {
public:
    IDIS_SEARCH_HANDLE search_initialize() override {
        calls.push_back("initialize");
        return 0x5151;
    }
    // Of the strings, a and c are kept, and they must not be null because a wstring is built from
    // them. The copies stay valid after the caller's buffers are gone.
    int search_connect(IDIS_SEARCH_HANDLE h, const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d,
                       int value) override {
        calls.push_back("connect");
        handle = h;
        address = a;
        user = c;
        // The parameter hides the member of the same name, so this-> is needed here and in the two
        // loaders below.
        this->value = value;
        return 7;
    }
    // The value arrives already cut to 16 bits; storing it in an int extends the sign, so 0xFFFF
    // is kept as -1.
    int search_loadRecDates(IDIS_SEARCH_HANDLE h, int16_t value) override {
        calls.push_back("loadRecDates");
        handle = h;
        this->value = value;
        return 3;
    }
    int search_loadRecTimes(IDIS_SEARCH_HANDLE h, int16_t value, int date) override {
        calls.push_back("loadRecTimes");
        this->value = value;
        this->date = date;
        return 4;
    }
    int search_playbackEx(IDIS_SEARCH_HANDLE h, int value, int command, int time, int ms, int camera) override {
        calls.push_back("playbackEx");
        args = {value, command, time, ms, camera};
        return 5;
    }
    int search_setCameraList(IDIS_SEARCH_HANDLE, int, const int* list, int count) override {
        calls.push_back("setCameraList");
        // Copies the list, so later checks do not depend on the caller's array. A count of 0
        // leaves cameras empty.
        cameras.assign(list, list + count);
        return 6;
    }
    std::vector<std::string> calls;
    IDIS_SEARCH_HANDLE handle = 0;
    std::wstring address, user;
    // Connect, loadRecDates and loadRecTimes share value, so it shows the latest of those calls.
    int value = 0, date = 0;
    std::vector<int> args, cameras;
};

TEST(IdisSearch, TracesAndPassesTheArgumentsUnchanged) {
    ScriptedKit kit;
    // The search is given a pointer to the kit, so the kit is declared first and destroyed last.
    CIdisSearch search(&kit);
    TraceLog log;
    const IDIS_SEARCH_HANDLE h = search.Initialize();
    EXPECT_EQ(search.Connect(h, L"10.1.2.3", L"8016", L"admin", L"secret", 9), 7);
    EXPECT_EQ(search.LoadRecTimes(h, 2, 20270115), 4);
    EXPECT_EQ(search.PlaybackEx(h, 1, 3, 1800000000, 250, 4), 5);
    const int list[3] = {1, 4, 9};
    EXPECT_EQ(search.SetCameraList(h, 1, list, 3), 6);
    // ScriptedKit has no override for playback, so -1 comes from the base class. The trace line is
    // still expected below, which shows that tracing does not depend on the kit's success.
    EXPECT_EQ(search.Playback(h, 1, 2, 77), -1) << "what the kit does not script fails";
    const std::string out = log.Text();
    EXPECT_EQ(out,
              "[SEARCH] initialize \n"
              "[SEARCH] connect \n"
              "[SEARCH] loadRecTimes --- date=20270115 \n"
              "[SEARCH] playbackEx --- CMD=3, Time=1800000000, msec=250 CamId=4 \n"
              "[SEARCH] setCameraList \n"
              "[SEARCH] playback --- CMD=2, Time=77 \n");
    EXPECT_EQ(h, 0x5151);
    // Connect is the last call here that stores the handle, so this checks that the one from
    // Initialize reached it.
    EXPECT_EQ(kit.handle, 0x5151);
    EXPECT_EQ(kit.address, L"10.1.2.3");
    EXPECT_EQ(kit.user, L"admin");
    // This is the 2 from LoadRecTimes, which replaced the 9 from Connect; playbackEx keeps its
    // value in args instead.
    EXPECT_EQ(kit.value, 2);
    EXPECT_EQ(kit.date, 20270115);
    EXPECT_EQ(kit.args, (std::vector<int>{1, 3, 1800000000, 250, 4}));
    EXPECT_EQ(kit.cameras, (std::vector<int>{1, 4, 9}));
}

TEST(IdisSearch, SixteenBitValues) {
    ScriptedKit kit;
    CIdisSearch search(&kit);
    TraceLog log;
    EXPECT_EQ(search.LoadRecDates(1, 0x12345), 3);
    // 0x12345 loses its top digit on the way to the 16-bit parameter and leaves 0x2345. In the
    // next case 0x1FFFF leaves 0xFFFF, which reads as -1.
    EXPECT_EQ(kit.value, 0x2345);
    EXPECT_EQ(search.LoadRecDates(1, 0x1FFFF), 3);
    EXPECT_EQ(kit.value, -1) << "the low 16 bits, signed";
    EXPECT_EQ(log.Text(), "[SEARCH] loadRecDates \n[SEARCH] loadRecDates \n");
}

TEST(IdisSearch, WithoutTheKitNothingConnects) {
    // Built without a kit, so the calls below end in the default one: 0 as the handle and -1 from
    // the operations.
    CIdisSearch search;
    TraceLog log;
    EXPECT_EQ(search.Initialize(), 0);
    EXPECT_EQ(search.Startup(0, 0), -1);
    EXPECT_EQ(search.Connect(0, L"a", L"b", L"c", L"d", 0), -1);
    EXPECT_EQ(search.ConnectDvrns(0, L"a", L"b", L"c", L"d", L"e", 0), -1);
    EXPECT_EQ(search.GetCameraCount(0, 0), -1);
    // This call also fails with -1 but has no line in the expected trace, unlike the five before
    // it.
    EXPECT_EQ(search.RegisterCallback(0, nullptr, nullptr), -1);
    EXPECT_EQ(log.Text(),
              "[SEARCH] initialize \n[SEARCH] startup \n[SEARCH] connect \n[SEARCH] connect_dvrns \n"
              "[SEARCH] getCameraCount \n");
}

TEST(IdisSearch, ErrorTexts) {
    // EXPECT_STREQ compares the characters and not the pointers, so any change to the wording
    // shows here.
    EXPECT_STREQ(CIdisSearch::GetErrorText(1), "normally logout");
    EXPECT_STREQ(CIdisSearch::GetErrorText(4), "invalid user or password");
    EXPECT_STREQ(CIdisSearch::GetErrorText(8), "cann't connect - all of my network channels are used");
    EXPECT_STREQ(CIdisSearch::GetErrorText(16), "no route th host");
    EXPECT_STREQ(CIdisSearch::GetErrorText(23), "sending queue overflow.");
    // Codes 9, 18 and 19 lie between known ones, so the table has gaps inside its range as well as
    // limits at both ends.
    for (int code : {0, 9, 18, 19, 24, -1, 1000}) EXPECT_STREQ(CIdisSearch::GetErrorText(code), "unknown case") << code;
}

}  // namespace

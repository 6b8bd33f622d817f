/*
 * Checks the trace log and the console object through their real outputs. InitializeLogSystem
 * opens a log in a folder, CConsole::Trace adds timed records to it, and the tests read the file
 * back and compare it character by character, counting 22 characters of time prefix for each
 * record. The log and the process console are global state, so a test closes the log it opened,
 * and the test that frees the console brings it back at its end.
 */
#include <zyvcommon/Console.h>

#include "TestSupport.h"

#include <mfc/cstring.h>
#include <win/console.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using testsupport::LogCapture;

// Matches 22 characters: 10 for the date, a space, 8 for the time, two brackets and the space
// after them.
const std::regex kPrefix(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] )");

TEST(Trace, LongestTextIsWrittenOneMoreIsDropped) {
    LogCapture log;
    ASSERT_TRUE(log.IsOpen());
    const std::string fits(1022, 'x');  // with the line end: 1,023 characters
    const std::string tooLong(1023, 'y');
    CConsole::Trace("%s\n", fits.c_str());
    // One character over the limit drops the whole record instead of cutting it. The file size
    // below leaves no room even for its prefix.
    CConsole::Trace("%s\n", tooLong.c_str());
    const std::string text = log.Text();
    ASSERT_EQ(text.size(), 22u + 1023u);
    EXPECT_TRUE(std::regex_search(text, kPrefix)) << text.substr(0, 30);
    EXPECT_EQ(text.substr(22), fits + "\n");
    EXPECT_EQ(text.find('y'), std::string::npos);
}

TEST(Trace, TextIsWrittenUnchangedAfterTheTimePrefix) {
    LogCapture log;
    // The percent signs come in through an argument. They would be changed if the finished text
    // were used as a format once more, for printf or for the time.
    CConsole::Trace("GET %s HTTP/1.0\n", "/a%20b?t=%H%M");
    const std::string longer(300, 'z');
    CConsole::Trace("%d:%s\n", 7, longer.c_str());
    CConsole::Trace("no line end");
    const std::string text = log.Text();
    const std::string first = "GET /a%20b?t=%H%M HTTP/1.0\n";
    const std::string second = "7:" + longer + "\n";
    // Three prefixes, the two full lines and the 11 characters of "no line end", to which no line
    // end is added.
    ASSERT_EQ(text.size(), 22 * 3 + first.size() + second.size() + 11);
    EXPECT_EQ(text.substr(22, first.size()), first);
    const std::string line2 = text.substr(22 + first.size(), 22 + second.size());
    EXPECT_TRUE(std::regex_search(line2, kPrefix));
    EXPECT_EQ(line2.substr(22), second);
    EXPECT_EQ(text.substr(text.size() - 11), "no line end");
}

TEST(LogSystem, MissingFolderLeavesTheLogClosed) {
    testsupport::TempDir dir;
    // Closes a log that might still be open, so the check below speaks for this folder alone.
    DeinitializeLogSystem();
    // The subfolder does not exist and must not be created either, as the last check confirms.
    InitializeLogSystem(CString((dir.Path() + "/VMSLog/").c_str()));
    EXPECT_FALSE(IsLogSystemOpen());
    CConsole::Trace("still fine %d\n", 1);  // goes nowhere or to the console, and does not fail
    DeinitializeLogSystem();
    DeinitializeLogSystem();  // twice, and without a log: nothing
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/VMSLog"));
}

TEST(LogSystem, FileIsNamedByPrefixAndStartTime) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "/VMSLog");
    InitializeLogSystem(CString((dir.Path() + "/VMSLog/").c_str()));
    ASSERT_TRUE(IsLogSystemOpen());
    CConsole::Trace("hello\n");
    // Closes the log before the folder is listed.
    DeinitializeLogSystem();
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path() + "/VMSLog")) {
        ++files;
        EXPECT_TRUE(std::regex_match(e.path().filename().string(), std::regex(R"(\d{8}-\d{6}\.log)")))
            << e.path().filename();
    }
    EXPECT_EQ(files, 1);
    CConsole::Trace("after close\n");  // the closed log is not touched
}

// The console: present when the test's standard output is a terminal or a pipe.
TEST(Console, ObjectFollowsTheProcessConsole) {
    CConsole console;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out) GTEST_SKIP() << "standard output is neither a terminal nor a pipe";
    EXPECT_EQ(console.GetHandle(), out);
    EXPECT_FALSE(console.Create("again", true));  // it already has a console
    // An argument of 0 selects the default of red, green and blue together, not black.
    console.Color(0);
    EXPECT_EQ(ZyvConsoleTextAttribute(), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    console.Color(FOREGROUND_GREEN | FOREGROUND_INTENSITY);
    EXPECT_EQ(ZyvConsoleTextAttribute(), FOREGROUND_GREEN | FOREGROUND_INTENSITY);
    // Puts the default colour back so that later output does not stay green.
    console.Color(0);
    console.SetTitle("Trace");
    EXPECT_STREQ(console.GetTitle(), "Trace");
    console.Output("%s", "");
    EXPECT_FALSE(console.GetHWND());  // a terminal is not a window
}

TEST(Console, CreateAfterTheConsoleWasFreed) {
    CConsole current;
    if (!current.GetHandle()) GTEST_SKIP() << "no console to start from";
    // Changes the whole process: the standard output handle becomes null until the console system
    // is initialized again below.
    DeinitializeConsoleSystem();  // now like a windowed program
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), nullptr);
    CConsole none;
    EXPECT_EQ(none.GetHandle(), nullptr);
    none.Output("dropped\n");  // no console: nothing
    none.Clear();
    CConsole made;
    // Whether a console can be made depends on the surroundings, so failure is accepted and the
    // checks run after success.
    const bool created = made.Create("made", true);
    if (created) {
        EXPECT_NE(made.GetHandle(), nullptr);
        EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), made.GetHandle());
        EXPECT_STREQ(made.GetTitle(), "made");
        EXPECT_FALSE(made.Create("twice", false));
        // Also clears the process's standard output handle, not just the object's own.
        made.Close();
        EXPECT_EQ(made.GetHandle(), nullptr);
        EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), nullptr);
    }
    InitializeConsoleSystem();  // and back, for the tests that follow
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), nullptr);
}

}  // namespace

/*
 * Checks the CommonUtil helpers, the CTreeItem tree and the CBinFile file class through their
 * return values and visible effects. The byte helpers are tried at their limits: short buffers,
 * null pointers, bad lengths and unaligned tails. Hex and memory formats are written and then read
 * back, so writer and reader must agree on the layout. The tree test tracks ownership with a count
 * of live nodes, and the file test follows one file from creation to deletion.
 */
#include <zyvcommon/Utility.h>

#include "TestSupport.h"

#include <win/window.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using testsupport::LogCapture;

TEST(CommonUtil, FindTable) {
    const char data[] = {'a', 'b', '\r', '\n', 'c', 'd'};
    const char crlf[] = {'\r', '\n'};
    const char eight[] = "abcdefgh";
    // One search per row: step is the distance between the offsets tried and start the first of
    // them. Offset 3 holds "\nc", so step 2, which tries 0, 2 and 4, misses it. The start
    // 0x7FFFFFFF would overflow an int if the pattern length were added to it.
    struct Case {
        const char* name;
        const void* data;
        int dataLength;
        const void* pattern;
        int patternLength;
        int step, start, expected;
    } cases[] = {
        {"found from 0", data, 6, crlf, 2, 1, 0, 2},
        {"not from 3", data, 6, crlf, 2, 1, 3, -1},
        {"pattern longer than data", data, 6, eight, 8, 1, 0, -1},
        {"negative start counts as 0", data, 6, crlf, 2, 1, -4, 2},
        {"step 2 sees even offsets", data, 6, crlf, 2, 2, 0, 2},
        {"step 2 misses odd offsets", data, 6, "\nc", 2, 2, 0, -1},
        {"last possible offset", eight, 8, "gh", 2, 1, 0, 6},
        {"long pattern, word compare and tail", eight, 8, "bcdefg", 6, 1, 0, 1},
        {"null data", nullptr, 6, crlf, 2, 1, 0, -1},
        {"null pattern", data, 6, nullptr, 2, 1, 0, -1},
        {"empty pattern", data, 6, crlf, 0, 1, 0, -1},
        {"step 0", data, 6, crlf, 2, 0, 0, -1},
        {"start far beyond", data, 6, crlf, 2, 1, 0x7FFFFFFF, -1},
    };
    // The row's name is printed on failure, since the line number is the same for every row.
    for (const auto& c : cases)
        EXPECT_EQ(CommonUtil::Find(c.data, c.dataLength, c.pattern, c.patternLength, c.step, c.start), c.expected)
            << c.name;
}

TEST(CommonUtil, FastCompare) {
    EXPECT_EQ(CommonUtil::FastCompare("abcdefg", "abcdefg", 7), 0);
    // Seven bytes are one 4-byte word and a tail of three, and the difference sits in the last
    // byte.
    EXPECT_LT(CommonUtil::FastCompare("abcdefa", "abcdefg", 7), 0);  // in the tail
    EXPECT_GT(CommonUtil::FastCompare("abcdefg", "abcdefa", 7), 0);
    EXPECT_NE(CommonUtil::FastCompare("abXd", "abcd", 4), 0);  // in a word
    // With length 0 no byte is compared, so different texts count as equal.
    EXPECT_EQ(CommonUtil::FastCompare("x", "y", 0), 0);
}

TEST(CommonUtil, HexDumpRoundTrip) {
    BYTE bytes[20];
    // Runs from 7 to 19 * 13 + 7 = 254, so all twenty values are distinct and fit a byte.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<BYTE>(i * 13 + 7);
    CString text("> ");
    CommonUtil::Binary2HexString(bytes, 20, text);
    const std::string s(text);
    ASSERT_EQ(s.substr(0, 2), "> ");  // appended, not replaced
    const std::string dump = s.substr(2);
    EXPECT_EQ(testsupport::Count(dump, "\n"), 1u);
    // Each byte takes three characters, two digits and a blank. After 16 bytes the blank at offset
    // 47 gives way to the line end.
    EXPECT_EQ(dump.find('\n'), 16u * 3 - 1);  // the line's trailing blank removed
    EXPECT_EQ(dump.substr(0, 6), "07 14 ");
    // 48 characters for the full line and 12 for the four bytes after it, 60 in all.
    EXPECT_EQ(dump.size(), 16u * 3 + 4 * 3);
    // The last line keeps its blank; the reader needs a character after the final byte to accept
    // it.
    EXPECT_EQ(dump.back(), ' ');
    BYTE back[20] = {};
    EXPECT_EQ(CommonUtil::HexString2Binary(CString(dump.c_str()), back, 20), 20);
    EXPECT_EQ(std::memcmp(bytes, back, 20), 0);
}

TEST(CommonUtil, HexStringEdges) {
    BYTE out[4] = {0, 0, 0, 0};
    EXPECT_EQ(CommonUtil::HexString2Binary(CString("AB 1f"), out, 2), 1);  // the last byte needs a char after it
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0);
    // Stops at the first bad pair, so the valid "11 " behind it is not reached and the result is
    // 0.
    EXPECT_EQ(CommonUtil::HexString2Binary(CString("0g 11 "), out, 2), 0);  // not a digit: stops
    EXPECT_EQ(CommonUtil::HexString2Binary(CString("01 "), nullptr, 1), 0);
}

TEST(CommonUtil, MemoryFormat) {
    BYTE area[16];
    // A null target asks only for the size needed; a real target that is too small gives -1.
    EXPECT_EQ(CommonUtil::WriteToMem(0x01020304, nullptr, 0), 4);
    EXPECT_EQ(CommonUtil::WriteToMem(1, area, 3), -1);
    EXPECT_EQ(CommonUtil::WriteToMem(0x01020304, area, 4), 4);
    // The lowest byte comes first: 0x01020304 is stored as 04 03 02 01.
    EXPECT_EQ(area[0], 0x04);
    EXPECT_EQ(area[3], 0x01);
    int value = 0;
    EXPECT_EQ(CommonUtil::ReadFromMem(area, 3, value), -1);
    EXPECT_EQ(CommonUtil::ReadFromMem(area, 4, value), 4);
    EXPECT_EQ(value, 0x01020304);

    const CString five("héllo");  // 6 bytes of UTF-8
    // A string is stored as a 4-byte length and its bytes without a terminator: 4 + 5 = 9 here,
    // and 4 + 6 = 10 for the accented text, as the length counts bytes and not letters.
    EXPECT_EQ(CommonUtil::WriteToMem(CString("abcde"), nullptr, 0), 9);
    EXPECT_EQ(CommonUtil::WriteToMem(CString("abcde"), area, 8), -1);
    std::memset(area, 0xEE, sizeof area);
    EXPECT_EQ(CommonUtil::WriteToMem(five, area, 16), 10);
    EXPECT_EQ(area[0], 6);
    CString text;
    // The length field says 6, so 10 bytes are needed and 9 are refused.
    EXPECT_EQ(CommonUtil::ReadFromMem(area, 9, text), -1);
    EXPECT_EQ(CommonUtil::ReadFromMem(area, 10, text), 10);
    EXPECT_EQ(std::string(text), "héllo");

    // The length reads as -2; a check for "too long" alone would let it pass.
    const BYTE negative[8] = {0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(CommonUtil::ReadFromMem(negative, 8, text), -1);
    // The length is 0x7FFFFFFF, where adding the 4 bytes of the length field would overflow an
    // int.
    const BYTE huge[8] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(CommonUtil::ReadFromMem(huge, 8, text), -1);
}

TEST(CommonUtil, CalendarAndDivisors) {
    struct {
        int year, days;
    } years[] = {{1900, 365}, {2000, 366}, {2004, 366}, {2023, 365}, {2100, 365}, {2400, 366}};
    // Century years are leap years only when 400 divides them: 2000 and 2400 have 366 days, 1900
    // and 2100 have 365.
    for (auto& y : years) EXPECT_EQ(CommonUtil::GetMaxYearDays(y.year), y.days) << y.year;
    struct {
        int year, month, days;
    } months[] = {{2004, 2, 29}, {2003, 2, 28}, {1900, 2, 28}, {2000, 2, 29},
                  {2021, 1, 31}, {2021, 4, 30}, {2021, 12, 31}};
    for (auto& m : months) EXPECT_EQ(CommonUtil::GetMaxMonthDays(m.year, m.month), m.days) << m.year << "-" << m.month;
    EXPECT_EQ(CommonUtil::GetGCM(1000, 1500), 500);
    EXPECT_EQ(CommonUtil::GetGCM(1500, 1000), 500);
    EXPECT_EQ(CommonUtil::GetGCM(7, 13), 1);
    EXPECT_EQ(CommonUtil::GetLCM(4, 6), 12);
    // The product divided by the common divisor: 1000 * 1500 / 500 = 3000.
    EXPECT_EQ(CommonUtil::GetLCM(1000, 1500), 3000);
}

TEST(CommonUtil, FormatMessageHasNoLineEnds) {
    const CString text = CommonUtil::FormatMessageA(ERROR_FILE_NOT_FOUND);
    const std::string s(text);
    EXPECT_FALSE(s.empty());
    // System message texts usually end in a line break, which would split a log line; neither it
    // nor a trailing blank may remain.
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_EQ(s.find('\n'), std::string::npos);
    EXPECT_NE(s.back(), ' ');
}

TEST(CommonUtil, PostToAClosedWindowReportsTheFailure) {
    // Must exist before the call whose log output it collects.
    LogCapture log;
    const HWND closed = HwndFromValue(0x7ABCDE);
    ASSERT_FALSE(IsWindow(closed));
    // 1400 is the system's code for an invalid window handle. The helper returns it, and the log
    // below repeats it as the reason.
    EXPECT_EQ(CommonUtil::PostMessageA(closed, 0x400, 5, 6), 1400u);
    const std::string text = log.Text();
    EXPECT_EQ(testsupport::Count(text, "\n"), 7u) << text;
    EXPECT_NE(text.find("******************* Failed Post Message *************************\n"), std::string::npos);
    EXPECT_NE(text.find("Message Type         : 1024\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WPALAM               : 5 [ 0x00000005 ]\n"), std::string::npos);
    // Both parameter rows carry the same label, so only the values 5 and 6 tell them apart.
    EXPECT_NE(text.find("WPALAM               : 6 [ 0x00000006 ]\n"), std::string::npos);
    EXPECT_NE(text.find("Reason               : 1400 [ "), std::string::npos);
    EXPECT_NE(text.find(std::string(72, '*') + "\n"), std::string::npos);
}

// ---- CTreeItem -------------------------------------------------------------------------

struct Node : CTreeItem {
    // Counts the nodes alive, so the test can see what a deletion took with it. The destructor
    // override matters because the tree holds its items as CTreeItem.
    static inline int live = 0;
    Node() { ++live; }
    ~Node() override { --live; }
};

TEST(TreeItem, CountsNavigationAndDeletion) {
    Node::live = 0;
    {
        // The root lives on the stack while its descendants come from new and belong to the tree,
        // which deletes them.
        Node root;
        auto* a = new Node;
        auto* b = new Node;
        root.AddChildItem(a);
        root.AddChildItem(b);
        for (int i = 0; i < 3; ++i) a->AddChildItem(new Node);
        for (int i = 0; i < 4; ++i) b->AddChildItem(new Node);
        EXPECT_EQ(root.GetCountItem(), 2);
        // 7 is 3 + 4, the items under a and b; a and b themselves are not included.
        EXPECT_EQ(root.GetCountAllItem(), 7);
        EXPECT_TRUE(root.ItemIsRoot());
        EXPECT_FALSE(a->ItemIsRoot());
        EXPECT_TRUE(a->ItemHasChild());
        EXPECT_EQ(b->GetChildItem(3)->GetRootItem(), &root);
        EXPECT_EQ(b->GetChildItem(4), nullptr);
        EXPECT_EQ(a->GetNextSibilingItem(), b);
        EXPECT_EQ(b->GetPrevSibilingItem(), a);
        EXPECT_EQ(b->GetNextSibilingItem(), nullptr);
        EXPECT_EQ(root.GetNextSibilingItem(), nullptr);
        EXPECT_TRUE(root.IsKindOf(RUNTIME_CLASS(CTreeItem)));
        // Node declares no runtime class of its own, so it reports that of its base.
        EXPECT_STREQ(root.GetRuntimeClass()->m_lpszClassName, "CTreeItem");
        EXPECT_EQ(Node::live, 10);
        // Removes a and its three children, 10 - 4 = 6. Emptying b then takes four more and leaves
        // the root and b. The pointer a is dangling from here on.
        root.DeleteChildItem(a);  // with its three children
        EXPECT_EQ(Node::live, 6);
        root.DeleteChildItem(5);  // absent: nothing
        b->DeleteAllItem();
        EXPECT_EQ(Node::live, 2);
    }
    EXPECT_EQ(Node::live, 0);
}

// ---- CBinFile --------------------------------------------------------------------------

TEST(BinFile, CreateWriteSeekReadAndCancel) {
    // Declared first, so it is destroyed after the file objects that use the folder.
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/data.bin";
    {
        CBinFile f;
        EXPECT_FALSE(f.IsOpen());
        ASSERT_TRUE(f.Create(CString(path.c_str())));
        EXPECT_TRUE(f.IsOpen());
        EXPECT_TRUE(f.Write("0123456789", 10));
        EXPECT_TRUE(f.IsEOF());
        EXPECT_EQ(f.GetFileSize(), 10u);
        // The second argument is the origin: 0 counts from the start and 2 from the end, so
        // Seek(-1, 2) in a 10-byte file lands on 9.
        EXPECT_EQ(f.Seek(2, 0), 2);
        char out[4] = {};
        EXPECT_EQ(f.Read(out, 3), 3);
        EXPECT_EQ(std::string(out, 3), "234");
        EXPECT_EQ(f.Seek(0, 0), 0);
        EXPECT_TRUE(f.IsBOF());
        EXPECT_EQ(f.Seek(-1, 2), 9);
        EXPECT_EQ(f.Seek(-20, 0), -1);  // before the start
        EXPECT_NE(f.GetLastError(), 0);
        EXPECT_NE(std::string(f.GetFullFileName()).find("data.bin"), std::string::npos);
        f.Close();
        EXPECT_FALSE(f.IsOpen());
    }
    CBinFile again;
    ASSERT_TRUE(again.Open(CString(path.c_str())));
    EXPECT_EQ(again.GetFileSize(), 10u);
    // Cancelling with TRUE deletes the file even though it was only opened here and not created.
    again.Cancel(TRUE);
    EXPECT_FALSE(std::filesystem::exists(path));
    CBinFile missing;
    EXPECT_FALSE(missing.Open(CString((dir.Path() + "/none.bin").c_str())));
    EXPECT_EQ(missing.GetLastError(), CFileException::fileNotFound);
}

}  // namespace

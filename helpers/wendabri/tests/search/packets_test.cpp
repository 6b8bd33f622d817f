// The request and reply records, and the scan of received bytes, fed straight
// into a search object whose parent window lives on the test thread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DeviceBroadCast.h"
#include "Support.h"

using namespace wbtest;

namespace {

// A reply as the table lays it out: 192.168.1.77, port 8080,
// MAC 00:1A:2B:3C:4D:5E, model 0x00010016, text "NVR", 16 cameras.
const char kReply77[] =
    "5A514B00 0000 0050 07020001 00000001"
    "3139322E3136382E312E3737 000000000000"                               // IP, 18 bytes
    "1F90"                                                                // port
    "30303A31413A32423A33433A34443A3545 000000"                           // MAC, 20 bytes
    "00010016"                                                            // model
    "4E5652 00000000000000000000000000000000000000000000000000000000 00"  // text, 32 bytes
    "00000010";                                                           // cameras

std::vector<BYTE> Reply77() { return Hex(kReply77); }
std::vector<BYTE> Reply78() { return ReplyRecord("192.168.1.78", 9000, "00:1A:2B:3C:4D:5F", 0x00020001, 4); }

struct ScanCase {
    const char* name;
    std::vector<std::vector<BYTE>> datagrams;
    // What the parent window must see, in order: "R:<ip>" or "S:<status hex>".
    std::vector<std::string> expected;
};

std::string Describe(const Report& r) {
    if (r.msg == WM_LANSEARCHSTATUS) {
        char b[32];
        snprintf(b, sizeof(b), "S:%X", r.status);
        return b;
    }
    if (r.code == LANSEARCH_COMPLETE) return "C";
    return std::string("R:") + r.info.IP;
}

std::vector<BYTE> Slice(const std::vector<BYTE>& v, size_t from, size_t to) {
    return std::vector<BYTE>(v.begin() + from, v.begin() + std::min(to, v.size()));
}

}  // namespace

TEST(WendabriRecords, RequestMatchesTheFixture) {
    BYTE request[16];
    wendabri::BuildSearchRequest(request);
    EXPECT_EQ(std::vector<BYTE>(request, request + 16), Hex("5A514B00 00 00 0000 07010001 00000000"));
}

TEST(WendabriRecords, ReplyFieldsInHostOrder) {
    auto r = Reply77();
    ASSERT_EQ(r.size(), 96u);
    tagLanRecorderInfo info;
    std::memset(&info, 0xCC, sizeof(info));
    wendabri::FillRecorderInfo(r.data() + 16, 80, &info);
    EXPECT_STREQ(info.IP, "192.168.1.77");
    EXPECT_EQ(info.Port, 8080);
    EXPECT_STREQ(info.MAC, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(info.Model, 0x00010016u);
    EXPECT_STREQ(info.Text, "NVR");
    EXPECT_EQ(info.CameraCnt, 16u);
    // Zeroed before filling: nothing of the old contents is left in the padding.
    EXPECT_EQ(info.IP[17], 0);
    EXPECT_EQ(info.Text[31], 0);
}

TEST(WendabriRecords, FullFieldsAreCutToKeepTheirTerminator) {
    auto r = ReplyRecord(std::string(18, 'I'), 1, std::string(20, 'M'), 2, 3, std::string(32, 'T'));
    tagLanRecorderInfo info;
    wendabri::FillRecorderInfo(r.data() + 16, 80, &info);
    EXPECT_EQ(std::string(info.IP), std::string(17, 'I'));
    EXPECT_EQ(std::string(info.MAC), std::string(19, 'M'));
    EXPECT_EQ(std::string(info.Text), std::string(31, 'T'));
    EXPECT_EQ(info.Port, 1);
    EXPECT_EQ(info.Model, 2u);
    EXPECT_EQ(info.CameraCnt, 3u);
}

TEST(WendabriRecords, ShortPayloadIsNotReadBeyondItsEnd) {
    auto full = Reply77();
    // Exactly 42 bytes on the heap: any read past them is caught.
    auto payload = std::make_unique<BYTE[]>(42);
    std::memcpy(payload.get(), full.data() + 16, 42);
    tagLanRecorderInfo info;
    std::memset(&info, 0xCC, sizeof(info));
    wendabri::FillRecorderInfo(payload.get(), 42, &info);
    EXPECT_STREQ(info.IP, "192.168.1.77");
    EXPECT_EQ(info.Port, 8080);
    EXPECT_STREQ(info.MAC, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(info.Model, 0x00010000u);  // two of its four bytes arrived, the rest count as 0
    EXPECT_STREQ(info.Text, "");
    EXPECT_EQ(info.CameraCnt, 0u);
}

class WendabriScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(WendabriScan, ReportsWhatTheBytesHold) {
    const ScanCase& c = GetParam();
    ReportWindow window;
    CRecorderSearch search(window.hwnd());
    for (const auto& d : c.datagrams) search.OnReceive(d.data(), int(d.size()));
    std::vector<std::string> seen;
    for (const auto& r : window.reports) seen.push_back(Describe(r));
    EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WendabriScan,
    ::testing::Values(
        ScanCase{"TwoRepliesInOneDatagram", {Concat({Reply77(), Reply78()})}, {"R:192.168.1.77", "R:192.168.1.78"}},
        ScanCase{"ReplySplitOverTwoDatagrams", {Slice(Reply77(), 0, 40), Slice(Reply77(), 40, 96)}, {"R:192.168.1.77"}},
        ScanCase{"SplitInsideTheHeader", {Slice(Reply77(), 0, 7), Slice(Reply77(), 7, 96)}, {"R:192.168.1.77"}},
        ScanCase{"BytesBeforeTheMagicSkipped", {Concat({Hex("01 02 5A 51"), Reply77()})}, {"R:192.168.1.77"}},
        ScanCase{"DatagramWithoutMagicDropped",
                 {Hex("00112233445566778899AABBCCDDEEFF0011"), Reply78()},
                 {"R:192.168.1.78"}},
        ScanCase{"OtherCommandsIgnored",
                 {Concat({Hex("5A514B00 0000 0000 07010001 00000000"), Header(0x07030001, 1, 80),
                          std::vector<BYTE>(80, 0x41), Reply78()})},
                 {"R:192.168.1.78"}},
        ScanCase{"StatusReply", {Hex("5A514B00 0000 0000 07020001 80000005")}, {"S:80000005"}},
        ScanCase{"StatusWithPayloadThenReply",
                 {Concat({Header(0x07020001, 2, 4), Hex("DEADBEEF"), Reply77()})},
                 {"S:2", "R:192.168.1.77"}},
        ScanCase{
            "ShortRecordPadded", {Concat({Header(0x07020001, 1, 12), Slice(Reply77(), 16, 28)})}, {"R:192.168.1.77"}},
        ScanCase{"PacketLongerThanTheDataWaits", {Slice(Reply77(), 0, 95)}, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

TEST(WendabriSearch, StopSilencesAndTheNextStartDeliversAgain) {
    ReportWindow window;
    CRecorderSearch search(window.hwnd());
    auto r = Reply77();
    search.StopSearch();
    search.OnReceive(r.data(), int(r.size()));
    search.OnReceive(Hex("5A514B00 0000 0000 07020001 00000007").data(), 16);
    EXPECT_TRUE(window.reports.empty());
    search.StartSearch();  // no socket: the request goes nowhere, deliveries resume
    search.OnReceive(r.data(), int(r.size()));
    ASSERT_EQ(window.reports.size(), 1u);
    EXPECT_STREQ(window.reports[0].info.IP, "192.168.1.77");
}

TEST(WendabriSearch, UnreadBytesStayBoundedAndTheScanRecovers) {
    ReportWindow window;
    CRecorderSearch search(window.hwnd());
    // A header that announces the longest payload, then datagrams of filler.
    auto h = Header(0x07020001, 1, 0xFFFF);
    search.OnReceive(h.data(), int(h.size()));
    std::vector<BYTE> filler(65536, 'x');
    size_t most = 0;
    for (int i = 0; i < 4; ++i) {
        search.OnReceive(filler.data(), int(filler.size()));
        most = std::max(most, search.Unread());
    }
    EXPECT_LE(most, wendabri::kMaxPacket);
    // The long packet was handed on once it was whole; a real reply follows.
    auto r = Reply78();
    search.OnReceive(r.data(), int(r.size()));
    ASSERT_FALSE(window.reports.empty());
    EXPECT_STREQ(window.reports.back().info.IP, "192.168.1.78");
    EXPECT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), 2u);
}

TEST(WendabriApi, MembersWithoutSearchObjectReturnZero) {
    CWendabri w;
    EXPECT_EQ(w.InitSocket(), 0);
    EXPECT_EQ(w.Send(), 0);
    EXPECT_EQ(w.Stop(), 0);
    EXPECT_EQ(w.CloseSocket(), 0);
    EXPECT_EQ(w.Cleanup(), 0);
    EXPECT_EQ(w.SetDestination("127.0.0.1", 1, 0), 0);
    EXPECT_EQ(w.SetCompletionDelay(10), 0);
}

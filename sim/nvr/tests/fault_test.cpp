// Faults of the simulated recorder: each one shows on the wire.
#include <gtest/gtest.h>

#include <cerrno>

#include "TestClient.h"
#include "nvrsim/NvrSim.h"

namespace nvrsim {
namespace {

using test::Hdr;
using test::TestClient;
using test::kHelloReply;

// These requests have no payload, so their three length bytes are zero. A reply repeats the
// request's code with the second byte changed from 01 to 02: 02 01 00 06 is answered by 02 02 00
// 06.
const std::string kHello = Hdr("00 00 00", "01 01 00 01", "00 00 00 00");
const std::string kServerTime = Hdr("00 00 00", "02 01 00 06", "00 00 00 00");
const std::string kChannelStatus = Hdr("00 00 00", "02 01 00 08", "00 00 00 00");

class NvrFault : public ::testing::Test {
protected:
    void SetUp() override {
        NvrSimConfig c;
        c.password = "4321";
        c.channelCount = 2;
        c.fixedUtc = 0x65000000;
        sim_ = std::make_unique<NvrSim>(c);
        ASSERT_TRUE(sim_->Start());
    }
    // Reads both replies, so the next bytes on the connection belong to the test. An ASSERT
    // failing in here leaves only this helper; the calling test runs on.
    void LogIn(TestClient& c) {
        ASSERT_TRUE(c.Connect(sim_->ControlPort()));
        ASSERT_TRUE(c.SendHex(kHello));
        ASSERT_EQ(c.ReadPacketHex(), kHelloReply);
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
        auto r = c.ReadPacket();
        ASSERT_EQ(r.size(), 16u + 232u);
        // Bytes 12-15 of the header are the status, and 1 means accepted.
        ASSERT_EQ(GetU32(&r[12]), 1u);
    }
    // Sets the delay and length fields for every kind, so a test needs to pass only the kind and
    // code. With command left at 0 the fault hits the hello too, as the silent test relies on.
    void Fault(FaultKind k, std::uint32_t command = 0) {
        FaultConfig f;
        f.kind = k;
        f.command = command;
        f.delayMs = 2000;
        f.lengthDelta = 8;
        sim_->SetFault(f);
    }
    std::unique_ptr<NvrSim> sim_;
};

TEST_F(NvrFault, SilentRecorderAnswersNothing) {
    Fault(FaultKind::Silent);
    TestClient c(sim_->ControlPort());
    ASSERT_TRUE(c.SendHex(kHello));
    // The request counts as handled even though nothing is sent. Clearing the fault before this
    // point could let the first hello be answered.
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.handled == 1; }));
    sim_->SetFault({});
    ASSERT_TRUE(c.SendHex(kHello));
    // The first bytes on the wire answer the second hello: the first got nothing.
    EXPECT_EQ(c.ReadPacketHex(), kHelloReply);
    EXPECT_FALSE(c.Readable());
    EXPECT_EQ(sim_->Stats().hellos, 2u);
}

TEST_F(NvrFault, SilenceForOneRequestKeepsTheOthers) {
    TestClient c;
    LogIn(c);
    Fault(FaultKind::Silent, 0x02010006);
    ASSERT_TRUE(c.SendHex(kServerTime));
    ASSERT_TRUE(c.SendHex(kChannelStatus));
    auto r = c.ReadPacket();
    ASSERT_GE(r.size(), 16u);
    // Bytes 8-11 hold the code. The first packet to arrive answers the second request, so the
    // first one was passed over.
    EXPECT_EQ(GetU32(&r[8]), 0x02020008u);
}

TEST_F(NvrFault, SlowReplyArrivesAfterOthersAndStopCutsItShort) {
    // Two connections, so that a reply held back on one can be compared with a prompt reply on the
    // other.
    TestClient slow, quick;
    LogIn(slow);
    LogIn(quick);
    Fault(FaultKind::Slow, 0x02010006);
    ASSERT_TRUE(slow.SendHex(kServerTime));
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) {
        // Uses find because the map may have no entry until the first such request is counted, and
        // at() would throw.
        auto it = s.requests.find(0x02010006);
        return it != s.requests.end() && it->second == 1;
    }));
    ASSERT_TRUE(quick.SendHex(kChannelStatus));
    auto q = quick.ReadPacket();
    ASSERT_GE(q.size(), 16u);
    EXPECT_EQ(GetU32(&q[8]), 0x02020008u);
    // Holds only while the quick exchange above takes less than the 2000 ms delay set by Fault().
    EXPECT_FALSE(slow.Readable());  // still held back
    auto s = slow.ReadPacket();
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(GetU32(&s[8]), 0x02020006u);

    // A held-back reply does not hold up Stop.
    ASSERT_TRUE(slow.SendHex(kServerTime));
    // The entry exists since the first request, so at() cannot throw here. The wait makes sure the
    // second request has reached the recorder before Stop is called.
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.requests.at(0x02010006) == 2; }));
    sim_->Stop();
    EXPECT_TRUE(slow.WaitClosed());
}

TEST_F(NvrFault, BrokenPacketsShowOnTheWire) {
    // An intact hello reply is 24 bytes, a 16-byte header and 8 of payload. Stray bytes make it 3
    // + 24 = 27. The wrong length announces 0x10, which is 8 + 8, while still only 24 bytes
    // arrive.
    struct {
        const char* name;
        FaultKind kind;
        std::size_t bytes;   // bytes that arrive
        std::string prefix;  // their start
    } cases[] = {
        {"malformed magic", FaultKind::Malformed, 24, "5A 51 58 00 00 00 00 08 01 02 00 01 00 00 00 01"},
        {"stray bytes first", FaultKind::GarbagePrefix, 27, "01 02 03 5A 51 4B 00 00 00 00 08 01 02 00 01"},
        {"oversized", FaultKind::Oversized, 16 + 65535, "5A 51 4B 00 00 00 FF FF 01 02 00 01 00 00 00 01 00 00 00 01"},
        {"length says 8 more", FaultKind::WrongLength, 24, "5A 51 4B 00 00 00 00 10 01 02 00 01 00 00 00 01"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fault(k.kind, 0x01010001);
        TestClient c(sim_->ControlPort());
        ASSERT_TRUE(c.SendHex(kHello));
        // Reads a fixed number of bytes because the headers under test cannot be relied on to mark
        // where a packet ends.
        auto got = c.Read(k.bytes);
        ASSERT_EQ(got.size(), k.bytes);
        // Only the start is compared; the filler of the oversized packet is left unchecked.
        EXPECT_EQ(ToHex(got).substr(0, k.prefix.size()), k.prefix);
        // Nothing beyond: the next answer (with the fault off) starts clean.
        sim_->SetFault({});
        ASSERT_TRUE(c.SendHex(kHello));
        EXPECT_EQ(c.ReadPacketHex(), kHelloReply);
    }
}

TEST_F(NvrFault, DisconnectResetsInsteadOfAnswering) {
    TestClient c;
    LogIn(c);
    Fault(FaultKind::Disconnect, 0x02010006);
    ASSERT_TRUE(c.SendHex(kServerTime));
    EXPECT_TRUE(c.WaitClosed());
    // A reset, not an orderly close, which would end the stream without an error.
    EXPECT_EQ(c.error(), ECONNRESET);
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.open == 0; }));
    // The recorder itself keeps serving.
    sim_->SetFault({});
    TestClient d;
    LogIn(d);
}

TEST_F(NvrFault, DropConnectionsResetsEveryOpenOne) {
    // The second client only connects and never logs in; it must be dropped all the same.
    TestClient a, b(sim_->LiveVideoPort());
    LogIn(a);
    // A connect can succeed before the recorder has accepted the connection, so without this wait
    // the drop could miss the second client.
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.open == 2; }));
    sim_->DropConnections();
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_EQ(a.error(), ECONNRESET);
    EXPECT_TRUE(b.WaitClosed());
    EXPECT_EQ(b.error(), ECONNRESET);
}

TEST_F(NvrFault, RefusedLoginWithTheRightCredentials) {
    FaultConfig f;
    f.kind = FaultKind::RefuseLogin;
    // This status must come back unchanged in the reply's header, with no payload after it.
    f.refuseStatus = 0xF0000004;
    sim_->SetFault(f);
    for (const char* code : {"01 01 00 02", "04 01 00 06"}) {
        SCOPED_TRACE(code);
        // The code picks the port as well as the reply: 01 01 00 02 goes to the control port, 04
        // 01 00 06 to live video.
        bool control = std::string(code) == "01 01 00 02";
        TestClient c(control ? sim_->ControlPort() : sim_->LiveVideoPort());
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321(code)));
        std::string reply = control ? "01 02 00 02" : "04 02 00 06";
        EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", reply.c_str(), "F0 00 00 04"));
    }
    // One counter covers refusals on both kinds of connection.
    EXPECT_EQ(sim_->Stats().refusedLogins, 2u);
}

TEST_F(NvrFault, FaultOnEventsOnlyHitsTheEvents) {
    TestClient c;
    LogIn(c);
    // This is the code of a packet the recorder sends unasked, so the filter matches outgoing
    // events as well as requests.
    Fault(FaultKind::Malformed, 0x06040001);
    EXPECT_EQ(sim_->InjectEvent(1, 1, 0x65000000), 1);
    auto ev = c.Read(32);
    ASSERT_EQ(ev.size(), 32u);
    EXPECT_EQ(ToHex(ev.data(), 4), "5A 51 58 00");
    ASSERT_TRUE(c.SendHex(kChannelStatus));
    // The same connection, with the fault still set, gets an intact reply to another code.
    auto r = c.ReadPacket();
    ASSERT_EQ(r.size(), 16u + 64u);
    EXPECT_EQ(ToHex(r.data(), 4), "5A 51 4B 00");
}

TEST_F(NvrFault, GarbageFromTheClientIsSkipped) {
    TestClient c(sim_->ControlPort());
    // 20 bytes without a magic, then three stray bytes before a hello.
    ASSERT_TRUE(c.SendHex("11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11"));
    ASSERT_TRUE(c.SendHex("AA BB CC " + kHello));
    EXPECT_EQ(c.ReadPacketHex(), kHelloReply);
    // 20 + 3 = 23: the stray bytes of both sends are counted, and the hello behind them is not
    // lost.
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.droppedBytes == 23; }));
    // A header announcing more than follows: the recorder waits, then takes the
    // next bytes as that payload.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 04", "06 01 00 01", "00 00 00 00")));
    // These four bytes complete the announced payload, so the request can now be answered.
    ASSERT_TRUE(c.SendHex("00 3F 00 00"));
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "06 02 00 01", "E0 00 00 02"));  // not logged in
}

}  // namespace
}  // namespace nvrsim

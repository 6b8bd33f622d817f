// Sending from several threads, result delivery to handlers, and session ids.
#include <gtest/gtest.h>

#include <win/thread.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviSocket.h>

#include <thread>

#include "ZyviScriptedPeer.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

class ConnectedSocket : public CZyviSocket {
public:
    ConnectedSocket() { m_connected = CreateEvent(nullptr, TRUE, FALSE, nullptr); }
    ~ConnectedSocket() override {
        Close();
        CloseHandle(m_connected);
    }
    HANDLE m_connected;

protected:
    void OnConnect(int error) override {
        if (error == 0) SetEvent(m_connected);
    }
};

}  // namespace

// The control socket is written by the sender, keep-alive and receive
// threads. Sends used to be neither serialised nor completed when the socket
// took only part of a packet, so packets came out torn or interleaved.
TEST(SocketSend, ThreeThreadsSendWholePacketsInAnyOrder) {
    ScriptedPeer peer;
    ConnectedSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_EQ(WaitForSingleObject(s.m_connected, 30000), WAIT_OBJECT_0);
    peer.SetReceiveBuffer(16384);

    constexpr int kPerThread = 30;
    constexpr unsigned kPayload = 60000;
    std::atomic<int> failures{0};
    auto sender = [&](std::uint8_t tag) {
        for (int i = 0; i < kPerThread; ++i) {
            Bytes payload(kPayload, tag);
            payload[0] = (std::uint8_t)i;
            Bytes p = Packet(0x01010000u | tag, 0, payload);
            if (s.Send(p.data(), (int)p.size()) != (int)p.size()) ++failures;
        }
    };
    std::thread a(sender, 1), b(sender, 2), c(sender, 3);
    int seen[4] = {0, 0, 0, 0};
    int next[4] = {0, 0, 0, 0};
    bool intact = true;
    for (int n = 0; n < 3 * kPerThread; ++n) {
        PeerPacket p;
        if (!peer.ReadPacket(&p, 30000)) {
            intact = false;
            break;
        }
        std::uint8_t tag = (std::uint8_t)(p.command & 0xFF);
        if (tag < 1 || tag > 3 || p.payload.size() != kPayload || p.payload[0] != next[tag]) {
            intact = false;
            break;
        }
        for (size_t k = 1; k < p.payload.size(); ++k)
            if (p.payload[k] != tag) {
                intact = false;
                break;
            }
        ++seen[tag];
        ++next[tag];
    }
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(peer.SawGarbage());
    EXPECT_TRUE(intact);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(seen[1] + seen[2] + seen[3], 3 * kPerThread);
}

TEST(SocketSend, NothingToSendOrNoSocket) {
    ConnectedSocket s;
    BYTE b[4] = {};
    EXPECT_EQ(s.Send(b, 4), 0);  // no socket
    EXPECT_EQ(s.Send(nullptr, 4), 0);
    EXPECT_EQ(s.Send(b, 0), 0);
    s.Close();  // never connected: nothing happens
    EXPECT_FALSE(s.IsConnected());
}

// ---- delivery ----------------------------------------------------------------------------

TEST(Delivery, HandlersTwiceDestroyedAndRemoved) {
    CZyviSDK sdk;
    RecordingHandler first, last;
    auto* gone = new RecordingHandler;
    sdk.AddHandler(&first);
    sdk.AddHandler(&first);
    sdk.AddHandler(gone);
    sdk.AddHandler(&last);
    delete gone;  // without RemoveHandler: skipped
    RecordingHandler never;
    sdk.RemoveHandler(&never);  // not in the list: nothing changes
    EXPECT_EQ(sdk.GetHandlerList()->GetCount(), 4);

    CZyviNotifier n(sdk.GetHandlerList());
    ASSERT_TRUE(n.Create(sdk.GetMainWindow()));
    int value = 42;
    n.Notify(ZYVI_MSG_REPLY, 7, 0x50001, 1, &value, 0);              // length 0: the pointer as given
    n.Notify(ZYVI_MSG_NOTIFY, 7, 0x2000A, 1, &value, sizeof value);  // a copy
    n.Notify(ZYVI_MSG_ERROR, 7, 0x50003, 5, nullptr, 0);
    ASSERT_TRUE(PumpUntil([&] { return last.All().size() == 3; }, last.Event()));
    auto f = first.All();
    ASSERT_EQ(f.size(), 6u);  // registered twice: everything twice
    EXPECT_EQ(f[0].data, &value);
    EXPECT_NE(f[2].data, &value);
    EXPECT_EQ(f[2].kind, (int)ZYVI_MSG_NOTIFY);
    EXPECT_EQ(f[4].kind, (int)ZYVI_MSG_ERROR);
    EXPECT_EQ(f[4].result, 5);
    EXPECT_EQ(last.All()[0].session, 7);

    // A stream delivery reaches the handlers before Notify returns.
    BYTE frame[48] = {};
    n.Notify(ZYVI_MSG_STREAM, 7, 0x50002, 1, frame, sizeof frame);
    ASSERT_EQ(last.All().size(), 4u);
    auto* pair = static_cast<ZYVI_NVR_VIDEO_DATA*>(last.All()[3].data);
    (void)pair;  // valid only during the call
    sdk.RemoveHandler(&first);
    sdk.RemoveHandler(&last);
}

TEST(Delivery, UndeliveredResultsAreFreedWithTheirWindow) {
    CZyviSDK sdk;
    RecordingHandler h;
    sdk.AddHandler(&h);
    {
        CZyviNotifier n(sdk.GetHandlerList());
        ASSERT_TRUE(n.Create(sdk.GetMainWindow()));
        BYTE rec[232] = {1};
        for (int i = 0; i < 5; ++i) n.Notify(ZYVI_MSG_REPLY, 1, 1, 1, rec, sizeof rec);
        EXPECT_EQ(n.GetQueuedCount(), 5);
    }
    // The posted messages find no window and no records.
    PumpUntil([] { return false; }, nullptr, 50);
    EXPECT_TRUE(h.All().empty());
    sdk.RemoveHandler(&h);
}

TEST(Sessions, IdsAreReusedAndWrapAround) {
    ScriptedPeer peer;  // listens; the connections wait in its backlog
    CZyviSDK sdk;
    auto connect = [&] { return sdk.Connect("127.0.0.1", peer.Port(), "a", "b"); };
    EXPECT_EQ(connect(), 1);
    EXPECT_EQ(connect(), 2);
    EXPECT_EQ(sdk.Disconnect(2), 1);
    EXPECT_EQ(connect(), 2);
    EXPECT_EQ(sdk.Disconnect(1), 1);
    EXPECT_EQ(connect(), 3);  // the counter is not moved back to a freed id
    EXPECT_EQ(sdk.Disconnect(99), 0);
    sdk.DisconnectAll();

    CZyviSDK wrap;
    wrap.GetSessionMap()->SetNextId(0x7FFFFFFF);
    EXPECT_EQ(wrap.Connect("127.0.0.1", peer.Port(), "a", "b"), 0x7FFFFFFF);
    EXPECT_EQ(wrap.Connect("127.0.0.1", peer.Port(), "a", "b"), 1);
}

TEST(Sessions, SetUpCallsWithoutTheNetwork) {
    CZyviSDK sdk;
    EXPECT_EQ(sdk.InitSDKOption(0, 1), 0);  // no parent window yet
    EXPECT_EQ(sdk.GetSessionMode(), 0);
    EXPECT_EQ(sdk.GetVideoColorBit(), 32u);
    sdk.SetUID(std::string(100, 'u').c_str());
    EXPECT_EQ(std::string(sdk.GetUID()), std::string(63, 'u'));
    sdk.SetUID(nullptr);
    EXPECT_EQ(std::string(sdk.GetUID()).size(), 63u);
    EXPECT_EQ(sdk.GetServerTimeInformation(5), 0);  // unknown session
    EXPECT_EQ(sdk.GetEventData(nullptr), 0);
    ZYVI_UINT64 none{0, 0};
    ZYVI_TIME t{0, 0, 0, 0};
    ScriptedPeer peer;
    long id = sdk.Connect("127.0.0.1", peer.Port(), "a", "b");
    ASSERT_NE(id, 0);
    EXPECT_EQ(sdk.GetPlaybackVideo(id, none, none, t, t, t), 0);  // no playback connection in mode 0
    EXPECT_EQ(sdk.LiveControlPanTilt(id, 1, 1, 1), 0);            // no live video connection
}

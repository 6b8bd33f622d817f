// CAsyncHttp against the loopback HTTP peer.
#include <zyvcommon/AsyncHttp.h>

#include <httpsim/HttpSim.h>
#include <mfc/afxinet.h>

#include "../core/TestSupport.h"

#include <win/error.h>
#include <win/thread.h>
#include <win/wininet.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::Event;
using testsupport::LogCapture;

// Records every callback; done is set by each completion of a request
// (complete outside multipart, or fail).
class Engine : public CAsyncHttp {
public:
    // The callbacks run on the engine's worker and use the members below. The worker has to stop
    // here, while those members and the overrides still exist; the base destructor would be too
    // late.
    ~Engine() override { CloseAll(); }

    // One finished request. A failure fills result and leaves verb at -1; a completion fills
    // nullData, data and verb and leaves result at 0.
    struct Outcome {
        bool failed = false;
        LONGLONG result = 0;
        bool nullData = false;
        std::string data;
        UINT wParam = 0;
        UINT lParam = 0;
        int verb = -1;
    };

    // Returns a copy made under the lock, because the worker may append to the vector while a test
    // looks at it.
    std::vector<Outcome> Outcomes() {
        std::lock_guard<std::mutex> g(m_);
        return outcomes_;
    }
    std::vector<std::string> Parts() {
        std::lock_guard<std::mutex> g(m_);
        return parts_;
    }
    std::string Received() {
        std::lock_guard<std::mutex> g(m_);
        return recv_;
    }
    // Waits until n outcomes are recorded.
    bool WaitOutcomes(size_t n, DWORD ms = 30000) {
        // The lock is taken inside the predicate and dropped after each check, so the callbacks
        // can record between two checks.
        return testsupport::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(m_);
                return outcomes_.size() >= n;
            },
            ms);
    }
    bool WaitParts(size_t n, DWORD ms = 30000) {
        return testsupport::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(m_);
                return parts_.size() >= n;
            },
            ms);
    }

    bool multipart = false;            // completions are parts
    std::function<void()> inCallback;  // runs inside OnRequestComplete / part
    std::function<void(CHttpFile*, int&)> preSend;

protected:
    void OnPreSendRequest(CHttpFile* file, int& flags) override {
        if (preSend) preSend(file, flags);
    }
    void OnRequestComplete(CBuffer* data) override {
        // Runs before the lock is taken, so a hook may block for long without blocking Outcomes()
        // or Parts(). It also means the outcome is recorded only after the hook returns.
        if (inCallback) inCallback();
        std::lock_guard<std::mutex> g(m_);
        // The explicit size keeps zero bytes in the data. A null pointer and an empty buffer both
        // give an empty string here; nullData tells them apart.
        std::string bytes =
            data ? std::string(static_cast<const char*>(data->GetBuffer()), data->GetSize()) : std::string();
        // A part is not an outcome, so WaitOutcomes does not count it. In multipart mode the count
        // moves on a failure or on a completion with null data.
        if (multipart && data) {
            parts_.push_back(bytes);
            return;
        }
        Outcome o;
        o.nullData = data == nullptr;
        o.data = bytes;
        o.wParam = GetWPARAM();
        o.lParam = GetLPARAM();
        o.verb = GetVerb();
        outcomes_.push_back(o);
    }
    void OnRequestFail(LONGLONG result) override {
        std::lock_guard<std::mutex> g(m_);
        Outcome o;
        o.failed = true;
        o.result = result;
        o.wParam = GetWPARAM();
        o.lParam = GetLPARAM();
        outcomes_.push_back(o);
    }
    // Joins the chunks in the order they arrive, so the text can be compared whole, however the
    // reads happened to cut it.
    void OnRequestRecv(CBuffer* chunk) override {
        std::lock_guard<std::mutex> g(m_);
        recv_.append(static_cast<const char*>(chunk->GetBuffer()), chunk->GetSize());
    }

private:
    std::mutex m_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> parts_;
    std::string recv_;
};

// Gives each test its own peer and its own engine. engine_ is declared after sim_ and is therefore
// destroyed first, while the peer object still exists.
class AsyncHttp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        engine_.SetServer("127.0.0.1");
        engine_.SetPort(sim_.Port());
        engine_.SetUser("admin");
        engine_.SetPassword("secret");
        engine_.SetRequestTimeout(5000);
    }
    void TearDown() override {
        // The order matters: the peer first lets go of the requests it holds, then the engine
        // stops its worker while the peer is still up, and the peer stops last.
        sim_.Release();
        engine_.CloseAll();
        sim_.Stop();
    }
    CString Url(const std::string& target) { return CString(sim_.Url(target).c_str()); }

    httpsim::HttpSim sim_;
    Engine engine_;
};

TEST_F(AsyncHttp, BodylessRequestsCompleteOnlyOnStatus200) {
    struct Case {
        const char* target;
        DWORD code;
        DWORD detail;
        size_t length;
    } cases[] = {
        {"/ok?len=5000", ASYNCHTTP_OK, 0, 5000},
        {"/empty", ASYNCHTTP_OK, 0, 0},
        {"/chunked?len=9000&piece=700", ASYNCHTTP_OK, 0, 9000},
        {"/status?code=404", ASYNCHTTP_E_STATUS, 404, 0},
        {"/status?code=500", ASYNCHTTP_E_STATUS, 500, 0},
        {"/status?code=204", ASYNCHTTP_E_STATUS, 204, 0},
        {"/close", ASYNCHTTP_E_PLATFORM, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/basic", ASYNCHTTP_OK, 0, 7},
        {"/digest", ASYNCHTTP_OK, 0, 7},
    };
    UINT tag = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(engine_.Open(Url(c.target), ++tag, 7), 0);
        // The tag doubles as the number of outcomes so far. Since one Open gives one outcome,
        // waiting for tag outcomes makes the last one belong to this case.
        ASSERT_TRUE(engine_.WaitOutcomes(tag));
        const auto o = engine_.Outcomes().back();
        EXPECT_EQ(o.wParam, tag);
        EXPECT_EQ(o.lParam, 7u);
        if (c.code == ASYNCHTTP_OK) {
            ASSERT_FALSE(o.failed) << std::hex << o.result;
            EXPECT_FALSE(o.nullData);
            EXPECT_EQ(o.data.size(), c.length);
            EXPECT_EQ(o.verb, 1);
        } else {
            ASSERT_TRUE(o.failed);
            // The result carries two values: a code for the kind of failure and a detail. For
            // /status?code=404 these are ASYNCHTTP_E_STATUS and 404. Even 204 counts as a failure
            // for a request without a body.
            EXPECT_EQ(HttpResultCode(o.result), c.code);
            EXPECT_EQ(HttpResultDetail(o.result), c.detail);
        }
    }
    // Every request went out with the engine's agent name and HTTP/1.0.
    for (const auto& r : sim_.Requests()) {
        EXPECT_EQ(r.Header("user-agent"), "Zyvora Tech HTTP Module");
        EXPECT_EQ(r.version, "HTTP/1.0");
    }
}

TEST_F(AsyncHttp, RequestWithBodyFailsOnAnErrorStatus) {
    // The answer's status decides for a body too; a 2xx answer completes
    // with a null pointer once the body is out.
    struct Case {
        const char* target;
        bool fails;
        DWORD status;
    } cases[] = {{"/echo", false, 0},
                 {"/poststatus?code=204", false, 0},
                 {"/poststatus?code=500", true, 500},
                 {"/poststatus?code=404", true, 404}};
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        char body[] = "alarm=1&ch=3";
        // The body is passed with its length, 12 bytes without the terminating zero, followed by
        // wParam 1, lParam 2 and flags 6.
        ASSERT_EQ(engine_.Open(Url(c.target), body, 12, 1, 2, 6), 0);
        ASSERT_TRUE(engine_.WaitOutcomes(++n));
        const auto o = engine_.Outcomes().back();
        EXPECT_EQ(o.failed, c.fails);
        if (c.fails) {
            EXPECT_EQ(HttpResultCode(o.result), ASYNCHTTP_E_STATUS);
            EXPECT_EQ(HttpResultDetail(o.result), c.status);
        } else {
            EXPECT_TRUE(o.nullData);
            EXPECT_EQ(o.verb, 0);
        }
        // The peer keeps its own list of requests on its side, so wait for that list too before
        // looking at its last entry.
        ASSERT_TRUE(sim_.WaitRequests(static_cast<int>(n), 30000));
        EXPECT_EQ(sim_.Requests().back().method, "POST");
        EXPECT_EQ(sim_.Requests().back().body, "alarm=1&ch=3");
    }
}

TEST_F(AsyncHttp, DuplicateBodylessRequestsAreRefusedWhileQueued) {
    // The first request stalls, so the next ones wait in the queue.
    ASSERT_EQ(engine_.Open(Url("/stall"), 1, 1), 0);
    // The first request must have reached the peer before the others are opened. Only then is it
    // certain that they stay in the queue, where duplicates are looked for.
    ASSERT_TRUE(sim_.WaitStalled(1, 30000));
    EXPECT_EQ(engine_.Open(Url("/ok"), 5, 6), 0);
    EXPECT_EQ(engine_.Open(Url("/ok"), 5, 6), MakeHttpResult(ASYNCHTTP_E_DUPLICATE));
    EXPECT_EQ(engine_.Open(Url("/ok"), 5, 6, 1), MakeHttpResult(ASYNCHTTP_E_DUPLICATE));  // flags are not compared
    EXPECT_EQ(engine_.Open(Url("/ok"), 5, 7), 0);                                         // another lParam
    EXPECT_EQ(engine_.Open(Url("/OK"), 5, 6), 0);                                         // case counts
    char body[] = "x";
    EXPECT_EQ(engine_.Open(Url("/echo"), body, 1, 5, 6, 6), 0);
    EXPECT_EQ(engine_.Open(Url("/echo"), body, 1, 5, 6, 6), 0);  // with a body: never a duplicate
    sim_.Release();
    // Six of the eight calls were accepted: the stalled one, three without a body and two with
    // one. The two refused ones reported their error through the return value.
    ASSERT_TRUE(engine_.WaitOutcomes(6));
}

TEST_F(AsyncHttp, AnswerUpToFourMebibytesAndNotOneByteMore) {
    // 4194304 is 4 * 1024 * 1024, the largest answer that is accepted. Requests run in the order
    // they were queued, so o[0] below is this one and o[1] the one that is a byte longer.
    ASSERT_EQ(engine_.Open(Url("/ok?len=4194304"), 1, 0), 0);
    ASSERT_EQ(engine_.Open(Url("/ok?len=4194305"), 2, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(2, 30000));
    const auto o = engine_.Outcomes();
    ASSERT_FALSE(o[0].failed);
    EXPECT_EQ(o[0].data.size(), 4194304u);
    EXPECT_EQ(o[0].data.substr(0, 3), "abc");
    ASSERT_TRUE(o[1].failed);
    // An answer that is too long carries the same code and detail as a peer that stalls, so a
    // caller cannot tell the two apart by the result.
    EXPECT_EQ(o[1].result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_TIMEOUT));
}

TEST_F(AsyncHttp, ServerPushIsCutIntoPartsAndItsEndIsReported) {
    engine_.multipart = true;
    ASSERT_EQ(engine_.Open(Url("/push?count=40&size=5000"), 1, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    const auto parts = engine_.Parts();
    // "--" before the first boundary, then one part per JPEG, then the closing "--".
    ASSERT_EQ(parts.size(), 41u);
    EXPECT_EQ(parts[0], "--");
    for (int i = 1; i <= 40; ++i) {
        const std::string& p = parts[static_cast<size_t>(i)];
        // Part 0 is the text before the first boundary, so payload number i - 1 belongs to part i.
        const std::string payload = httpsim::HttpSim::PushPayload(i - 1, 5000);
        ASSERT_GE(p.size(), payload.size());
        // A part still starts with its own headers; the payload begins after the first blank line,
        // four bytes past where "\r\n\r\n" is found.
        EXPECT_EQ(p.substr(p.find("\r\n\r\n") + 4, payload.size()), payload) << "part " << i;
        // The cut is made at the boundary text itself. The line end and the two dashes in front of
        // the next boundary therefore stay at the end of the part before it.
        EXPECT_EQ(p.substr(p.size() - 4), "\r\n--");
    }
    // The stream's end is a failure the caller can reconnect on.
    const auto o = engine_.Outcomes().back();
    ASSERT_TRUE(o.failed);
    EXPECT_EQ(o.result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_CONNECTION_ABORTED));
}

TEST_F(AsyncHttp, MultipartBoundaryProblemsFailOnTheFirstChunk) {
    engine_.multipart = true;
    // The ct values are URL-escaped: %3B is a semicolon, %3D an equals sign, %22 a quote and %20 a
    // space. The fourth case thus sends a boundary of one quoted space, which is refused like a
    // missing one.
    struct Case {
        const char* target;
        DWORD code;
        size_t parts;
    } cases[] = {
        {"/push?count=2&size=100&quote=1", ASYNCHTTP_E_PLATFORM, 3},  // quoted boundary: parts, then the end
        {"/push?count=2&size=100&noboundary=1", ASYNCHTTP_E_BOUNDARY, 0},
        {"/type?ct=multipart/x-mixed-replace%3B%20boundary&len=50", ASYNCHTTP_E_BOUNDARY, 0},
        {"/type?ct=multipart/x-mixed-replace%3Bboundary%3D%22%20%22&len=50", ASYNCHTTP_E_BOUNDARY,
         0},  // empty boundary
        {"/type?ct=multipart/x-mixed-replace%3Bboundary%3Dzzz&len=5000", ASYNCHTTP_E_BOUNDARY,
         0},  // not in the first chunk
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Parts pile up over the cases, so the count before the request is subtracted. The quoted
        // boundary gives 3: the leading "--" and two payloads.
        const size_t before = engine_.Parts().size();
        ASSERT_EQ(engine_.Open(Url(c.target), static_cast<UINT>(++n), 0), 0);
        ASSERT_TRUE(engine_.WaitOutcomes(n));
        const auto o = engine_.Outcomes().back();
        ASSERT_TRUE(o.failed);
        EXPECT_EQ(HttpResultCode(o.result), c.code);
        EXPECT_EQ(engine_.Parts().size() - before, c.parts);
    }
}

TEST_F(AsyncHttp, UserBoundaryStandsInForTheContentType) {
    // Without "multipart" in it, a push stream is collected as one body.
    engine_.SetUserBoundary("image/jpeg");
    ASSERT_EQ(engine_.Open(Url("/push?count=3&size=200"), 1, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    auto o = engine_.Outcomes().back();
    ASSERT_FALSE(o.failed);
    // The closing line "--myboundary--" with its line end is 16 bytes long. Finding it exactly 16
    // bytes before the end shows that the stream came through uncut, up to its last byte.
    EXPECT_EQ(o.data.rfind("--myboundary--\r\n"), o.data.size() - 16);
    // With one, a plain answer is cut at the user's boundary.
    engine_.multipart = true;
    engine_.SetUserBoundary("multipart/x; boundary=klm");
    ASSERT_EQ(engine_.Open(Url("/ok?len=100"), 2, 0), 0);  // "abc...klm...": k, l, m are letters 10..12
    ASSERT_TRUE(engine_.WaitOutcomes(2));
    const auto parts = engine_.Parts();
    ASSERT_GE(parts.size(), 1u);
    // The letters run from a to z and start over, so "klm" first stands at offset 10 and ten
    // letters come before it. It returns every 26 letters; the parts after the first are left
    // unchecked.
    EXPECT_EQ(parts[0], "abcdefghij");
}

TEST(AsyncHttpSplit, FindsBoundariesAcrossChunksAndSeveralInOneChunk) {
    const std::string stream = "--bnd\r\nA: 1\r\n\r\nfirst\r\n--bnd\r\n\r\nsecond\r\n--bnd\r\n\r\n3\r\n--bnd--";
    const std::vector<std::string> expect = {"--", "\r\nA: 1\r\n\r\nfirst\r\n--", "\r\n\r\nsecond\r\n--",
                                             "\r\n\r\n3\r\n--"};
    // Sizes below the three-byte boundary split it over several pieces, 3 to 7 shift where it
    // falls, and 100 holds the whole 58-byte stream, so several parts come out of one call.
    for (int chunk : {1, 2, 3, 4, 5, 7, 100}) {
        SCOPED_TRACE(chunk);
        CBuffer backlog;
        std::vector<std::string> parts;
        for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(chunk)) {
            const std::string piece = stream.substr(at, static_cast<size_t>(chunk));
            backlog.AddBuffer(piece.data(), static_cast<int>(piece.size()));
            // The second argument is the number of bytes just added, not the size of the backlog,
            // which may still hold the start of a boundary from earlier pieces.
            zyv::http::SplitParts(backlog, static_cast<int>(piece.size()), "bnd", 3, [&](CBuffer* p) {
                parts.emplace_back(static_cast<const char*>(p->GetBuffer()), p->GetSize());
                return true;
            });
        }
        EXPECT_EQ(parts, expect);
        // The dashes after the last boundary have no boundary behind them, so they stay in the
        // backlog and are not handed out as a part.
        EXPECT_EQ(std::string(static_cast<const char*>(backlog.GetBuffer()), backlog.GetSize()), "--");
    }
    // A callback that stops the splitting leaves the rest queued.
    CBuffer backlog(stream.data(), static_cast<int>(stream.size()));
    // The part for which the callback returns false still counts, so the result is 1. The next
    // line shows that an empty boundary matches nothing and gives 0, even with data waiting.
    EXPECT_EQ(zyv::http::SplitParts(backlog, backlog.GetSize(), "bnd", 3, [](CBuffer*) { return false; }), 1);
    EXPECT_EQ(zyv::http::SplitParts(backlog, backlog.GetSize(), "", 0, [](CBuffer*) { return true; }), 0);

    struct Case {
        const char* type;
        BOOL ok;
        const char* boundary;
    } types[] = {{"multipart/x-mixed-replace;boundary=abc", TRUE, "abc"},
                 {"multipart/x-mixed-replace; boundary=\"a b\" ", TRUE, "a b"},
                 {"multipart/x-mixed-replace; boundary", FALSE, ""},
                 {"multipart/mixed; x=1; boundary = q", TRUE, "q"}};
    for (const auto& t : types) {
        CString b;
        // Quotes are removed but the space inside them is kept, and spaces around the equals sign
        // are allowed. A boundary word without a value fails and leaves the output empty.
        EXPECT_EQ(zyv::http::BoundaryFromContentType(t.type, b), t.ok) << t.type;
        EXPECT_STREQ(b.GetString(), t.boundary);
    }
}

TEST_F(AsyncHttp, GeneralTcpModeHandsOverEveryChunk) {
    engine_.EnableGeneralTCPMode(TRUE);
    ASSERT_EQ(engine_.Open(Url("/chunked?len=20000&piece=999"), 1, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    std::string expect;
    // Builds the expected text without the peer's help: byte i is the letter i % 26, so byte 26 is
    // "a" again. The chunk size lines of the transfer must not show up in it.
    for (int i = 0; i < 20000; ++i) expect.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(engine_.Received(), expect);
    const auto o = engine_.Outcomes().back();
    ASSERT_TRUE(o.failed);  // the end of a raw stream
    EXPECT_EQ(o.result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_CONNECTION_ABORTED));
}

TEST_F(AsyncHttp, StalledPeersTimeOutAndCloseCancelsWithoutCallback) {
    engine_.SetRequestTimeout(300);
    ASSERT_EQ(engine_.Open(Url("/stall"), 1, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    EXPECT_EQ(engine_.Outcomes()[0].result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_TIMEOUT));
    // The first peer sends no answer at all; this one starts a body and then stops. Both must end
    // with the same time-out result.
    ASSERT_EQ(engine_.Open(Url("/stallbody?len=10"), 2, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(2));
    EXPECT_EQ(engine_.Outcomes()[1].result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_TIMEOUT));

    // Close aborts the blocked request; the next queued one runs.
    engine_.SetRequestTimeout(60000);
    // With a time-out of 60 seconds the request cannot expire during the 30-second wait below, so
    // it is Close that ends it.
    ASSERT_EQ(engine_.Open(Url("/stall"), 3, 0), 0);
    ASSERT_EQ(engine_.Open(Url("/ok"), 4, 0), 0);
    ASSERT_TRUE(sim_.WaitStalled(3, 30000));  // the two before are still held by the peer
    engine_.Close();
    ASSERT_TRUE(engine_.WaitOutcomes(3));
    const auto o = engine_.Outcomes();
    ASSERT_EQ(o.size(), 3u);  // nothing for the cancelled one
    EXPECT_EQ(o[2].wParam, 4u);
    EXPECT_FALSE(o[2].failed);
}

TEST_F(AsyncHttp, CloseAllWaitsForABlockedCallbackAndAsksItToStop) {
    LogCapture log;
    Event entered, left;
    bool sawStop = false;
    engine_.inCallback = [&] {
        if (engine_.GetWPARAM() != 1) return;
        entered.Set();
        // Blocks until the worker is asked to stop (bounded).
        HANDLE stop = zyv::ThreadStopEvent();
        // The callback leaves as soon as the stop event is set. The 30-second limit keeps a
        // missing stop request from hanging the test, and sawStop then stays false.
        sawStop = WaitForSingleObject(stop, 30000) == WAIT_OBJECT_0;
        CloseHandle(stop);
        left.Set();
    };
    ASSERT_EQ(engine_.Open(Url("/ok"), 1, 0), 0);
    ASSERT_TRUE(entered.Wait());
    LONGLONG during = -1;
    // CloseAll blocks the test's own thread, so the Open during the wait needs a second one. The
    // log line is its sign that CloseAll is already waiting for the callback.
    testsupport::Thread other([&] {
        // While CloseAll waits, the engine refuses new work.
        testsupport::WaitUntil([&] { return log.Text().find("not responding") != std::string::npos; });
        during = engine_.Open(Url("/ok"), 2, 0);
    });
    engine_.CloseAll();
    ASSERT_TRUE(other.Join());
    // A wait of zero passes only if the event is already set, which proves that CloseAll did not
    // return before the callback had left.
    EXPECT_TRUE(left.Wait(0));
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(during, MakeHttpResult(ASYNCHTTP_E_CANCELLING));
    const std::string text = log.Text();
    EXPECT_GE(testsupport::Count(
                  text, "CAsyncHttp Thread was not responding...\nPlease Check CAsyncHttp Callback function.\n"),
              6u);
    EXPECT_EQ(testsupport::Count(text, "CAsyncHttp Thread will be terminated...\n"), 1u);
    EXPECT_FALSE(engine_.IsRunning());
    // The engine takes requests again.
    engine_.inCallback = nullptr;
    ASSERT_EQ(engine_.Open(Url("/ok"), 3, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(2));  // the stopped callback's own record, then this one
    EXPECT_EQ(engine_.Outcomes().back().wParam, 3u);
}

TEST_F(AsyncHttp, RepeatModeResendsWithItsBodyAndIsReplacedByANewOpen) {
    engine_.SetRepeatTime(50);
    char body[] = "keep=1";
    ASSERT_EQ(engine_.Open(Url("/echo"), body, 6, 1, 0, 6), 0);
    ASSERT_TRUE(sim_.WaitRequests(3, 30000));
    ASSERT_EQ(engine_.Open(Url("/ok?len=3"), 2, 0), 0);
    // The number of repeats is not known, so a fixed count of outcomes would not do. The wait
    // looks for the wParam of the new request in the last outcome instead.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        auto o = engine_.Outcomes();
        return !o.empty() && o.back().wParam == 2;
    }));
    // Stops the repeating before the peer's list is read, so that no further request is added to
    // it.
    engine_.CloseAll();
    const auto reqs = sim_.Requests();
    size_t posts = 0;
    for (const auto& r : reqs) {
        if (r.path != "/echo") continue;
        ++posts;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "keep=1");  // every repeat, not only the first
    }
    EXPECT_GE(posts, 3u);
    // If the old request were still being repeated next to the new one, "/echo" could come up
    // last.
    EXPECT_EQ(reqs.back().path, "/ok");
}

TEST_F(AsyncHttp, KeepAliveAddsTheHeaderAndPreSendMayChangeFlags) {
    int seenFlags = -1;
    // Runs on the worker before the request is sent. seenFlags needs no lock because the test
    // reads it only after the outcome has been recorded, which happens later.
    engine_.preSend = [&](CHttpFile* f, int& flags) {
        seenFlags = flags;
        ASSERT_NE(f, nullptr);
        f->AddRequestHeaders("X-From-Override: yes\r\n");
    };
    ASSERT_EQ(engine_.Open(Url("/ok"), 1, 0, 1), 0);  // the body-less form uses flags 6
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    EXPECT_EQ(seenFlags, 6);
    char body[] = "abc";
    ASSERT_EQ(engine_.Open(Url("/echo"), body, 3, 2, 0, 1 | 2 | 4), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(2));
    EXPECT_EQ(seenFlags, 7);
    const auto reqs = sim_.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Header("x-from-override"), "yes");
    EXPECT_EQ(reqs[0].Header("connection"), "");
    // Bit 1 of the flags adds the header: the second request was opened with 1 | 2 | 4 = 7, while
    // the first went out with 6, where that bit is clear.
    EXPECT_EQ(reqs[1].Header("connection"), "Keep-Alive");
    EXPECT_EQ(reqs[1].path, "/echo");
    // The engine opens its requests without accept types: no Accept header goes out.
    for (const auto& r : reqs)
        for (const auto& h : r.headers) EXPECT_NE(h.first, "accept");
    // A third keep request reuses the object: same path and verb as it was made with.
    ASSERT_EQ(engine_.Open(Url("/other"), body, 3, 3, 0, 1 | 2 | 4), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(3));
    ASSERT_TRUE(sim_.WaitRequests(3, 30000));
    EXPECT_EQ(sim_.Requests()[2].path, "/echo");
}

TEST_F(AsyncHttp, BadUrlsAndMissingServerFail) {
    // Open returns 0 although the URL is bad: it only queues the request. The URL is examined on
    // the worker, and the error arrives through OnRequestFail.
    ASSERT_EQ(engine_.Open("no-scheme/path", 1, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    EXPECT_EQ(engine_.Outcomes()[0].result, MakeHttpResult(ASYNCHTTP_E_URL));
    engine_.SetServer("");
    ASSERT_EQ(engine_.Open(Url("/ok"), 2, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(2));
    // The same URL works in other tests, so the failure comes from the empty server name. The
    // engine connects to the server it was given, not to the host in the URL.
    EXPECT_EQ(engine_.Outcomes()[1].result, MakeHttpResult(ASYNCHTTP_E_PLATFORM, ERROR_INTERNET_NAME_NOT_RESOLVED));
}

TEST_F(AsyncHttp, CredentialsNeverReachTheLog) {
    LogCapture log;
    // Without an open capture the text would be empty, and the search at the end would pass
    // without having checked anything.
    ASSERT_TRUE(log.IsOpen());
    engine_.SetPassword("TopSecret-42");
    engine_.SetUser("operator-x");
    sim_.SetCredentials("operator-x", "TopSecret-42");
    ASSERT_EQ(engine_.Open(Url("/digest"), 1, 0), 0);
    // One request uses the password to answer a challenge, the other is cut off while it waits, so
    // the log covers both a finished and a cancelled request.
    ASSERT_EQ(engine_.Open(Url("/stall"), 2, 0), 0);
    ASSERT_TRUE(engine_.WaitOutcomes(1));
    ASSERT_TRUE(sim_.WaitStalled(1, 30000));
    engine_.CloseAll();
    EXPECT_FALSE(engine_.Outcomes()[0].failed);
    EXPECT_EQ(log.Text().find("TopSecret-42"), std::string::npos);
}

}  // namespace

// The internet calls and the session wrappers against the loopback HTTP peer.
#include <zyvcommon/InternetEx.h>

#include <httpsim/HttpSim.h>

#include <win/error.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

class Internet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.Start()); }
    void TearDown() override {
        sim_.Release();
        sim_.Stop();
    }
    // Opens a GET through the wrappers; the connection has the sim's credentials.
    std::unique_ptr<CHttpFileEx> Get(const char* path, int verb = 1, const char* version = "HTTP/1.1") {
        // The connection is kept in the fixture because the returned file works on it. The next
        // Get replaces it.
        conn_.reset(session_.GetHttpConnectionEx("127.0.0.1", sim_.Port(), "admin", "secret"));
        if (!conn_) return nullptr;
        return std::unique_ptr<CHttpFileEx>(conn_->OpenRequestEx(verb, path, nullptr, 1, nullptr, version, 0));
    }
    std::string ReadAll(CHttpFileEx& f) {
        std::string out;
        char buf[1000];
        for (;;) {
            // GetLength gives 0 both at the end of the data and on a failure; only the last error
            // tells them apart. It is cleared before each call so that an old value cannot be
            // taken for a new failure.
            SetLastError(0);
            const ULONGLONG n = f.GetLength();
            if (n == 0) {
                last_ = GetLastError();
                return out;
            }
            // Reads no more than the buffer holds. A body of 10000 bytes therefore takes at least
            // ten rounds.
            const UINT got = f.Read(buf, static_cast<UINT>(std::min<ULONGLONG>(n, sizeof buf)));
            out.append(buf, got);
        }
    }

    httpsim::HttpSim sim_;
    CInternetSessionEx session_{"test agent"};
    std::unique_ptr<CHttpConnectionEx> conn_;
    DWORD last_ = 0;
};

TEST(InternetUrl, CracksTheUrlsTheEngineIsGiven) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        INTERNET_PORT port;
        const char* object;  // path + query
        const char* user;
    } cases[] = {
        {"http://10.0.0.5/cgi-bin/snap.cgi?ch=1", true, "10.0.0.5", 80, "/cgi-bin/snap.cgi?ch=1", ""},
        {"http://cam:8080", true, "cam", 8080, "/", ""},
        {"https://user:pw@host/x#frag", true, "host", 443, "/x", "user"},
        {"http://[::1]:81/a", true, "::1", 81, "/a", ""},
        {"ftp://store/up/f.jpg", true, "store", 21, "/up/f.jpg", ""},
        {"/cgi-bin/only-a-path", false, "", 0, "", ""},
        {"gopher://host/", false, "", 0, "", ""},
        {"http://host:0/", false, "", 0, "", ""},
        {"http://host:65536/", false, "", 0, "", ""},
        {"http://host:8a/", false, "", 0, "", ""},
        {"http:///nohost", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        zyv::inet::UrlParts parts;
        DWORD error = 0;
        ASSERT_EQ(zyv::inet::CrackUrl(c.url, parts, &error), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(error == ERROR_INTERNET_INVALID_URL || error == ERROR_INTERNET_UNRECOGNIZED_SCHEME);
            continue;
        }
        // Missing pieces are filled in: port 443 for https, 21 for ftp, and "/" for an empty path.
        // The brackets of an IPv6 host and the fragment are dropped. Ports outside 1 to 65535 are
        // among the refused cases.
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path + parts.query, c.object);
        EXPECT_EQ(parts.user, c.user);
        DWORD service = 0;
        CString server, object;
        INTERNET_PORT port = 0;
        // The MFC-style parser must accept the same URLs and give the same path and query as
        // CrackUrl.
        EXPECT_TRUE(AfxParseURL(c.url, service, server, object, port));
        EXPECT_EQ(std::string(object.GetString()), c.object);
    }
}

TEST(InternetHead, ReadsStatusAndHeadersOfTheFinalAnswer) {
    zyv::inet::ResponseHead h;
    const char* lines[] = {"HTTP/1.1 100 Continue\r\n",
                           "\r\n",
                           "HTTP/1.1 401 Unauthorized\r\n",
                           "WWW-Authenticate: Digest realm=\"x\"\r\n",
                           "\r\n",
                           "HTTP/1.0 200 OK\r\n",
                           "Content-Type: multipart/x-mixed-replace; boundary=b\r\n",
                           "X-Two: 1\r\n",
                           "x-two: 2\r\n",
                           " folded\r\n",
                           "no colon line\r\n",
                           "\r\n"};
    bool ended = false;
    // Three heads pass through one object, and each new status line starts afresh. ended keeps the
    // result for the last line, the blank one that closes the final head.
    for (const char* l : lines) ended = h.Feed(l, std::strlen(l));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(h.Complete());
    EXPECT_EQ(h.StatusCode(), 200u);
    EXPECT_EQ(h.Version(), "HTTP/1.0");
    EXPECT_EQ(*h.Query(HTTP_QUERY_STATUS_CODE, 0), "200");
    EXPECT_EQ(*h.Query(HTTP_QUERY_CONTENT_TYPE, 0), "multipart/x-mixed-replace; boundary=b");
    EXPECT_FALSE(h.Query(HTTP_QUERY_WWW_AUTHENTICATE, 0).has_value());  // that was the replaced head
    EXPECT_EQ(*h.Query(HTTP_QUERY_CUSTOM, 0, "X-TWO"), "1");
    // Names are compared without regard to case, and the index picks among repeated headers. The
    // folded line joins the value before it with one space, and the line without a colon changes
    // nothing.
    EXPECT_EQ(*h.Query(HTTP_QUERY_CUSTOM, 1, "x-two"), "2 folded");
    EXPECT_FALSE(h.Query(HTTP_QUERY_CUSTOM, 2, "x-two").has_value());

    struct Case {
        const char* status;
        DWORD code;
    } statuses[] = {{"HTTP/1.1 404 Not Found", 404},
                    {"HTTP/1.1 204", 204},
                    {"HTTP/1.1 2000 Big", 0},
                    {"HTTP/1.1 abc", 0},
                    {"HTTP/1.1", 0},
                    {"HTTP/1.1 20", 0},
                    {"HTTP/1.1 001 Unauthorized", 0},
                    {"HTTP/1.1 099", 0},
                    {"HTTP/1.1 000 Zero", 0},
                    {"HTTP/1.1 100 Continue", 100},
                    {"HTTP/1.1 999 Top", 999}};
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.status);
        zyv::inet::ResponseHead s;
        s.Feed(c.status, std::strlen(c.status));
        // A status code must be three digits from 100 to 999. Values such as "2000", "20" and
        // "099" give 0, and the query then finds nothing. The line is accepted without a line end.
        EXPECT_EQ(s.StatusCode(), c.code);
        EXPECT_EQ(s.Query(HTTP_QUERY_STATUS_CODE, 0).has_value(), c.code != 0);
    }
}

TEST_F(Internet, ReadsWholeAnswersPlainAndChunkedAndEndsWithoutError) {
    struct Case {
        const char* path;
        size_t length;
    } cases[] = {{"/ok?len=10000", 10000},
                 {"/chunked?len=5000&piece=333", 5000},
                 {"/empty", 0},
                 {"/slow?len=300&pieces=3&gap=5", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto f = Get(c.path);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->SendRequest());
        DWORD status = 0;
        ASSERT_TRUE(f->QueryInfoStatusCode(status));
        EXPECT_EQ(status, 200u);
        const std::string body = ReadAll(*f);
        EXPECT_EQ(body.size(), c.length);
        EXPECT_EQ(last_, 0u);  // the end of the data, not a failure
        // Asking again after the end gives 0 once more and does not block.
        EXPECT_EQ(f->GetLength(), 0u);
    }
}

TEST_F(Internet, VerbTableVersionAndHeadersReachTheServer) {
    struct Case {
        int verb;
        const char* sent;
    } cases[] = {{0, "POST"}, {1, "GET"}, {3, "PUT"}, {5, "DELETE"}, {7, "GET"}, {-1, "GET"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        auto f = Get("/echo", c.verb, nullptr);
        ASSERT_TRUE(f);
        // Numbers outside the table, here 7 and -1, are sent as GET, but the file object reports
        // an empty verb for them.
        EXPECT_EQ(std::string(f->GetVerb().GetString()),
                  (c.verb >= 0 && c.verb < 7) ? CHttpConnectionEx::VerbName(c.verb) : "");
        CString headers = "X-Probe: 1";
        ASSERT_TRUE(f->SendRequest(headers));
        ASSERT_TRUE(sim_.WaitRequests(++n, 30000));
        const auto r = sim_.Requests().back();
        EXPECT_EQ(r.method, c.sent);
        EXPECT_EQ(r.version, "HTTP/1.0");  // null version
        EXPECT_EQ(r.Header("x-probe"), "1");
        EXPECT_EQ(r.Header("user-agent"), "test agent");
    }
}

TEST_F(Internet, AnswersBasicAndDigestChallengesAndReportsTheRefusal) {
    struct Case {
        const char* path;
        const char* password;
        DWORD status;
    } cases[] = {
        {"/basic", "secret", 200}, {"/digest", "secret", 200}, {"/basic", "wrong", 401}, {"/digest", "wrong", 401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.password);
        // Does not use Get, because that helper has the right password built in.
        conn_.reset(session_.GetHttpConnectionEx("127.0.0.1", sim_.Port(), "admin", c.password));
        std::unique_ptr<CHttpFileEx> f(conn_->OpenRequestEx(1, c.path, nullptr, 1, nullptr, "HTTP/1.1", 0));
        ASSERT_TRUE(f);
        // A refused login is not a failed send: with the wrong password SendRequest still
        // succeeds, and the 401 shows up as the status.
        ASSERT_TRUE(f->SendRequest());
        DWORD status = 0;
        ASSERT_TRUE(f->QueryInfoStatusCode(status));
        EXPECT_EQ(status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(ReadAll(*f), "welcome");
        }
    }
}

TEST_F(Internet, FailuresComeBackAsErrorsNotExceptions) {
    // A closed port: the send fails with a platform error.
    auto f = Get("/ok");
    ASSERT_TRUE(f);
    {
        // Starts a second peer and stops it again to get a port number on which nothing listens
        // any more.
        httpsim::HttpSim gone;
        ASSERT_TRUE(gone.Start());
        const WORD port = gone.Port();
        gone.Stop();
        conn_.reset(session_.GetHttpConnectionEx("127.0.0.1", port));
        f.reset(conn_->OpenRequestEx(1, "/ok"));
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->SendRequest());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
        // The 7 is a marker: a failed query must leave the caller's variable as it was.
        DWORD status = 7;
        EXPECT_FALSE(f->QueryInfoStatusCode(status));
        EXPECT_EQ(status, 7u);
    }
    // A peer that closes without answering.
    f = Get("/close");
    EXPECT_FALSE(f->SendRequest());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
    // The receive time-out on a peer that stops in the middle of a body.
    session_.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 200);
    f = Get("/stallbody?len=50");
    ASSERT_TRUE(f->SendRequest());
    char buf[100];
    // These 50 bytes are all the peer sends before it goes quiet. The next GetLength gives 0 like
    // at a normal end, but with the time-out as last error.
    EXPECT_EQ(f->Read(buf, 50), 50u);
    SetLastError(0);
    EXPECT_EQ(f->GetLength(), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(Internet, ClosingFromAnotherThreadAbortsABlockedCall) {
    auto f = Get("/stall");
    ASSERT_TRUE(f);
    // A manual-reset event stays set once the thread has finished, however often it is waited on.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Ctx {
        CHttpFileEx* file;
        HANDLE done;
        BOOL ok;
        DWORD error;
    } ctx{f.get(), done, TRUE, 0};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* c = static_cast<Ctx*>(p);
            c->ok = c->file->SendRequest();
            // The last error belongs to the thread that made the call, so it is read there at once
            // and handed back through ctx.
            c->error = GetLastError();
            SetEvent(c->done);
            return 0;
        },
        &ctx, 0, nullptr);
    // The request must have reached the peer first. Otherwise Close could come before the send and
    // would not test a blocked call.
    ASSERT_TRUE(sim_.WaitStalled(1, 30000));
    EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    f->Close();
    ASSERT_EQ(WaitForSingleObject(done, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(ctx.ok);
    EXPECT_EQ(ctx.error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    // A read on the closed file is an invalid-handle exception.
    char buf[4];
    try {
        f->Read(buf, 4);
        ADD_FAILURE() << "no exception";
    } catch (CInternetException* e) {
        EXPECT_EQ(e->m_dwError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // MFC exceptions are thrown as pointers, and the handler that ends them must release them
        // with Delete.
        e->Delete();
    }
    // The thread uses ctx and the event, which belong to this function, so it has to finish before
    // they go away.
    WaitForSingleObject(t, 30000);
    CloseHandle(t);
    CloseHandle(done);
}

TEST_F(Internet, BodySentInPiecesGoesOutAtTheEnd) {
    auto f = Get("/echo", 0);
    ASSERT_TRUE(f);
    // Writing before the send is opened is refused.
    EXPECT_THROW(
        try { f->Write("x", 1); } catch (CInternetException* e) {
            EXPECT_EQ(e->m_dwError, static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
            e->Delete();
            // Throws a plain int in place of the exception just deleted, which is the type
            // EXPECT_THROW waits for. If Write does not throw, the check fails.
            throw 1;
        },
        int);
    // The total length is announced up front: 6 bytes for "hello " and 4 for "body" make 10.
    ASSERT_TRUE(f->SendRequestEx(10));
    f->Write("hello ", 6);
    f->Write("body", 4);
    ASSERT_TRUE(f->EndRequest());
    EXPECT_EQ(ReadAll(*f), "hello body");
    ASSERT_TRUE(sim_.WaitRequests(1, 30000));
    EXPECT_EQ(sim_.Requests().back().body, "hello body");
}

}  // namespace

namespace {

TEST_F(Internet, CookiesTravelWithRequestsToTheirHostAndPath) {
    const std::string base = "http://127.0.0.1:" + std::to_string(sim_.Port());
    ASSERT_TRUE(InternetSetCookie((base + "/cams/stream.cgi?language=ie").c_str(), "VideoMode", "1; path=/"));
    // The new cookie names no path, so it gets the default from its URL, /cams. It replaces the
    // old path as well: had the first cookie stayed valid for "/", the request for /echo below
    // would carry it.
    ASSERT_TRUE(InternetSetCookie((base + "/cams/stream.cgi").c_str(), "VideoMode", "2"));  // replaces the value
    ASSERT_TRUE(InternetSetCookie((base + "/cams/stream.cgi").c_str(), "Lang", "ie"));
    struct Case {
        const char* path;
        const char* cookie;
    } cases[] = {{"/cams/stream.cgi?language=ie", "VideoMode=2; Lang=ie"}, {"/echo", ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto f = Get(c.path);
        ASSERT_TRUE(f);
        // The result is ignored because only the Cookie header that reached the peer matters here.
        f->SendRequest();
        ASSERT_TRUE(sim_.WaitRequests(++n, 5000));
        EXPECT_EQ(sim_.Requests().back().Header("cookie"), c.cookie);
    }
    SetLastError(0);
    // Refused for its scheme: cookies are an HTTP matter. The call after it has a good URL but an
    // empty cookie name, which gives a different error.
    EXPECT_FALSE(InternetSetCookie("ftp://127.0.0.1/x", "a", "b"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    EXPECT_FALSE(InternetSetCookie((base + "/").c_str(), "", "b"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

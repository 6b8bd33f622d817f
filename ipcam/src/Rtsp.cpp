/*
 * Plays an RTSP stream from a camera and hands its frames to a StreamSession. ConnectRtsp creates
 * a client, claims a table entry and negotiates DESCRIBE and SETUP; PlayRtsp then starts a loop
 * thread that reads the sockets. Received packets pass from there through Dispatch, which
 * assembles frames, to Deliver, which stamps them and calls the session handlers on that same
 * thread. The calls must run in the order Attach, Open, Play, Stop, Detach, and the entry's flags
 * enforce it. The connection has one reader at a time: the calling thread while requests await
 * replies, the loop thread while it plays.
 */
#include "Rtsp.h"

#include <win/thread.h>
#include <win/winsock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "CameraUrl.h"
#include "HttpMedia.h"
#include "RtspStream.h"
#include "RtspWire.h"
#include "Session.h"

const char kRtspClientName[] = "Vendrilac RTSP client 1.0";

namespace {

constexpr int kEntries = 132;
// How long a request waits for its reply. TEARDOWN waits too, so stopping a stream whose camera
// has gone silent can take this long.
constexpr DWORD kReplyTimeoutMs = 10000;
// How long Stop waits for the loop thread before leaving the cleanup to that thread.
constexpr DWORD kLoopWaitMs = 2000;
constexpr std::size_t kVideoBuffer = 0x30000;
// Stream times below this count as relative and are rebased onto the camera clock; times from here
// on are taken as absolute.
constexpr long kRebaseLimit = 900000000;

// The steady clock keeps deadlines and packet checks unaffected when the system time is changed.
std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The library-wide table of RTSP entries.
struct RtspEntry {
    CRtspStream* owner;
    int inUse, setUp;
    // Atomic because calling threads set them while the loop thread tests them between packets,
    // without g_entryLock.
    std::atomic<int> playing, drop;
    char appName[24];
    int packetGapLimit;
    // The packet total at the last arrival check; -1 means no check has run since Play.
    long long lastCount;
};
// Guards the claiming and release of entries and g_entryCount. It is not recursive, so nothing
// that runs under it may call Attach or Detach.
std::mutex g_entryLock;
RtspEntry g_entries[kEntries];
int g_entryCount = 0;
bool g_entriesReady = false;

// Leaves the entry free for Attach. lastCount becomes -1, which no packet total equals, so a first
// check cannot mistake a total of 0 for a stalled stream.
void ClearEntry(RtspEntry& e, int gapLimit) {
    e.owner = nullptr;
    e.inUse = e.setUp = 0;
    e.playing = 0;
    e.drop = 0;
    std::memset(e.appName, 0, sizeof e.appName);
    e.packetGapLimit = gapLimit;
    e.lastCount = -1;
}

// Call with g_entryLock held; the plain flag relies on it.
void ReadyEntries() {
    if (g_entriesReady) return;
    for (auto& e : g_entries) ClearEntry(e, 10);
    g_entriesReady = true;
}

}  // namespace

// One media section of the SDP with its receivers and assembly state. Over TCP the channel numbers
// are used and both sockets stay invalid; over UDP it is the other way round. Loop keeps raw
// pointers to these objects, so m_subs must not change while it runs.
struct CRtspStream::Subsession {
    rtsp::SdpMedia media;
    std::string controlUrl;
    // Chosen from the SDP medium, not the codec; Deliver uses it to pick the handler.
    int kind = 0;  // 1 video, 2 audio, 0 no sink
    int rtpChannel = -1, rtcpChannel = -1;
    SOCKET rtp = INVALID_SOCKET, rtcp = INVALID_SOCKET;
    int clientPort = 0;
    bool set = false;
    // Cleared when an RTCP BYE arrives; packets are still counted afterwards but no longer
    // assembled.
    bool sink = false;
    rtsp::Reorder reorder;
    rtsp::Mp4vAssembler mp4v;
    rtsp::JpegAssembler jpeg;
    // RTP packets seen, which CheckPacketArrival sums to tell whether the stream is alive.
    long long packets = 0;
    // Set once ts0 and wall0 hold the RTP timestamp and wall clock of the first delivered frame.
    bool timed = false;
    std::uint32_t ts0 = 0;
    long wall0 = 0;
};

// The RTSP connection. Bytes behind a reply stay in the buffer, so media that arrives together
// with the PLAY reply is still there when the loop starts.
struct CRtspStream::Io {
    SOCKET s = INVALID_SOCKET;
    std::string in;  // bytes read and not yet used
};

CRtspStream::CRtspStream() : m_io(std::make_unique<Io>()) {}

// After Detach the entry is free and the loop is over. CloseAll still matters for a stream that
// was never attached or was detached earlier, and does nothing the second time.
CRtspStream::~CRtspStream() {
    if (m_nEntry >= 0) Detach();
    CloseAll();
}

void CRtspStream::SetHandlers(RtspVideoHandler video, RtspAudioHandler audio) {
    m_video = video;
    m_audio = audio;
}
void CRtspStream::SetClosedHandler(RtspClosedHandler closed) { m_closed = closed; }

// Claims the first free entry. The number kept in m_nAttach is the count of entries in use
// beforehand, not the index: with entries 0 and 1 taken and 0 released, the next stream gets index
// 0 and number 1.
int CRtspStream::Attach(int key, StreamSession* session) {
    std::lock_guard<std::mutex> lock(g_entryLock);
    ReadyEntries();
    if (g_entryCount >= kEntries) return RTSP_E_NO_ENTRY;
    for (int i = 0; i < kEntries; ++i) {
        if (g_entries[i].inUse) continue;
        m_nEntry = i;
        m_nAttach = g_entryCount;
        m_nKey = key;
        m_pSession = session;
        ++g_entryCount;
        // Manual reset and signalled from the start: signalled means that no loop is running. Play
        // resets it and the loop thread sets it on its way out.
        m_loopDone = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        g_entries[i].owner = this;
        g_entries[i].inUse = 1;
        return 0;
    }
    return RTSP_E_NO_ENTRY;
}

// Releases the entry even when Stop returns an error, such as for a stream that was never opened;
// that error is still the return value.
int CRtspStream::Detach() {
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    const int rc = Stop();
    if (m_loopDone) {
        SetEvent(m_loopDone);
        CloseHandle(m_loopDone);
        m_loopDone = nullptr;
    }
    // Taken only after Stop, which can wait seconds for the loop and the camera and would
    // otherwise hold up other streams' Attach.
    std::lock_guard<std::mutex> lock(g_entryLock);
    ClearEntry(g_entries[m_nEntry], g_entries[m_nEntry].packetGapLimit);
    g_entries[m_nEntry].packetGapLimit = 10;
    if (g_entryCount > 0) --g_entryCount;
    m_nEntry = -1;
    return rc;
}

int CRtspStream::SetPacketGapLimit(int seconds) {
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    if (seconds < 3) return RTSP_E_ARGUMENT;
    g_entries[m_nEntry].packetGapLimit = seconds;
    return 0;
}

// The extra text must consist of whole lines ending in CRLF, since the last CRLF added here forms
// the blank line that ends the request. The Authorization line depends on method and URL, so it is
// built anew for each request.
std::string CRtspStream::RequestText(const std::string& method, const std::string& url, int cseq,
                                     const std::string& extra) {
    std::string text = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    text += rtsp::AuthorizationLine(m_challenge, m_user, m_password, method, url);
    text += "User-Agent: " + m_appName + " (" + kRtspClientName + ")\r\n";
    return text + extra + "\r\n";
}

// Waits for the reply with this CSeq; out must point to an rtsp::Reply. Matching by number means a
// late reply to a request that timed out earlier is not taken for this one. False on timeout, on a
// closed connection or on bytes that are no reply.
bool CRtspStream::ReadReply(int cseq, void* out, DWORD timeoutMs) {
    auto* reply = static_cast<rtsp::Reply*>(out);
    const std::int64_t deadline = NowUs() + static_cast<std::int64_t>(timeoutMs) * 1000;
    for (;;) {
        // Replies to other requests and interleaved data before it are dropped.
        while (!m_io->in.empty()) {
            if (m_io->in[0] == '$') {
                int ch = 0;
                const unsigned char* p = nullptr;
                std::size_t n = 0;
                const long used = rtsp::ParseInterleaved(reinterpret_cast<const unsigned char*>(m_io->in.data()),
                                                         m_io->in.size(), &ch, &p, &n);
                // The interleaved block is not complete yet, so more must be read before it can be
                // skipped.
                if (used <= 0) break;
                m_io->in.erase(0, static_cast<std::size_t>(used));
                continue;
            }
            rtsp::Reply r;
            const long used = rtsp::ParseReply(m_io->in.data(), m_io->in.size(), &r);
            if (used == 0) break;
            if (used < 0) return false;
            m_io->in.erase(0, static_cast<std::size_t>(used));
            if (r.cseq == cseq) {
                *reply = std::move(r);
                return true;
            }
        }
        const std::int64_t left = (deadline - NowUs()) / 1000;
        if (left <= 0) return false;
        WSAPOLLFD p{};
        p.fd = m_io->s;
        p.events = POLLRDNORM;
        // Waits in slices of at most 200 ms; the deadline is checked again after each one.
        if (WSAPoll(&p, 1, static_cast<INT>(std::min<std::int64_t>(left, 200))) < 0) return false;
        if (!(p.revents & (POLLRDNORM | POLLHUP | POLLERR))) continue;
        char buf[8192];
        const int n = recv(m_io->s, buf, sizeof buf, 0);
        if (n <= 0) return false;
        m_io->in.append(buf, static_cast<std::size_t>(n));
    }
}

// Sends a request; with await, reads its reply (answering one
// authentication challenge by sending the request again).
int CRtspStream::SendRequest(const std::string& method, const std::string& url, const std::string& extra, bool await,
                             void* out) {
    auto* reply = static_cast<rtsp::Reply*>(out);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int cseq;
        {
            // Held over numbering and sending, so a TogglePause from another thread can neither
            // mix its bytes into this request nor send its CSeq out of order. It is released
            // before the wait for the reply.
            std::lock_guard<std::mutex> lock(m_sendLock);
            cseq = m_nCSeq++;
            const std::string text = RequestText(method, url, cseq, extra);
            if (send(m_io->s, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<int>(text.size())) return -1;
        }
        if (!await) return 0;
        if (!ReadReply(cseq, reply, kReplyTimeoutMs)) return -1;
        // Only the first 401 is answered, and only when there is a user name. The challenge is
        // kept, so later requests carry credentials at the first try; a second 401 goes back to
        // the caller as the status.
        if (reply->status == 401 && attempt == 0 && !reply->authenticate.empty() && !m_user.empty()) {
            m_challenge = reply->authenticate;
            continue;
        }
        return reply->status;
    }
    return reply->status;
}

// Takes the stream from URL to ready for Play, in the calling thread. A subsession that cannot be
// received or set up is skipped, and Open fails only when none is left at that stage. From the
// connection on, a failure closes everything again and leaves setUp at 0.
int CRtspStream::Open(const char* url, int useTcp) {
    if (!url || !*url) return RTSP_E_ARGUMENT;
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    RtspEntry& e = g_entries[m_nEntry];
    if (e.setUp) return RTSP_E_SET_UP;
    std::snprintf(e.appName, sizeof e.appName, "RTSP_TFT_%03d", m_nAttach);
    m_appName = e.appName;
    rtsp::SplitCredentials(url, &m_baseUrl, &m_user, &m_password);
    // The connection to the camera.
    CCameraUrl address;
    if (address.ParseUrl(m_baseUrl.c_str(), 0) != 0 || address.m_nAddressCount < 1 || address.m_nPort <= 0)
        return RTSP_E_CLIENT;
    m_io->s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(address.m_nPort));
    inet_pton(AF_INET, address.m_szAddress[0], &sa.sin_addr);
    if (m_io->s == INVALID_SOCKET || connect(m_io->s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        CloseAll();
        return RTSP_E_DESCRIBE;
    }
    rtsp::Reply reply;
    if (SendRequest("DESCRIBE", m_baseUrl, "Accept: application/sdp\r\n", true, &reply) != 200 || reply.body.empty()) {
        CloseAll();
        return RTSP_E_DESCRIBE;
    }
    // Must happen before the control URLs are resolved, as they are relative to this base.
    if (!reply.contentBase.empty()) m_baseUrl = reply.contentBase;
    rtsp::Sdp sdp;
    if (!rtsp::ParseSdp(reply.body, &sdp)) {
        CloseAll();
        return RTSP_E_SESSION;
    }
    const std::string sessionUrl = rtsp::ResolveControl(m_baseUrl, sdp.control);
    for (const auto& m : sdp.media) {
        auto sub = std::make_unique<Subsession>();
        sub->media = m;
        sub->controlUrl = rtsp::ResolveControl(m_baseUrl, m.control);
        m_subs.push_back(std::move(sub));
    }
    if (m_subs.empty()) {
        CloseAll();
        return RTSP_E_NO_SUBSESSIONS;
    }
    // Initiate: a subsession whose codec this client reads gets its receivers.
    int initiated = 0;
    int channel = 0;
    for (auto& sub : m_subs) {
        const std::string& c = sub->media.codec;
        if (strcasecmp(c.c_str(), "MP4V-ES") != 0 && strcasecmp(c.c_str(), "JPEG") != 0 &&
            strcasecmp(c.c_str(), "PCMU") != 0)
            continue;
        if (useTcp == 1) {
            // Channels are numbered over the usable subsessions only: the first gets 0 and 1, the
            // second 2 and 3.
            sub->rtpChannel = channel++;
            sub->rtcpChannel = channel++;
        } else {
            // An even port for RTP and the next for RTCP, on loopback or any address.
            for (int tries = 0; tries < 20 && sub->rtcp == INVALID_SOCKET; ++tries) {
                // Port 0 in the zeroed address lets the system choose. If it gives 50001, the odd
                // port is dropped and another try made; 50000 is kept if 50001 can be bound too.
                // An even port is at most 65534, so port + 1 cannot overflow.
                SOCKET a = socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in local{};
                local.sin_family = AF_INET;
                int len = sizeof local;
                if (bind(a, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                    getsockname(a, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
                    closesocket(a);
                    continue;
                }
                int port = ntohs(local.sin_port);
                if (port & 1) {
                    closesocket(a);
                    continue;
                }
                SOCKET b = socket(AF_INET, SOCK_DGRAM, 0);
                local.sin_port = htons(static_cast<u_short>(port + 1));
                if (bind(b, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                    closesocket(a);
                    closesocket(b);
                    continue;
                }
                sub->rtp = a;
                sub->rtcp = b;
                sub->clientPort = port;
            }
            // No pair in 20 tries: clientPort stays 0 and the SETUP round passes over this
            // subsession.
            if (sub->rtcp == INVALID_SOCKET) continue;
        }
        ++initiated;
    }
    if (initiated == 0) {
        CloseAll();
        return RTSP_E_INITIATE;
    }
    int setUp = 0;
    for (auto& sub : m_subs) {
        if (sub->rtpChannel < 0 && sub->clientPort == 0) continue;
        std::string transport = useTcp == 1
                                    ? "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(sub->rtpChannel) +
                                          "-" + std::to_string(sub->rtcpChannel) + "\r\n"
                                    : "Transport: RTP/AVP;unicast;client_port=" + std::to_string(sub->clientPort) +
                                          "-" + std::to_string(sub->clientPort + 1) + "\r\n";
        // Later SETUPs name the session the first one opened, so that one PLAY and one TEARDOWN
        // cover all of them.
        if (!m_sessionId.empty()) transport = "Session: " + m_sessionId + "\r\n" + transport;
        rtsp::Reply r;
        if (SendRequest("SETUP", sub->controlUrl, transport, true, &r) != 200) continue;
        if (m_sessionId.empty()) m_sessionId = r.session;
        // The server may choose other channels.
        const std::size_t at = r.transport.find("interleaved=");
        if (useTcp == 1 && at != std::string::npos) {
            // The 12 is the length of "interleaved=". From "interleaved=4-5" come channels 4 and
            // 5; a lone "interleaved=4" at the end gives 4 and 4 + 1.
            sub->rtpChannel = std::atoi(r.transport.c_str() + at + 12);
            const std::size_t dash = r.transport.find('-', at);
            sub->rtcpChannel =
                dash == std::string::npos ? sub->rtpChannel + 1 : std::atoi(r.transport.c_str() + dash + 1);
        }
        sub->set = true;
        ++setUp;
    }
    if (setUp == 0) {
        CloseAll();
        return RTSP_E_SETUP;
    }
    int sinks = 0;
    for (auto& sub : m_subs) {
        if (!sub->set) continue;
        if (sub->media.medium == "video") {
            sub->kind = 1;
            // MP4V-ES without a config in its SDP counts as other, and DeliverRtspVideo then gives
            // all its frames type 1.
            m_nCodecKind = strcasecmp(sub->media.codec.c_str(), "MP4V-ES") == 0 && !sub->media.config.empty()
                               ? RTSP_CODEC_MPEG4
                               : RTSP_CODEC_OTHER;
        } else if (sub->media.medium == "audio") {
            sub->kind = 2;
        } else {
            continue;  // no sink of its own
        }
        sub->sink = true;
        ++sinks;
    }
    if (sinks == 0) {
        // The SETUPs succeeded, so the camera holds a session that must be ended before the
        // connection closes.
        Teardown();
        CloseAll();
        return RTSP_E_SINK;
    }
    // From here on the session's own URL is used, for PLAY, X_PAUSE and TEARDOWN.
    m_baseUrl = sessionUrl;
    e.setUp = 1;
    return 0;
}

// Asks the camera to play and starts the loop thread. After a failure setUp is still 1, so Stop
// can end the session.
int CRtspStream::Play() {
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    RtspEntry& e = g_entries[m_nEntry];
    if (!e.setUp) return RTSP_E_NOT_SET_UP;
    if (e.playing) return RTSP_E_PLAYING;
    rtsp::Reply r;
    if (SendRequest("PLAY", m_baseUrl, "Session: " + m_sessionId + "\r\nRange: npt=0.000-\r\n", true, &r) != 200)
        return RTSP_E_PLAY;
    e.lastCount = -1;
    m_bClosedReported = false;
    m_nextCheckUs = 0;  // the first packet check runs at once
    // Must be set before the thread runs, because Loop and DrainConnection return at once when it
    // is 0.
    e.playing = 1;
    e.drop = 0;
    ResetEvent(m_loopDone);
    // Created suspended so that m_loopThread and m_loopThreadId are stored before a handler can
    // run; OnLoopThread depends on both.
    m_loopThread = CreateThread(nullptr, 0, &LoopThreadProc, this, CREATE_SUSPENDED, &m_loopThreadId);
    if (!m_loopThread) {
        e.playing = 0;
        SetEvent(m_loopDone);
        return RTSP_E_PLAY;
    }
    ResumeThread(m_loopThread);
    return 0;
}

int CRtspStream::TogglePause() {
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    RtspEntry& e = g_entries[m_nEntry];
    if (!e.setUp) return RTSP_E_NOT_SET_UP;
    if (!e.playing) return RTSP_E_NOT_PLAYING;
    // Without a session id there is nothing to name in the request, so frames are dropped on this
    // side instead.
    if (m_sessionId.empty()) {
        m_resultMessage = "No RTSP session is currently in progress\n";
        e.drop = 1;
        return 0;
    }
    // "X_PAUSE url RTSP/1.0", CSeq, Session, Authorization, User-Agent; no
    // reply is awaited (the loop reads and drops it).
    std::lock_guard<std::mutex> lock(m_sendLock);
    const int cseq = m_nCSeq++;
    const std::string text = "X_PAUSE " + m_baseUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                             "\r\nSession: " + m_sessionId + "\r\n" +
                             rtsp::AuthorizationLine(m_challenge, m_user, m_password, "X_PAUSE", m_baseUrl) +
                             "User-Agent: " + m_appName + " (" + kRtspClientName + ")\r\n\r\n";
    const bool sent = send(m_io->s, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<int>(text.size());
    // If the request did not go out, Deliver discards the frames here. Packets are still counted,
    // so the arrival check does not take this for a lost stream.
    e.drop = sent ? 0 : 1;
    return 0;
}

// True inside a handler called by this stream's loop. Such a caller must not use Stop, which would
// wait for its own thread.
bool CRtspStream::OnLoopThread() const { return m_loopThread && GetCurrentThreadId() == m_loopThreadId; }

// Only raises flags. The handler returns first, Loop then ends, and LoopThreadProc does the
// cleanup and deletes the object.
void CRtspStream::StopFromLoop() {
    m_selfStop = true;
    if (m_nEntry >= 0) {
        g_entries[m_nEntry].playing = 0;
        g_entries[m_nEntry].drop = 0;
    }
}

// Ends the loop first and only then talks to the camera, since TEARDOWN reads its reply from the
// connection the loop was reading. The stream remains attached and can be opened again.
int CRtspStream::Stop() {
    if (m_nEntry < 0) return RTSP_E_NOT_ATTACHED;
    RtspEntry& e = g_entries[m_nEntry];
    if (!e.setUp) return RTSP_E_NOT_SET_UP;
    e.playing = 0;
    e.drop = 0;
    // As long as one poll wait in Loop, which looks at playing again after each.
    Sleep(50);
    if (m_loopThread) {
        if (WaitForSingleObject(m_loopDone, kLoopWaitMs) != WAIT_OBJECT_0) {
            // It still runs (a handler that does not return): it finishes the
            // stop and deletes this object when it leaves its loop.
            std::fprintf(stderr, "vendrilac: the RTSP loop thread did not stop within %u ms; it ends on its own\n",
                         kLoopWaitMs);
            m_selfStop = true;
            // Tells DisconnectRtsp that the loop thread now owns the object and will delete it.
            m_handedOver = true;
            return 0;
        }
        // The event is set shortly before the thread function returns; this wait covers the rest,
        // so the thread is gone before its handle is closed.
        WaitForSingleObject(m_loopThread, INFINITE);
        CloseHandle(m_loopThread);
        m_loopThread = nullptr;
    }
    Teardown();
    CloseAll();
    const int gap = e.packetGapLimit;
    ClearEntry(e, 15);
    (void)gap;
    // ClearEntry also gave up the entry. It is taken back because the stream is still attached;
    // otherwise Attach could give the same entry to another stream.
    e.owner = this;
    e.inUse = 1;
    return 0;
}

// The outcome of the request is ignored, as the connection is closed afterwards anyway. Clearing
// the session id makes a repeated call, such as from the destructor, send nothing.
void CRtspStream::Teardown() {
    if (m_io->s == INVALID_SOCKET || m_sessionId.empty()) return;
    rtsp::Reply r;
    SendRequest("TEARDOWN", m_baseUrl, "Session: " + m_sessionId + "\r\n", true, &r);
    m_sessionId.clear();
}

// Can be repeated, but must not run during Loop, which holds copies of the sockets and pointers to
// the subsessions.
void CRtspStream::CloseAll() {
    for (auto& sub : m_subs) {
        if (sub->rtp != INVALID_SOCKET) closesocket(sub->rtp);
        if (sub->rtcp != INVALID_SOCKET) closesocket(sub->rtcp);
    }
    m_subs.clear();
    if (m_io->s != INVALID_SOCKET) closesocket(m_io->s);
    m_io->s = INVALID_SOCKET;
    m_io->in.clear();
}

DWORD WINAPI CRtspStream::LoopThreadProc(LPVOID param) {
    auto* self = static_cast<CRtspStream*>(param);
    self->Loop();
    if (self->m_selfStop) {
        // A handler stopped the stream from this thread: finish it here.
        self->Teardown();
        self->CloseAll();
        // Closing the handle does not end the thread. With m_loopThread null, the Stop reached
        // through the destructor does not wait for the thread it runs on.
        if (self->m_loopThread) CloseHandle(self->m_loopThread);
        self->m_loopThread = nullptr;
        SetEvent(self->m_loopDone);
        // The destructor still detaches and frees the entry if a handler stopped the stream; after
        // a timed-out Stop within Detach, the entry is already released.
        delete self;
        return 0;
    }
    SetEvent(self->m_loopDone);
    return 0;
}

// Receives until playing drops to 0 or a handler stops the stream. fds and owners run in parallel,
// with the RTSP connection at index 0 and the UDP sockets, if any, after it.
void CRtspStream::Loop() {
    RtspEntry& e = g_entries[m_nEntry];
    std::vector<WSAPOLLFD> fds;
    std::vector<std::pair<Subsession*, bool>> owners;  // the subsession and whether RTCP, for UDP sockets
    fds.push_back({m_io->s, POLLRDNORM, 0});
    owners.push_back({nullptr, false});
    for (auto& sub : m_subs) {
        if (sub->rtp != INVALID_SOCKET) {
            fds.push_back({sub->rtp, POLLRDNORM, 0});
            owners.push_back({sub.get(), false});
            fds.push_back({sub->rtcp, POLLRDNORM, 0});
            owners.push_back({sub.get(), true});
        }
    }
    // Large enough for the biggest UDP datagram, so none is cut short.
    std::vector<unsigned char> buf(65536);
    bool connectionOpen = true;
    DrainConnection();  // what came with the PLAY reply
    while (e.playing && !m_selfStop) {
        const std::int64_t now = NowUs();
        CheckPacketArrival(now);
        std::vector<std::vector<unsigned char>> due;
        for (auto& sub : m_subs) {
            due.clear();
            // Runs after each poll, thus about every 50 ms even when nothing arrives, so packets
            // the buffer releases by time need not wait for a new one.
            sub->reorder.Flush(now, &due);
            for (auto& p : due) Dispatch(*sub, false, p.data(), p.size());
        }
        // A handler called for the packets above may have stopped the stream.
        if (!e.playing) break;
        for (auto& f : fds) f.revents = 0;
        if (!connectionOpen) fds[0].events = 0;
        const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), 50);
        if (n <= 0) continue;
        for (std::size_t i = 0; i < fds.size() && e.playing; ++i) {
            if (!(fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR))) continue;
            const int got = recv(fds[i].fd, reinterpret_cast<char*>(buf.data()), static_cast<int>(buf.size()), 0);
            if (i == 0) {
                if (got <= 0) {
                    connectionOpen = false;  // the camera closed the connection: the packet check reports it
                    continue;
                }
                m_io->in.append(reinterpret_cast<char*>(buf.data()), static_cast<std::size_t>(got));
                DrainConnection();
            } else if (got > 0) {
                Subsession& sub = *owners[i].first;
                if (owners[i].second) {
                    Dispatch(sub, true, buf.data(), static_cast<std::size_t>(got));
                } else {
                    rtsp::RtpPacket p;
                    // Parsed here just for the sequence number that Push needs. The bytes are
                    // copied because buf is reused for the next datagram, and Dispatch parses them
                    // again.
                    if (!rtsp::ParseRtp(buf.data(), static_cast<std::size_t>(got), &p)) continue;
                    due.clear();
                    sub.reorder.Push(std::vector<unsigned char>(buf.begin(), buf.begin() + got), p.sequence, NowUs(),
                                     &due);
                    for (auto& d : due) Dispatch(sub, false, d.data(), d.size());
                }
            }
        }
    }
}

// Works through the buffered connection bytes. Interleaved packets go straight to Dispatch without
// the reorder buffer, as TCP keeps their order. The conditions are tested again after each block
// because a handler may have stopped the stream.
void CRtspStream::DrainConnection() {
    while (!m_io->in.empty() && !m_selfStop && m_nEntry >= 0 && g_entries[m_nEntry].playing) {
        const auto* data = reinterpret_cast<const unsigned char*>(m_io->in.data());
        int ch = 0;
        const unsigned char* payload = nullptr;
        std::size_t length = 0;
        // Above 0 is a whole block of that many bytes, 0 an incomplete one, and below 0 something
        // other than interleaved data.
        long used = rtsp::ParseInterleaved(data, m_io->in.size(), &ch, &payload, &length);
        if (used > 0) {
            for (auto& sub : m_subs) {
                if (ch == sub->rtpChannel) Dispatch(*sub, false, payload, length);
                else if (ch == sub->rtcpChannel) Dispatch(*sub, true, payload, length);
            }
        } else if (used < 0) {
            // A reply nobody waits for (X_PAUSE's): read and dropped.
            used = rtsp::ParseReply(m_io->in.data(), m_io->in.size(), nullptr);
            if (used < 0) used = 1;  // no reply either: skip a byte
        }
        if (used == 0) break;
        // Only after Dispatch, since the payload pointer points into this buffer.
        m_io->in.erase(0, static_cast<std::size_t>(used));
    }
}

// Both transports meet here. RTCP is searched for a BYE only; RTP goes to the assembler for its
// codec, and a frame moves on to Deliver when a packet completes it. PCMU needs no assembly: each
// packet is delivered alone, cut to kAudioChunk bytes.
void CRtspStream::Dispatch(Subsession& sub, bool rtcp, const unsigned char* data, std::size_t n) {
    if (rtcp) {
        if (rtsp::RtcpHasBye(data, n)) sub.sink = false;  // after playing: this sink is closed
        return;
    }
    rtsp::RtpPacket p;
    if (!rtsp::ParseRtp(data, n, &p)) return;
    // Counted before the sink is checked, so a stream whose sink has closed still shows as alive
    // while packets come.
    ++sub.packets;
    if (!sub.sink) return;
    std::string frame;
    const std::string& codec = sub.media.codec;
    if (strcasecmp(codec.c_str(), "MP4V-ES") == 0) {
        if (sub.mp4v.Add(p, &frame)) Deliver(sub, frame, p.timestamp);
    } else if (strcasecmp(codec.c_str(), "JPEG") == 0) {
        if (sub.jpeg.Add(p, &frame)) Deliver(sub, frame, p.timestamp);
    } else if (strcasecmp(codec.c_str(), "PCMU") == 0) {
        frame.assign(reinterpret_cast<const char*>(p.payload), std::min<std::size_t>(p.length, kAudioChunk));
        Deliver(sub, frame, p.timestamp);
    }
}

void CRtspStream::Deliver(Subsession& sub, const std::string& frame, unsigned timestamp) {
    if (m_selfStop || m_nEntry < 0) return;
    const RtspEntry& e = g_entries[m_nEntry];
    if (!e.playing || e.drop) return;
    // The length test keeps a real frame of 12 bytes or more that happens to start with this text.
    if (frame.size() < 12 && frame.compare(0, 7, "X-PAUSE") == 0) return;  // the camera's pause marker
    // Presentation time: the wall clock at the stream's first packet plus the
    // RTP time since.
    if (!sub.timed) {
        sub.timed = true;
        sub.ts0 = timestamp;
        sub.wall0 = NowSeconds();
    }
    const int clock = sub.media.clockRate > 0 ? sub.media.clockRate : 90000;
    // The unsigned subtraction survives a timestamp wrap: with ts0 4294967000 and timestamp 179704
    // the difference is 180000, which at 90000 ticks per second gives wall0 + 2. Fractions of a
    // second are cut off.
    const long seconds =
        sub.wall0 + static_cast<long>(static_cast<std::uint32_t>(timestamp - sub.ts0) / static_cast<unsigned>(clock));
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    if (sub.kind == 1 && m_video)
        m_video(m_nKey, m_pSession, bytes, static_cast<int>(frame.size()), seconds, m_nCodecKind);
    else if (sub.kind == 2 && m_audio) m_audio(m_nKey, m_pSession, bytes, static_cast<int>(frame.size()), seconds);
}

// Reports the stream as closed when no RTP packet arrived between two checks. With a limit of 10,
// checks at 0, 10 and 20 s that see 0, 300 and 300 packets report at 20 s. A last packet just
// after a check is noticed only at the second check following, so detection takes between one and
// two limits.
void CRtspStream::CheckPacketArrival(std::int64_t nowUs) {
    if (m_selfStop || m_nEntry < 0) return;
    RtspEntry& e = g_entries[m_nEntry];
    if (e.packetGapLimit == 0 || m_bClosedReported || nowUs < m_nextCheckUs) return;
    long long sum = 0;
    for (auto& sub : m_subs) sum += sub->packets;
    if (sum == e.lastCount) {
        // Set before the handler runs, and cleared only by the next Play.
        m_bClosedReported = true;  // once; no further checks
        if (m_closed) m_closed(m_nKey, m_pSession);
        return;
    }
    e.lastCount = sum;
    m_nextCheckUs = nowUs + static_cast<std::int64_t>(e.packetGapLimit) * 1000000;
}

// Runs on the loop thread. Stamps the frame, copies it into the session's buffer and passes it on;
// a frame larger than that buffer is dropped whole, which keeps the copy within bounds.
void DeliverRtspVideo(int key, StreamSession* s, const unsigned char* frame, int size, long t, int codecKind) {
    if (!s || !frame || size <= 0 || !s->streaming || !s->connected || !s->frameBuffer || size > kFrameBufferSize)
        return;
    if (t < kRebaseLimit) {
        if (s->firstRtpTime == 0) s->firstRtpTime = t;
        // With cameraClock 1000, playOffset 0 and a first time of 40, a frame at 45 gets 1005.
        // firstRtpTime is shared with the audio, so whichever comes first sets the origin for
        // both.
        s->frameTime = s->cameraClock + s->playOffset + (t - s->firstRtpTime);
    } else {
        s->frameTime = t;
    }
    s->lastReceiveTime = NowSeconds();
    int type;
    if (codecKind == RTSP_CODEC_MPEG4)
        type = size >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 1 && frame[3] == 0xB6 ? 2 : 1;
    else if (codecKind == RTSP_CODEC_OTHER) type = 1;
    else return;
    std::memcpy(s->frameBuffer, frame, static_cast<std::size_t>(size));
    DeliverVideo(*s, size, type);
}

void DeliverRtspAudio(int key, StreamSession* s, const unsigned char* frame, int size, long t) {
    if (!s || !frame || size <= 0 || !s->streaming || !s->connected) return;
    // Audio sets the session's time only while that is relative. Once video has stored an absolute
    // time, audio leaves it alone.
    if (t < kRebaseLimit && s->frameTime <= kRebaseLimit) {
        if (s->firstRtpTime == 0) s->firstRtpTime = t;
        s->frameTime = s->cameraClock + s->playOffset + (t - s->firstRtpTime);
    }
    AssembleAudioBlocks(*s, frame, size);
}

// Called on the loop thread from the arrival check; a session already stopped or disconnected gets
// no report.
void ReportRtspClosed(int, StreamSession* s) {
    if (!s || !s->streaming || !s->connected) return;
    ReportSessionClosed(*s);
}

// Replaces any earlier client of the session, whose destructor stops and detaches it. If a later
// step fails, the new client stays in s.rtsp until DisconnectRtsp or the next connect removes it.
int ConnectRtsp(StreamSession& s) {
    delete s.rtsp;
    s.rtsp = new (std::nothrow) CRtspStream();
    if (!s.rtsp) return VENDRILAC_E_MEM_RTSP;
    s.rtsp->SetHandlers(&DeliverRtspVideo, &DeliverRtspAudio);
    s.rtsp->SetClosedHandler(&ReportRtspClosed);
    int rc = s.rtsp->Attach(s.key, &s);
    if (rc != 0) return rc;
    const CCameraUrl& url = *s.url;
    int port;
    const char* path;
    if (s.streamSelection == VENDRILAC_STREAM_MPEG4) {
        // The default is written back, so the session afterwards holds the port really used.
        if (s.rtspPort == 0) s.rtspPort = 554;
        port = s.rtspPort;
        path = "mpeg4";
    } else {
        if (s.rtspDualPort == 0) s.rtspDualPort = 8554;
        port = s.rtspDualPort;
        path = "mjpeg";
    }
    char rtspUrl[256];
    // Open splits the credentials off again. Text beyond 255 characters is cut.
    std::snprintf(rtspUrl, sizeof rtspUrl, "rtsp://%s:%s@%s:%d/%s", url.m_szUser, url.m_szPassword, url.m_szAddress[0],
                  port, path);
    s.connectStart = NowSeconds();
    rc = s.rtsp->Open(rtspUrl, s.useTcp);
    std::memset(rtspUrl, 0, sizeof rtspUrl);  // it held the password
    if (rc != 0) return rc;
    // A dataTimeout below 3 is refused, which leaves the limit of 10 seconds a newly attached
    // entry has.
    s.rtsp->SetPacketGapLimit(s.dataTimeout);
    return 0;
}

int PlayRtsp(StreamSession& s) { return s.rtsp ? s.rtsp->Play() : RTSP_E_NOT_ATTACHED; }

int ToggleRtspPause(StreamSession& s) { return s.rtsp ? s.rtsp->TogglePause() : RTSP_E_NOT_ATTACHED; }

// Must not wait when called from a handler, hence the two ways out. The pointer is cleared first,
// so later calls on the session find no client.
void DisconnectRtsp(StreamSession& s) {
    CRtspStream* r = s.rtsp;
    s.rtsp = nullptr;
    if (!r) return;
    if (r->OnLoopThread()) {
        // Called from a handler on the client's own loop thread: the thread
        // finishes the stop and deletes the client when it leaves its loop.
        std::lock_guard<std::mutex> lock(g_entryLock);
        r->StopFromLoop();
        return;
    }
    r->Detach();
    // After a timed-out Stop the loop thread still uses the object and deletes it itself.
    if (!r->HandedOver()) delete r;
}

/*
 * Turns the answers of HTTP requests into frames on a session's channel queues. An engine receives
 * a body or one part of a server-push stream, strips the part's head and hands the payload to its
 * CZyvHttpSession, which stamps a per-channel record and posts it. The HTTP session creates
 * engines on demand, one for each kind and channel, and keeps server and login settings for later
 * ones. Its lock guards the engine table and those settings; engines are closed outside it,
 * because their threads may still be posting.
 */
#include "zyvdpm/ZyvHttp.h"

#include <zyvcommon/Console.h>

#include <cstring>

#include "dpm_p.h"

// The payload of one part of a server-push stream: after the part's head
// (up to the blank line), Content-Length bytes when the head gives them,
// otherwise up to the boundary's leading "\r\n--". The bytes before the
// first boundary ("--") carry no head and give nothing.
bool ZyvPushPartPayload(const BYTE* p, int n, const BYTE** out, int* outLen) {
    static const char kBlank[] = "\r\n\r\n";
    const BYTE* end = p + n;
    const BYTE* body = nullptr;
    // The bound keeps the four-byte comparison inside the data; fewer than four bytes give no
    // body.
    for (const BYTE* q = p; q + 4 <= end; ++q)
        if (std::memcmp(q, kBlank, 4) == 0) {
            body = q + 4;
            break;
        }
    if (!body) return false;
    int len = static_cast<int>(end - body);
    // Content-Length in the head, case-insensitively.
    const std::string head(reinterpret_cast<const char*>(p), static_cast<size_t>(body - p));
    // The lower-case copy has the same length as the head, so a position found in it also fits the
    // original.
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("content-length:");
    if (at != std::string::npos) {
        // 15 is the length of "content-length:". strtol skips the blanks after it and stops at the
        // line end.
        const long v = strtol(head.c_str() + at + 15, nullptr, 10);
        // A length beyond the bytes at hand is ignored: 5000 announced with 4000 present leaves
        // 4000.
        if (v > 0 && v <= len) len = static_cast<int>(v);
    } else if (len >= 4 && std::memcmp(end - 4, "\r\n--", 4) == 0) {
        len -= 4;
    } else if (len >= 2 && std::memcmp(end - 2, "--", 2) == 0) {
        len -= 2;
    }
    if (len <= 0) return false;
    *out = body;
    *outLen = len;
    return true;
}

// ---- CZyvHttp ----

CZyvHttp::CZyvHttp(CZyvHttpSession* session, int kind, int channel)
    : m_pHttpSession(session), m_nKind(kind), m_nChannel(channel) {}

CZyvHttp::~CZyvHttp() { CloseAll(); }

void CZyvHttp::OnRequestComplete(CBuffer* data) {
    // Answers to control requests are not frames and end here.
    if (!data || data->GetSize() <= 0 || (m_nKind != KIND_VIDEO && m_nKind != KIND_AUDIO)) return;
    const BYTE* bytes = static_cast<const BYTE*>(data->GetBuffer());
    // Stays the whole body when it opens with FF D8, the start of a JPEG image; otherwise the part
    // parser replaces it.
    const BYTE* payload = bytes;
    int len = data->GetSize();
    // A part of a multipart answer starts with its head; a whole body does not.
    if (!(len >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) && !ZyvPushPartPayload(bytes, len, &payload, &len)) return;
    // Counts only frames the queue accepted, not those it dropped.
    if (m_pHttpSession->PostFrame(m_nChannel, m_nKind == KIND_VIDEO, payload, len)) ++m_nFrames;
}

void CZyvHttp::OnRequestFail(LONGLONG result) {
    CConsole::Trace("CZyvHttp::OnRequestFail( [ Kind : %d, Channel : %d, Result : 0x%08X ] )\n", m_nKind, m_nChannel,
                    HttpResultCode(result));
    CZyvSession* s = m_pHttpSession->GetSession();
    // Only a control request that fails during connecting reports a failed connection. The session
    // is checked before its flag is read.
    if (m_nKind == KIND_CONTROL && CZyvSession::IsValidSession(s) && s->GetConnectionFlag() == ZYV_CONN_CONNECTING)
        s->GetDP()->FireOnConnect(s, ZYV_ERR_FAIL);
}

// ---- CZyvHttpSession ----

CZyvHttpSession::CZyvHttpSession(CZyvSession* session) : m_pSession(session) {
    for (int ch = 0; ch < 64; ++ch) {
        // Channels count from 1 and the arrays from 0, so index 0 carries channel 1.
        m_video[ch].wChannel = static_cast<uint16_t>(ch + 1);
        m_audio[ch].wChannel = static_cast<uint16_t>(ch + 1);
    }
}

CZyvHttpSession::~CZyvHttpSession() { Deinit(); }

BOOL CZyvHttpSession::Init() { return TRUE; }

void CZyvHttpSession::Deinit() {
    // Room for three kinds on 64 channels, the full engine table.
    CZyvHttp* all[3 * 64];
    int n = 0;
    {
        // Emptying the table under the lock first means that GetZyvHttp and the setters no longer
        // find these engines.
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& kind : m_engines)
            for (CZyvHttp*& e : kind)
                if (e) {
                    all[n++] = e;
                    e = nullptr;
                }
    }
    // Outside the lock: an engine's thread may be posting a frame through it.
    for (int i = 0; i < n; ++i) all[i]->CloseAll();
    // Deleting starts only after the last engine has been closed.
    for (int i = 0; i < n; ++i) delete all[i];
}

void CZyvHttpSession::SetUser(const CString& user) {
    std::lock_guard<std::mutex> g(m_lock);
    // Stored for engines created later, then passed to the existing ones; the other setters work
    // the same way.
    m_strUser = user;
    for (auto& kind : m_engines)
        for (CZyvHttp* e : kind)
            if (e) e->SetUser(user);
}

void CZyvHttpSession::SetPassword(const CString& password) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strPassword = password;
    for (auto& kind : m_engines)
        for (CZyvHttp* e : kind)
            if (e) e->SetPassword(password);
}

void CZyvHttpSession::SetServer(const CString& server) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strServer = server;
    for (auto& kind : m_engines)
        for (CZyvHttp* e : kind)
            if (e) e->SetServer(server);
}

void CZyvHttpSession::SetPort(WORD port) {
    std::lock_guard<std::mutex> g(m_lock);
    m_wPort = port;
    for (auto& kind : m_engines)
        for (CZyvHttp* e : kind)
            if (e) e->SetPort(port);
}

void CZyvHttpSession::StartLiveVideo(int channel, int codec) {
    // PostFrame keeps a codec set here; a video record left at 0 becomes MJPEG with its first
    // frame.
    if (ZYV_ENC_DATA* r = GetEncVData(channel)) r->nCodecID = codec;
}

void CZyvHttpSession::StartLiveAudio(int channel, int codec) {
    if (ZYV_ENC_DATA* r = GetEncAData(channel)) r->nCodecID = codec;
}

CZyvHttp* CZyvHttpSession::CreateHttp(int kind, int channel) {
    if (kind < CZyvHttp::KIND_CONTROL || kind > CZyvHttp::KIND_AUDIO) return nullptr;
    return new CZyvHttp(this, kind, channel);
}

CZyvHttp* CZyvHttpSession::GetZyvHttp(int kind, int channel) {
    if (kind < 1 || kind > 3 || channel < 1 || channel > 64) return nullptr;
    // Held through creation and setup, so a setter running at the same time cannot leave the new
    // engine with an old value.
    std::lock_guard<std::mutex> g(m_lock);
    CZyvHttp*& e = m_engines[kind - 1][channel - 1];
    if (!e) {
        e = CreateHttp(kind, channel);
        if (e) {
            e->SetServer(m_strServer);
            e->SetPort(m_wPort);
            e->SetUser(m_strUser);
            e->SetPassword(m_strPassword);
        }
    }
    return e;
}

ZYV_ENC_DATA* CZyvHttpSession::GetEncVData(int channel) {
    return channel >= 1 && channel <= 64 ? &m_video[channel - 1] : nullptr;
}

ZYV_ENC_DATA* CZyvHttpSession::GetEncAData(int channel) {
    return channel >= 1 && channel <= 64 ? &m_audio[channel - 1] : nullptr;
}

int CZyvHttpSession::GetVideoMode(int channel) const {
    return channel >= 1 && channel <= 64 ? m_videoMode[channel - 1] : 0;
}

void CZyvHttpSession::SetVideoMode(int channel, int mode) {
    if (channel >= 1 && channel <= 64) m_videoMode[channel - 1] = mode;
}

// Reusing one record is possible because PostQueue copies both the record and the bytes before it
// returns.
BOOL CZyvHttpSession::PostFrame(int channel, BOOL video, const BYTE* data, int size) {
    ZYV_ENC_DATA* r = video ? GetEncVData(channel) : GetEncAData(channel);
    if (!r || !data || size <= 0 || !CZyvSession::IsValidSession(m_pSession)) return FALSE;
    CZyvNetQueue* q = m_pSession->GetZyvNetQueue(channel);
    if (!q) return FALSE;
    // One record per channel and kind, reused: only this stream's engine thread fills it.
    const CZyvTimeZone& zone = m_pSession->GetZyvTimeZone();
    const CZyvTime now = CZyvTime::CurrentTime(zone);
    // The time is this machine's clock when the frame arrives, not one taken from the stream.
    r->nTime = now.GetTime();
    r->wMilliSec = now.GetMilliSec();
    r->nTimeZone = static_cast<int16_t>(zone.GetTimeZone());
    r->bDST = zone.IsDST() ? 1 : 0;
    if (video) {
        r->bFrameType = 0;  // every picture of a picture stream stands alone
        r->bLive = 0;
        if (r->nCodecID == 0) r->nCodecID = ZYV_CODEC_MJPEG;
    }
    // The cast only fits the field's type; PostQueue reads through the pointer and does not write.
    // The pointer is valid for this call only.
    r->pEncData = const_cast<BYTE*>(data);
    r->nEncSize = size;
    return q->PostQueue(r);
}

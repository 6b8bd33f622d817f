// CIlbrenta: sessions, the connection check, camera control, presets, the
// sensor poll and the routing of every finished request.
#include <zyvdpm/ZyvDPModule.h>
#include "Ilbrenta.h"

#include "G726.h"
#include "IlbrentaParts.h"

#include <mfc/cstring.h>
#include <zyvcommon/Console.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using ilbrenta::FieldOf;

namespace {

// The common failure code. SetLiveVideo stores a start result separately only when it differs from
// this one.
constexpr ZYV_RESULT kFail = ZYV_ERR_FAIL;
constexpr int kPollTimer = 1000;
// The tag of the delivery request the video options ask (the connection check sends 0).
constexpr UINT kVideoInfoTag = 100;
// Read when a request engine or RTSP client is constructed, so a new value reaches those made
// afterwards and leaves existing ones as they are.
std::atomic<int> g_timeoutMs{5000};
// A listener for the decoded live audio (diagnostics and tests), besides the manager.
typedef void (*AudioTap)(void* context, int channel, const int16_t* pcm, int samples);
// Guards g_tap and g_tapContext as a pair, so a block is not handed to a new listener with the old
// context.
std::mutex g_tapLock;
AudioTap g_tap = nullptr;
void* g_tapContext = nullptr;

CString Url(const CString& path) { return CString(ILBRENTA_URL_PREFIX) + path; }

// Case-sensitive substring test. OnReply recognises a reply by the address of its request, so the
// texts it tests and the paths sent elsewhere must be changed together.
bool Contains(const CString& text, const char* what) { return std::strstr(text.GetString(), what) != nullptr; }

// A null codec, or one whose codec ID is 0, is left alone.
void CloseCodec(CZyvCodec* c) {
    if (c && c->GetCodecID()) c->Close();
}

void ApplyTimeouts(CZyvHttp* e) {
    const int ms = g_timeoutMs.load();
    e->SetConnectTimeout(ms);
    e->SetRequestTimeout(ms);
}

}  // namespace

// ---- reply routing ----

CIlbrentaReplyHandler::CIlbrentaReplyHandler(CIlbrentaSession* session) : m_pSession(session) {
    // OnPresetName adds entries made with new and does not delete them itself, so the list has to
    // own them.
    m_presets.SetAutoDelete(TRUE);
}

CIlbrentaReplyHandler::~CIlbrentaReplyHandler() { m_presets.RemoveAll(TRUE); }

// Routes a finished request by its address and, where one address serves several purposes, by the
// tag given when it was opened. The request engines call it for stream parts, answers and failures
// alike; a failure comes with a nonzero error and no body.
void CIlbrentaReplyHandler::OnReply(int channel, const CString& url, const BYTE* body, int size, DWORD error,
                                    DWORD status, UINT tag) {
    // An empty success says nothing and is dropped; an empty failure must go on, because the
    // waiting caller still needs its report.
    if (error == 0 && (!body || size <= 0)) return;
    CZyvSession* s = m_pSession->GetSession();
    if (!CZyvSession::IsValidSession(s)) return;
    CZyvDP* dp = s->GetDP();
    const char* text = reinterpret_cast<const char*>(body);
    if (Contains(url, "/Get?Func=VDelivery&Kind=1")) {
        // The connection check and the video options ask the same address, so the tag alone
        // decides whether FireOnConnect or FireOnGetVideoInfo answers.
        if (tag == kVideoInfoTag) OnVideoInfo(channel, text, size, error);
        else OnDelivery(text, size, error);
    }
    if (Contains(url, "/nphMotionJpeg?Resolution=640x480&Quality=Standard") ||
        Contains(url, "/nphMotionJpeg?Resolution=320x240&Quality=Standard"))
        OnVideoPart(channel, body, size);
    // Size 0 stands for a failed request here; OnAudioSetup then reports failure without reading
    // the body.
    if (Contains(url, "/Get?Func=AudioSetup&Kind=1")) OnAudioSetup(channel, text, error ? 0 : size);
    if (Contains(url, "/nphAudio?Mode=Mixed")) OnAudioPart(channel, body, size);
    // For camera movement the outcome of the request itself is the result; the text of the answer
    // is not read.
    if (Contains(url, "/nphControlCamera?Direction=") || Contains(url, "/Set?Func=Zoom&Kind=0&ZoomMode=") ||
        Contains(url, "/Set?Func=Focus&Kind=0&FocusMode="))
        dp->FireOnControlPTZ(s, channel, error ? kFail : ZYV_OK);
    if (Contains(url, "/Set?Func=Doutput&Kind=1&Data=")) {
        const char* ret = nullptr;
        int n = 0;
        // The relay answer must carry exactly the one character 0: "Return:0" is success, while
        // "Return:10" or a missing field is failure.
        const bool ok = error == 0 && FieldOf(text, size, "Return:", "\r\n", &ret, &n) && n == 1 && ret[0] == '0';
        dp->FireOnRelayOut(s, ok ? ZYV_OK : kFail);
    }
    if (Contains(url, "/Get?Func=Sensor&Kind=")) OnSensor(text, size, tag);
    if (Contains(url, "/Get?Func=PresetNamePos&Kind=")) OnPresetName(channel, text, size, error, tag);
    // Status 204 means done with no content. It arrives through the failure path with
    // ASYNCHTTP_E_STATUS, yet the camera has accepted the preset, so it counts as stored.
    const bool stored = error == 0 || (error == ASYNCHTTP_E_STATUS && status == 204);
    // Storing and clearing a preset use the same address; tag 11 from StorePreset and tag 12 from
    // ClearPreset keep their reports apart.
    if (Contains(url, "/Set?Func=PresetNamePos&Kind=") && tag == 11)
        dp->FireOnSetPTZPreset(s, channel, stored ? ZYV_OK : kFail);
    if (Contains(url, "/Set?Func=PresetNamePos&Kind=") && tag == 12)
        dp->FireOnRemovePTZPreset(s, channel, stored ? ZYV_OK : kFail);
}

// Finishes the connection check started by CheckConnection. It records the size and format that
// OpenLiveVideo later uses to choose a stream, and ends in one FireOnConnect on each path.
void CIlbrentaReplyHandler::OnDelivery(const char* body, int size, DWORD error) {
    CZyvSession* s = m_pSession->GetSession();
    CZyvDP* dp = s->GetDP();
    const char *res = nullptr, *fmt = nullptr;
    int resLen = 0, fmtLen = 0;
    if (error != 0 || !FieldOf(body, size, "MaxResolution:", "\r\n", &res, &resLen) ||
        !FieldOf(body, size, "Format:", "\r\n", &fmt, &fmtLen)) {
        dp->FireOnConnect(s, kFail);
        return;
    }
    const std::string resolution(res, static_cast<size_t>(resLen)), format(fmt, static_cast<size_t>(fmtLen));
    // A reply with MaxResolution:1280x960 and Format:MPEG-4 gives 15 and 13 and connects. Another
    // size counts as 16, and a format that is neither MPEG-4 nor H.264 counts as 8.
    m_pSession->m_nResolution = resolution == "1280x960" ? 15 : 16;
    m_pSession->m_nFormat = format == "MPEG-4" ? 13 : format == "H.264" ? 28 : 8;
    // The format comes from the camera's answer. The JPEG model that says it
    // delivers Motion-JPEG plays the server-push stream as it is; any other
    // camera is switched to MPEG-4 and connects at the next attempt.
    if (m_pSession->m_nFormat == 13 || (m_pSession->m_nFormat == 8 && m_pSession->m_bJpegModel)) {
        dp->FireOnConnect(s, ZYV_OK);
        return;
    }
    // OnReply has no branch for this address, so the answer to the switch raises no report; the
    // failed connect must be reported here.
    m_pSession->Send(CZyvHttp::KIND_CONTROL, 1, "/Set?Func=VDelivery&Kind=1&Format=MPEG-4", 0);
    dp->FireOnConnect(s, kFail);
}

// The delivery reply asked for the video options: the stream's format and
// the resolution option of the camera's largest size (the ids of the
// model's video description).
void CIlbrentaReplyHandler::OnVideoInfo(int channel, const char* body, int size, DWORD error) {
    CZyvSession* s = m_pSession->GetSession();
    CZyvDP* dp = s->GetDP();
    const char *res = nullptr, *fmt = nullptr;
    int resLen = 0, fmtLen = 0;
    if (error != 0 || !body || !FieldOf(body, size, "MaxResolution:", "\r\n", &res, &resLen) ||
        !FieldOf(body, size, "Format:", "\r\n", &fmt, &fmtLen)) {
        dp->FireOnGetVideoInfo(s, channel, 0, 0, 0, 0, kFail);
        return;
    }
    const std::string resolution(res, static_cast<size_t>(resLen)), format(fmt, static_cast<size_t>(fmtLen));
    const int largest = resolution == "1280x960" ? 15 : 16;
    const int codec = format == "MPEG-4" ? ZYV_CODEC_MPEG4 : format == "H.264" ? ZYV_CODEC_H264 : ZYV_CODEC_MJPEG;
    dp->FireOnGetVideoInfo(s, channel, codec, largest, -1, 0, ZYV_OK);
}

// Turns a polled level into events: the new value is compared with the bits kept in the record,
// and an event is raised only when it differs. Repeated polls with the same answer stay silent.
void CIlbrentaReplyHandler::OnSensor(const char* body, int size, UINT tag) {
    const char* at = nullptr;
    // The bound keeps the five compared bytes inside the body; a body shorter than the marker is
    // not read at all.
    for (int i = 0; i + 5 <= size; ++i)
        if (std::memcmp(body + i, "Data:", 5) == 0) {
            at = body + i + 5;
            break;
        }
    // One digit after the marker; anything else changes nothing.
    if (!at || at >= body + size || *at < '0' || *at > '9') return;
    const int value = *at - '0';
    CZyvSession* s = m_pSession->GetSession();
    // The sensor state lives in the video record of channel 1, whichever request brought the
    // answer.
    ZYV_ENC_DATA* r = m_pSession->GetEncVData(1);
    if (!r) return;
    CZyvDP* dp = s->GetDP();
    const CTimeEx now = CTimeEx::GetTickCount();
    const int t = static_cast<int>(now.GetTime().GetTime());
    const unsigned short ms = now.GetMilliSecond();
    // Tags 1 and 2 are the two inputs, where digit 0 means active; tag 3 further down works the
    // other way round, with a nonzero digit meaning on.
    if (tag == 1 || tag == 2) {
        const uint32_t bit = tag == 1 ? 1u : 2u;
        const bool active = value == 0;
        const bool was = (r->dwSensor & bit) != 0;
        if (active && !was) {
            r->dwSensor |= bit;
            dp->FireOnEvent(s, t, ms, 25, 0, static_cast<int>(tag));
        } else if (!active && was) {
            r->dwSensor &= ~bit;
            dp->FireOnEvent(s, t, ms, 26, 0, static_cast<int>(tag));
        }
        // Bit 2 of the flags sums up both inputs. With dwSensor at 3, input 1 going idle leaves 2,
        // so the flag stays set until input 2 is idle too.
        if (r->dwSensor & 3u) r->wEventFlag |= 2;
        else r->wEventFlag &= static_cast<uint16_t>(~2u);
    } else if (tag == 3) {
        const bool on = value != 0;
        const bool was = (r->wEventFlag & 1) != 0;
        if (on && !was) {
            r->wEventFlag |= 1;
            dp->FireOnEvent(s, t, ms, 19, 1, 0);
        } else if (!on && was) {
            r->wEventFlag &= static_cast<uint16_t>(~1u);
            dp->FireOnEvent(s, t, ms, 20, 1, 0);
        }
    }
}

// Collects the answers to the twenty requests of RequestPresetNames, the tag being the preset
// number. Tag 1 starts a new list and tag 20 delivers it, so the answers have to come in the order
// they were asked.
void CIlbrentaReplyHandler::OnPresetName(int channel, const char* body, int size, DWORD error, UINT tag) {
    if (tag < 1 || tag > 20) return;
    if (tag == 1) m_presets.RemoveAll(TRUE);
    const char* name = nullptr;
    int n = 0;
    // A preset whose request failed or whose answer has no such field is left out, so the list can
    // hold fewer than twenty entries and a reader must go by nNumber, not by position.
    if (error == 0 && FieldOf(body, size, "Data:", "\r\n\r\n", &name, &n)) {
        auto* p = new ZYV_PTZ_PRESET{};
        p->nNumber = static_cast<int>(tag);
        // The record was zeroed when made, and the copy is limited to one byte less than the
        // field, so the name stays terminated.
        std::memcpy(p->szName, name, zyv::Utf8CutLength(name, static_cast<size_t>(n), sizeof p->szName - 1));
        m_presets.AddTail(p);
    }
    if (tag == 20) {
        CZyvSession* s = m_pSession->GetSession();
        s->GetDP()->FireOnGetPTZPresetInfo(s, channel, error ? kFail : ZYV_OK, 0, &m_presets);
    }
}

// Takes one part of the Motion-JPEG stream, cuts the picture out of it and posts it for the
// channel. A part without a usable picture is skipped, and the stream goes on.
void CIlbrentaReplyHandler::OnVideoPart(int channel, const BYTE* body, int size) {
    CZyvSession* s = m_pSession->GetSession();
    if (s->IsInvalidVideoChannel(channel)) return;
    const BYTE* frame = nullptr;
    int length = 0;
    if (!ilbrenta::CutVideoPart(body, size, &frame, &length)) return;
    m_pSession->PostFrame(channel, TRUE, frame, length);
}

// Second step of starting audio over HTTP: RequestAudioSetup asks on the control engine, and the
// audio stream is opened on the audio engine once the answer says the input is enabled. Every
// outcome ends in one FireOnLiveAudio.
void CIlbrentaReplyHandler::OnAudioSetup(int channel, const char* body, int size) {
    CZyvSession* s = m_pSession->GetSession();
    bool ok = false;
    if (size > 0 && std::string(body, static_cast<size_t>(size)).find("InputEnable:1") != std::string::npos) {
        if (CZyvHttp* a = m_pSession->GetZyvHttp(CZyvHttp::KIND_AUDIO, channel))
            ok = a->Open(Url("/nphAudio?Mode=Mixed"), 0, 0, 6) == 0;
    }
    s->GetDP()->FireOnLiveAudio(s, channel, ok ? ZYV_OK : kFail);
}

void CIlbrentaReplyHandler::OnAudioPart(int channel, const BYTE* body, int size) {
    CZyvSession* s = m_pSession->GetSession();
    if (s->IsInvalidAudioChannel(channel)) return;
    const BYTE* frame = nullptr;
    int length = 0;
    if (!ilbrenta::CutAudioPart(body, size, &frame, &length)) return;
    // The codec ID must be in the record before the frame is posted: OnNetReceived uses it to tell
    // these parts from RTP audio and to pick the order of the two codes in a byte.
    if (ZYV_ENC_DATA* r = m_pSession->GetEncAData(channel)) r->nCodecID = ILBRENTA_AUDIO_CODEC;
    m_pSession->PostFrame(channel, FALSE, frame, length);
}

// ---- request engines ----

CIlbrentaControlHttp::CIlbrentaControlHttp(CIlbrentaSession* session, int channel)
    : CZyvHttp(session, KIND_CONTROL, channel), m_pIlSession(session) {
    ApplyTimeouts(this);
}

CIlbrentaControlHttp::~CIlbrentaControlHttp() { KillTimer(kPollTimer); }

// Runs the sensor poll that SetEvent starts. Once the session is invalid or no longer connected,
// the timer removes itself, so a lost camera is not polled further.
void CIlbrentaControlHttp::OnTimer(int id) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (!CZyvSession::IsValidSession(s) || s->GetConnectionFlag() != ZYV_CONN_CONNECTED) {
        KillTimer(id);
        return;
    }
    if (id != kPollTimer) return;
    // The tag, not the Kind in the address, tells OnSensor what was asked: Kind 1, 2 and 4 go out
    // with tags 1, 2 and 3.
    Open(Url("/Get?Func=Sensor&Kind=1"), 1, 0, 6);
    Open(Url("/Get?Func=Sensor&Kind=2"), 2, 0, 6);
    Open(Url("/Get?Func=Sensor&Kind=4"), 3, 0, 6);
}

void CIlbrentaControlHttp::OnRequestComplete(CBuffer* data) {
    if (!data) return;
    m_pIlSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), static_cast<const BYTE*>(data->GetBuffer()),
                                             data->GetSize(), 0, 0, GetWPARAM());
}

void CIlbrentaControlHttp::OnRequestFail(LONGLONG result) {
    DWORD code = HttpResultCode(result);
    // OnReply takes error 0 without a body for an empty success and drops it. A failure without a
    // code of its own therefore gets a general one, or its report would be lost.
    if (code == 0) code = ASYNCHTTP_E_FAIL;
    m_pIlSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), nullptr, 0, code, HttpResultDetail(result),
                                             GetWPARAM());
    CZyvHttp::OnRequestFail(result);
}

CIlbrentaVideoHttp::CIlbrentaVideoHttp(CIlbrentaSession* session, int channel)
    : CZyvHttp(session, KIND_VIDEO, channel), m_pIlSession(session) {
    ApplyTimeouts(this);
}

void CIlbrentaVideoHttp::OnRequestComplete(CBuffer* data) {
    if (!data || data->GetSize() <= 0) return;  // the stream is not opened again here
    m_pIlSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), static_cast<const BYTE*>(data->GetBuffer()),
                                             data->GetSize(), 0, 0, GetWPARAM());
}

// The push stream ended or could not be opened while the channel is wanted:
// the camera is gone, and the manager reconnects it as set.
void CIlbrentaVideoHttp::OnRequestFail(LONGLONG result) {
    CZyvHttp::OnRequestFail(result);
    CZyvSession* s = m_pIlSession->GetSession();
    if (!CZyvSession::IsValidSession(s) || s->GetConnectionFlag() != ZYV_CONN_CONNECTED) return;
    // The video mask shows whether the channel is still wanted. The end of a stream whose channel
    // has been switched off is not taken for a lost camera.
    if (s->GetVideo() & ZyvChannelBit(GetChannel())) s->GetDP()->FireOnDisconnect(s, kFail);
}

CIlbrentaAudioHttp::CIlbrentaAudioHttp(CIlbrentaSession* session, int channel)
    : CZyvHttp(session, KIND_AUDIO, channel), m_pIlSession(session) {
    ApplyTimeouts(this);
}

// Stream parts go to the reply handler. A completion without data means there is nothing to play,
// so the stream is opened again as long as the session is valid and the channel's audio is still
// wanted.
void CIlbrentaAudioHttp::OnRequestComplete(CBuffer* data) {
    if (data && data->GetSize() > 0) {
        m_pIlSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), static_cast<const BYTE*>(data->GetBuffer()),
                                                 data->GetSize(), 0, 0, GetWPARAM());
        return;
    }
    CZyvSession* s = m_pIlSession->GetSession();
    if (CZyvSession::IsValidSession(s) && (s->GetAudio() & ZyvChannelBit(GetChannel())))
        Open(Url("/nphAudio?Mode=Mixed"), 0, 0, 6);
}

// ---- RTSP ----

CIlbrentaRTSP::CIlbrentaRTSP(CIlbrentaSession* session, int channel) : m_pIlSession(session), m_nChannel(channel) {
    SetTimeoutMs(g_timeoutMs.load());
}

CIlbrentaRTSP::~CIlbrentaRTSP() { Disconnect(); }

void CIlbrentaRTSP::OnConnect(int error) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (error != 0 && CZyvSession::IsValidSession(s) && (s->GetVideo() & ZyvChannelBit(m_nChannel)))
        s->GetDP()->FireOnLiveVideo(s, m_nChannel, kFail);
}

// Reports a lost camera only while the session counts as connected, so a client that ends before
// or after that time raises nothing here.
void CIlbrentaRTSP::OnDisconnect(int) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (CZyvSession::IsValidSession(s) && s->GetConnectionFlag() == ZYV_CONN_CONNECTED)
        s->GetDP()->FireOnDisconnect(s, kFail);
}

// The start was reported when the channel was started; only a refused PLAY is news.
void CIlbrentaRTSP::OnVideoStart(int result) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (result && CZyvSession::IsValidSession(s) && (s->GetVideo() & ZyvChannelBit(m_nChannel)))
        s->GetDP()->FireOnLiveVideo(s, m_nChannel, kFail);
}

// Describes the received frame in the client's own record, stamps it with the current time in the
// session's time zone and posts it to the channel's queue. Without a queue the frame is dropped.
void CIlbrentaRTSP::OnRecvVideo(BYTE* data, int length, int codecId, int frameFlag, DWORD, int width, int height) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (!CZyvSession::IsValidSession(s)) return;
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    ZYV_ENC_DATA& r = m_video;
    r.wChannel = static_cast<uint16_t>(m_nChannel);
    r.nTime = now.GetTime();
    r.wMilliSec = now.GetMilliSec();
    r.nTimeZone = static_cast<int16_t>(now.GetZyvTimeZone().GetTimeZone());
    r.bDST = now.GetZyvTimeZone().IsDST() ? 1 : 0;
    r.bFrameType = static_cast<uint8_t>(frameFlag);
    r.nCodecID = codecId;
    r.pEncData = data;
    r.nEncSize = length;
    r.nWidth = width;
    r.nHeight = height;
    r.bLive = 0;
    if (CZyvNetQueue* q = s->GetZyvNetQueue(m_nChannel)) q->PostQueue(&r);
}

// Like the video path but with a record of its own, so sound and picture do not overwrite each
// other's fields. The frame goes to the same channel queue as the video.
void CIlbrentaRTSP::OnRecvAudio(BYTE* data, int length, int codecId, int param, int openValue) {
    CZyvSession* s = m_pIlSession->GetSession();
    if (!CZyvSession::IsValidSession(s)) return;
    const CZyvTime now = CZyvTime::CurrentTime(s->GetZyvTimeZone());
    ZYV_ENC_DATA& r = m_audio;
    r.wChannel = static_cast<uint16_t>(m_nChannel);
    r.nTime = now.GetTime();
    r.wMilliSec = now.GetMilliSec();
    r.nCodecID = codecId;
    r.nParam1 = param;
    r.nParam2 = openValue;
    r.pEncData = data;
    r.nEncSize = length;
    if (CZyvNetQueue* q = s->GetZyvNetQueue(m_nChannel)) q->PostQueue(&r);
}

// ---- the session ----

CIlbrentaSession::CIlbrentaSession(CZyvSession* session)
    : CZyvHttpSession(session), m_pReplyHandler(new CIlbrentaReplyHandler(this)) {
    // Without a session or a model description the camera counts as the ordinary model, and
    // OnDelivery then does not accept Motion-JPEG as it is.
    CZyvModelSpec* spec = session ? session->GetZyvModelSpec() : nullptr;
    m_bJpegModel = spec && spec->GetBasicSpec().GetModelID() == ILBRENTA_MODEL_JPEG_CAMERA;
}

CIlbrentaSession::~CIlbrentaSession() {
    // The RTSP clients hold a plain pointer to this session and use it in their callbacks, so they
    // go first, while the session is still whole.
    m_rtsp.clear();
    Deinit();  // the engines hand their replies to the handler until they stop
    delete m_pReplyHandler;
}

// Picks the engine class for a kind. SetEvent casts the control engine to CIlbrentaControlHttp and
// relies on this mapping; another kind gets no engine.
CZyvHttp* CIlbrentaSession::CreateHttp(int kind, int channel) {
    switch (kind) {
    case CZyvHttp::KIND_CONTROL: return new CIlbrentaControlHttp(this, channel);
    case CZyvHttp::KIND_VIDEO: return new CIlbrentaVideoHttp(this, channel);
    case CZyvHttp::KIND_AUDIO: return new CIlbrentaAudioHttp(this, channel);
    default: return nullptr;
    }
}

// True means that the request was opened, not that the camera answered; the answer comes later
// through OnReply. After false the callers that owe a report raise it themselves.
BOOL CIlbrentaSession::Send(int kind, int channel, const CString& path, UINT tag) {
    CZyvHttp* e = GetZyvHttp(kind, channel);
    return e && e->Open(Url(path), tag, 0, 6) == 0;
}

// Starts the check with tag 0; OnDelivery finishes it. If the request cannot be opened, no reply
// will come, so the failure is reported at once.
void CIlbrentaSession::CheckConnection(int channel) {
    if (!Send(CZyvHttp::KIND_CONTROL, channel, "/Get?Func=VDelivery&Kind=1", 0))
        GetSession()->GetDP()->FireOnConnect(GetSession(), ZYV_ERR_FAIL);
}

void CIlbrentaSession::GetVideoInfo(int channel) {
    if (!Send(CZyvHttp::KIND_CONTROL, channel, "/Get?Func=VDelivery&Kind=1", kVideoInfoTag))
        GetSession()->GetDP()->FireOnGetVideoInfo(GetSession(), channel, 0, 0, 0, 0, ZYV_ERR_FAIL);
}

// Translates a command number into the camera's address and sends it on the control engine. The
// answer is matched by that address in OnReply, which raises FireOnControlPTZ.
void CIlbrentaSession::ControlPTZ(int channel, int command, int speed, int number) {
    char path[128];
    switch (command) {
    case 1: std::snprintf(path, sizeof path, "/nphControlCamera?Direction=PanLeft"); break;
    case 2: std::snprintf(path, sizeof path, "/nphControlCamera?Direction=PanRight"); break;
    case 3: std::snprintf(path, sizeof path, "/nphControlCamera?Direction=TiltUp"); break;
    case 4: std::snprintf(path, sizeof path, "/nphControlCamera?Direction=TiltDown"); break;
    case 9: std::snprintf(path, sizeof path, "/nphControlCamera?Direction=HomePosition"); break;
    case 10: std::snprintf(path, sizeof path, "/Set?Func=Zoom&Kind=0&ZoomMode=4"); break;
    case 11: std::snprintf(path, sizeof path, "/Set?Func=Zoom&Kind=0&ZoomMode=6"); break;
    case 13: std::snprintf(path, sizeof path, "/Set?Func=Focus&Kind=0&FocusMode=4&Dist=1"); break;
    case 14: std::snprintf(path, sizeof path, "/Set?Func=Focus&Kind=0&FocusMode=6&Dist=1"); break;
    case 19:
        // The one command that uses number: 5 ends the address in Data=5.
        std::snprintf(path, sizeof path, "/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=%d", number);
        break;
    default:
        // Stop and the commands the camera lacks go to the bare address;
        // their answers are not routed and raise no report.
        path[0] = '\0';
        break;
    }
    (void)speed;
    // An empty path belongs to a command without a report, so a failed send stays silent there
    // too.
    if (!Send(CZyvHttp::KIND_CONTROL, channel, path, 0) && path[0])
        GetSession()->GetDP()->FireOnControlPTZ(GetSession(), channel, ZYV_ERR_FAIL);
}

// The camera has one output: the relay number is not used.
void CIlbrentaSession::RelayOut(int channel, int, int state, int) {
    char path[96];
    // A nonzero state of whatever size is sent as 1, since the output knows two settings.
    std::snprintf(path, sizeof path, "/Set?Func=Doutput&Kind=1&Data=%d", state ? 1 : 0);
    if (!Send(CZyvHttp::KIND_CONTROL, channel, path, 0))
        GetSession()->GetDP()->FireOnRelayOut(GetSession(), ZYV_ERR_FAIL);
}

// Asks for the twenty names in rising order with the number as tag. OnPresetName builds its list
// on exactly this order and on the last tag being 20, so the count has to change in both places.
void CIlbrentaSession::RequestPresetNames(int channel) {
    for (int n = 1; n <= 20; ++n) {
        char path[64];
        std::snprintf(path, sizeof path, "/Get?Func=PresetNamePos&Kind=%d", n);
        Send(CZyvHttp::KIND_CONTROL, channel, path, static_cast<UINT>(n));
    }
}

void CIlbrentaSession::StorePreset(int channel, int number, const char* name) {
    // Room for three characters for each of 64 bytes, plus the terminator.
    char encoded[3 * 64 + 1];
    ilbrenta::EncodeQueryValue(name, encoded, sizeof encoded);
    // Fits the longest case: 29 characters of fixed text, up to 11 for the number, 6 for the
    // second field name, 192 for the encoded name and the terminator make 239.
    char path[320];
    std::snprintf(path, sizeof path, "/Set?Func=PresetNamePos&Kind=%d&Data=%s", number, encoded);
    if (!Send(CZyvHttp::KIND_CONTROL, channel, path, 11))
        GetSession()->GetDP()->FireOnSetPTZPreset(GetSession(), channel, ZYV_ERR_FAIL);
}

// A preset is cleared by storing an empty name under its number; tag 12 makes the reply count as a
// removal.
void CIlbrentaSession::ClearPreset(int channel, int number) {
    char path[64];
    std::snprintf(path, sizeof path, "/Set?Func=PresetNamePos&Kind=%d&Data=", number);
    if (!Send(CZyvHttp::KIND_CONTROL, channel, path, 12))
        GetSession()->GetDP()->FireOnRemovePTZPreset(GetSession(), channel, ZYV_ERR_FAIL);
}

void CIlbrentaSession::RequestAudioSetup(int channel) {
    if (!Send(CZyvHttp::KIND_CONTROL, channel, "/Get?Func=AudioSetup&Kind=1", 0))
        GetSession()->GetDP()->FireOnLiveAudio(GetSession(), channel, ZYV_ERR_FAIL);
}

// The map owns the client from here on: setting another one destroys the previous client of that
// channel, and null removes the entry. A caller must not delete a client it has handed over.
void CIlbrentaSession::SetRTSP(int channel, CIlbrentaRTSP* client) {
    if (client) m_rtsp[channel].reset(client);
    else m_rtsp.erase(channel);
}

CIlbrentaRTSP* CIlbrentaSession::GetRTSP(int channel) {
    auto it = m_rtsp.find(channel);
    return it == m_rtsp.end() ? nullptr : it->second.get();
}

// Opens the stream and reports the result itself. SetLiveVideo calls OpenLiveVideo directly
// instead, because it sends its own reports after its loops.
void CIlbrentaSession::StartLiveVideo(int channel, int codec) {
    GetSession()->GetDP()->FireOnLiveVideo(GetSession(), channel, OpenLiveVideo(channel, codec));
}

// Opens the channel's stream in the format and size recorded by OnDelivery: format 8 over the HTTP
// video engine, 13 over RTSP. It returns the result without reporting it, so each caller has to.
ZYV_RESULT CIlbrentaSession::OpenLiveVideo(int channel, int codec) {
    CZyvHttp* video = GetZyvHttp(CZyvHttp::KIND_VIDEO, channel);
    ZYV_ENC_DATA* record = GetEncVData(channel);
    if (!video || !record) return ZYV_ERR_FAIL;
    video->CloseAll();
    record->nCodecID = codec;
    // Drops the channel's earlier RTSP client before a new stream starts, so the old and the new
    // one do not both feed the queue.
    SetRTSP(channel, nullptr);
    CZyvSession* s = GetSession();
    ZYV_RESULT result = ZYV_OK;
    if (m_nFormat == 8) {
        const char* path = m_nResolution == 16   ? "/nphMotionJpeg?Resolution=640x480&Quality=Standard"
                           : m_nResolution == 15 ? "/nphMotionJpeg?Resolution=320x240&Quality=Standard"
                                                 : nullptr;
        // The codec travels as the request's tag, but OnReply routes these parts by address alone.
        if (!path || video->Open(Url(path), static_cast<UINT>(codec), 0, 6) != 0) result = ZYV_ERR_FAIL;
    } else if (m_nFormat == 13) {
        const char* path = m_nResolution == 16   ? "nphMpeg4/g726-640x480/audio"
                           : m_nResolution == 15 ? "nphMpeg4/g726-1280x960/audio"
                                                 : nullptr;
        auto* client = new CIlbrentaRTSP(this, channel);
        client->EnableVideo(TRUE);
        if (CZyvModelSpec* spec = s->GetZyvModelSpec()) {
            CZyvModelBasicSpec& b = spec->GetBasicSpec();
            // Tunnelled RTP uses the HTTP port, device port 0, while the RTSP connection below is
            // made to device port 1. These settings must be in place before Connect.
            if (b.IsRtpTunnelingHTTP()) client->m_wHttpTunnelPort = s->GetDevicePort(0);
            else if (b.IsRtpTCP()) client->m_bRtpOverTcp = 1;
            else if (b.IsRtpUDP()) client->m_bRtpOverTcp = 0;
        }
        const CString addr = s->GetDeviceAddr(), user = s->GetDeviceUserID(), password = s->GetDeviceUserPW();
        if (path &&
            client->Connect(addr.GetString(), s->GetDevicePort(1), user.GetString(), password.GetString(), path)) {
            // The session takes the client over only after Connect has succeeded; until then it
            // belongs to this function, which deletes it on failure.
            SetRTSP(channel, client);
        } else {
            delete client;
            result = ZYV_ERR_FAIL;
        }
    } else {
        result = static_cast<ZYV_RESULT>(0x800004B0);
    }
    // The earlier RTSP client took its audio setting with it, so wanted audio is started again
    // here. This runs after the new client is stored, so that StartLiveAudio can find it.
    if (s->GetAudio() & ZyvChannelBit(channel)) StartLiveAudio(channel, 0);
    return result;
}

// Uses the sound of the RTSP stream if the channel has a client, and otherwise asks for the
// separate HTTP stream. The HTTP engine is closed first in both cases, so the two do not play
// together.
void CIlbrentaSession::StartLiveAudio(int channel, int) {
    if (CZyvHttp* a = GetZyvHttp(CZyvHttp::KIND_AUDIO, channel)) a->CloseAll();
    if (CIlbrentaRTSP* c = GetRTSP(channel)) {
        c->EnableAudio(TRUE);
        return;
    }
    RequestAudioSetup(channel);
}

// ---- the plug-in ----

CIlbrenta::CIlbrenta() {
    m_nDPType = 1;
    const struct {
        int id;
        const char* name;
        int codec;
    } models[] = {{ILBRENTA_MODEL_CAMERA, "Network Camera", ZYV_CODEC_MPEG4},
                  {ILBRENTA_MODEL_JPEG_CAMERA, "Network Camera (JPEG)", ZYV_CODEC_MJPEG}};
    for (const auto& m : models) {
        auto* spec = new CZyvModelSpec();
        CZyvModelBasicSpec& b = spec->GetBasicSpec();
        b.m_nModelID = m.id;
        b.m_strModelName = m.name;
        b.m_strVendorName = "Panasonic";
        b.m_nVendorID = 5;
        // Port 0 is the HTTP port set in Connect, port 1 the RTSP port used in OpenLiveVideo.
        b.m_nCountPort = 2;
        b.m_nRtp = 2;
        CZyvModelChannelSpec& c = spec->GetChannelSpec();
        c.m_nChannels = 1;
        c.m_nMaxRelay = 1;
        c.m_nMaxSensor = 2;
        CZyvModelPTZSpec& p = spec->GetPTZSpec();
        p.SetPanTilt(TRUE);
        // The camera stores named presets; it keeps no guard tours.
        p.m_bZoom = p.m_bFocus = p.m_bPreset = p.m_bPresetSetup = TRUE;
        // Must agree with the twenty requests of RequestPresetNames and the tag range in
        // OnPresetName.
        p.m_nMaxPreset = 20;
        // The camera tells its delivery format and largest size; the sizes
        // are the streams each model plays for the two settings.
        CZyvModelVideoSpec& v = spec->GetVideoSpec();
        // The option IDs 15 and 16 below are the values OnDelivery records. OpenLiveVideo maps
        // them to stream addresses, and the size behind ID 15 differs between the two models.
        v.m_codecs = {m.codec};
        if (m.codec == ZYV_CODEC_MJPEG)
            v.m_resolutions = {CZyvModelVideoOption(16, 0, "640x480").ForCodec(m.codec),
                               CZyvModelVideoOption(15, 0, "320x240").ForCodec(m.codec)};
        else
            v.m_resolutions = {CZyvModelVideoOption(15, 0, "1280x960").ForCodec(m.codec),
                               CZyvModelVideoOption(16, 0, "640x480").ForCodec(m.codec)};
        v.m_nGet = ZYV_VIDEO_OPTION_CODEC | ZYV_VIDEO_OPTION_RESOLUTION;
        spec->GetAudioInSpec().m_codecs = {ILBRENTA_AUDIO_CODEC};
        m_modelSpecs.Set(m.id, spec);
    }
}

// Ends the sessions while the plug-in object still exists, since their engines report through it.
CIlbrenta::~CIlbrenta() { m_sessions.Clear(); }

CIlbrentaSession* CIlbrenta::Of(CZyvSession* s) { return m_sessions.Find(s); }

// The session enters the map only after Init has succeeded; otherwise the unique pointer destroys
// it here and nothing stays registered.
BOOL CIlbrenta::CreateDeviceSession(CZyvSession* s) {
    if (!s) return FALSE;
    auto is = std::make_unique<CIlbrentaSession>(s);
    if (!is->Init()) return FALSE;
    m_sessions.Add(s, std::move(is));
    return TRUE;
}

void CIlbrenta::DestroyDeviceSession(CZyvSession* s) {
    // Ownership moves out of the map first, and the session is destroyed afterwards, outside the
    // map.
    std::unique_ptr<CIlbrentaSession> is = m_sessions.Take(s);
    is.reset();
}

// Starts the connection check and returns. ZYV_OK means that a device session exists, not that the
// camera answered; that result comes through FireOnConnect.
ZYV_RESULT CIlbrenta::Connect(CZyvSession* s) {
    CConsole::Trace("CIlbrenta::Connect( [ Session : 0x%x ] )\n", static_cast<unsigned>(s ? s->GetDeviceSession() : 0));
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_ERR_NO_SESSION;
    // Address, port and login must be set before CheckConnection, which sends its request straight
    // away.
    is->SetServer(s->GetDeviceAddr());
    is->SetPort(s->GetDevicePort(0));
    is->SetUser(s->GetDeviceUserID());
    is->SetPassword(s->GetDeviceUserPW());
    is->CheckConnection(1);
    return ZYV_OK;
}

ZYV_RESULT CIlbrenta::Disconnect(CZyvSession* s) {
    CConsole::Trace("CIlbrenta::Disconnect( [ Session : 0x%x ] )\n",
                    static_cast<unsigned>(s ? s->GetDeviceSession() : 0));
    return ZYV_OK;
}

// Starts or stops the sensor poll. The timer runs on the control engine of channel 1 and reads the
// camera's inputs as a whole, so which channel bits are set matters only for the active mask.
ZYV_RESULT CIlbrenta::SetEvent(CZyvSession* s, int64_t&) {
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_OK;
    const int64_t start = s->GetEventStart(), stop = s->GetEventStop();
    auto* control = static_cast<CIlbrentaControlHttp*>(is->GetZyvHttp(CZyvHttp::KIND_CONTROL, 1));
    if (start) {
        CConsole::Trace("CIlbrenta::SetEvent( [ Session : 0x%x, Start ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(start));
        if (control) control->SetTimer(kPollTimer, 1000);
    }
    if (stop) {
        CConsole::Trace("CIlbrenta::SetEvent( [ Session : 0x%x, Stop ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(stop));
        if (control) control->KillTimer(kPollTimer);
    }
    // Stop wins over start for a channel in both sets: active 1, start 2 and stop 1 leave 2.
    s->m_llEventAct = (s->m_llEventAct | start) & ~stop;
    return ZYV_OK;
}

// Applies the start and stop sets, then reports the result channel by channel. Failed starts
// collect in bad, which is also added to the caller's mask.
ZYV_RESULT CIlbrenta::SetLiveVideo(CZyvSession* s, int64_t& failed) {
    const int64_t start = s->GetVideoStart(), stop = s->GetVideoStop();
    CZyvModelSpec* spec = GetDPModelSpec().Get(s->GetModelID());
    CIlbrentaSession* is = Of(s);
    if (!spec || !is) {
        failed |= start | stop;
        return ZYV_ERR_NO_MODELSPEC;
    }
    int64_t bad = 0;
    std::map<int, ZYV_RESULT> startCodes;  // failures other than the common one
    if (start) {
        CConsole::Trace("CIlbrenta::SetLiveVideo( [ Session : 0x%x, Start ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(start));
        for (int ch = 1; ch <= 64; ++ch) {
            const int64_t bit = ZyvChannelBit(ch);
            if (!(start & bit)) continue;
            int codec = ZYV_CODEC_MJPEG;
            if (spec->GetPresetVideoSpec().EnablePresetVideo()) {
                CZyvModelPresetVideoSpec* p = s->GetZyvPresetVideoInfo(ch);
                // A preset that prescribes a codec but names none, or a missing preset record,
                // cannot be started; the channel is marked failed without opening a stream.
                if (!p || (p->EnablePresetVideoCodec() && p->GetCodecID() == 0)) {
                    bad |= bit;
                    continue;
                }
                if (p->EnablePresetVideoCodec()) codec = p->GetCodecID();
            }
            const ZYV_RESULT r = is->OpenLiveVideo(ch, codec);
            if (r != ZYV_OK) {
                bad |= bit;
                // Keeps a special code, such as the one OpenLiveVideo returns for a format it has
                // no stream for, so that the report below can name it.
                if (r != kFail) startCodes[ch] = r;
            }
        }
    }
    if (stop) {
        CConsole::Trace("CIlbrenta::SetLiveVideo( [ Session : 0x%x, Stop ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(stop));
        for (int ch = 1; ch <= 64; ++ch) {
            if (!(stop & ZyvChannelBit(ch))) continue;
            ZYV_ENC_DATA* r = is->GetEncVData(ch);
            if (!r) continue;
            // Both possible sources are stopped before the codec is closed, whichever of them was
            // carrying the channel.
            if (is->GetRTSP(ch)) is->GetRTSP(ch)->Disconnect();
            if (CZyvHttp* v = is->GetZyvHttp(CZyvHttp::KIND_VIDEO, ch)) v->CloseAll();
            CloseCodec(s->GetZyvVCodec(ch));
        }
    }
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (stop & bit) FireOnLiveVideoStop(s, ch, (bad & bit) ? kFail : ZYV_OK);
        // Every started channel is reported at once; an RTSP stream that
        // fails later reports that failure when it comes.
        if (start & bit) {
            auto code = startCodes.find(ch);
            // Success without a bad bit, then the stored special code, then the common failure.
            FireOnLiveVideo(s, ch, !(bad & bit) ? ZYV_OK : code != startCodes.end() ? code->second : kFail);
        }
    }
    failed |= bad;
    // One failed channel makes the whole call fail; the mask tells which one it was.
    return bad ? kFail : ZYV_OK;
}

ZYV_RESULT CIlbrenta::SetLiveAudio(CZyvSession* s, int64_t&) {
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_OK;
    const int64_t start = s->GetAudioStart(), stop = s->GetAudioStop();
    for (int ch = 1; ch <= 64; ++ch)
        if (start & ZyvChannelBit(ch)) is->StartLiveAudio(ch, 0);
    for (int ch = 1; ch <= 64; ++ch) {
        if (!(stop & ZyvChannelBit(ch))) continue;
        if (CZyvHttp* a = is->GetZyvHttp(CZyvHttp::KIND_AUDIO, ch)) a->CloseAll();
        // Turns off the sound alone, so the client goes on carrying the channel's video.
        if (CIlbrentaRTSP* c = is->GetRTSP(ch)) c->EnableAudio(FALSE);
        CloseCodec(s->GetZyvACodec(ch));
    }
    for (int ch = 1; ch <= 64; ++ch)
        if (stop & ZyvChannelBit(ch)) FireOnLiveAudioStop(s, ch, ZYV_OK);
    return ZYV_OK;
}

// No engine carries the microphone to the camera: every start and stop fails.
ZYV_RESULT CIlbrenta::SetMic(CZyvSession* s, int64_t& failed) {
    CConsole::Trace("CIlbrenta::SetMic( [ Session : 0x%x, ChannelSet : 0x%x ] )\n",
                    static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(s->GetMic()));
    const int64_t start = s->GetMicStart(), stop = s->GetMicStop();
    // Start and stop bits both count as failed: start 1 and stop 2 add 3 to the caller's mask.
    const int64_t bad = start | stop;
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (start & bit) FireOnMic(s, ch, kFail);
        if (stop & bit) FireOnMicStop(s, ch, kFail);
    }
    failed |= bad;
    return bad ? kFail : ZYV_OK;
}

// The options arrive later through FireOnGetVideoInfo; the return value says nothing about the
// camera.
ZYV_RESULT CIlbrenta::GetVideoInfo(CZyvSession* s, int channel) {
    if (CIlbrentaSession* is = Of(s)) is->GetVideoInfo(channel);
    return ZYV_OK;
}

ZYV_RESULT CIlbrenta::SetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality, int framerate) {
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_OK;
    // Looks up an option by ID and returns its value, or -1 if the model has no such option. The
    // value is read as a signed 16-bit number, so a stored 0xFFFF also comes out as -1.
    auto valueOf = [](int id, int count, auto at) {
        for (int i = 0; i < count; ++i)
            if (const CZyvModelVideoOption* o = at(i); o && o->GetID() == id)
                return static_cast<int>(static_cast<int16_t>(o->GetValue()));
        return -1;
    };
    int r = -1, q = -1, f = -1;
    // Without a model description the three values keep -1, the same as for options that are not
    // found.
    if (CZyvModelSpec* spec = GetDPModelSpec().Get(s->GetModelID())) {
        CZyvModelVideoSpec& v = spec->GetVideoSpec();
        r = valueOf(resolution, v.GetCountResolution(), [&](int i) { return v.GetResoltuion(i); });
        f = valueOf(framerate, v.GetCountFramerate(), [&](int i) { return v.GetFramerate(i); });
        q = valueOf(quality, v.GetCountQuality(), [&](int i) { return v.GetQuality(i); });
    }
    is->SetVideoInfo(channel, codec, r, q, f);
    return ZYV_OK;
}

ZYV_RESULT CIlbrenta::ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) {
    if (CIlbrentaSession* is = Of(s)) is->ControlPTZ(channel, command, arg1, arg2);
    return ZYV_OK;
}

ZYV_RESULT CIlbrenta::RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) {
    if (CIlbrentaSession* is = Of(s)) is->RelayOut(channel, relay, state, spare);
    return ZYV_OK;
}

// Returns once the requests are sent; the names follow in one FireOnGetPTZPresetInfo when
// OnPresetName sees tag 20.
long CIlbrenta::GetPTZPresetInfo(CZyvSession* s, int channel, int) {
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_ERR_NO_SESSION;
    is->RequestPresetNames(channel);
    return ZYV_OK;
}

long CIlbrenta::SetPTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset) {
    if (preset.nNumber <= 0) return ZYV_ERR_INVALID_ARG;
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_ERR_NO_SESSION;
    // One byte longer than the preset's field and zeroed, so the copy is terminated even if the
    // name fills the whole field.
    char name[sizeof preset.szName + 1] = {};
    std::memcpy(name, preset.szName, sizeof preset.szName);
    is->StorePreset(channel, preset.nNumber, name);
    return ZYV_OK;
}

long CIlbrenta::RemovePTZPreset(CZyvSession* s, int channel, ZYV_PTZ_PRESET& preset) {
    if (preset.nNumber <= 0) return ZYV_ERR_INVALID_ARG;
    CIlbrentaSession* is = Of(s);
    if (!is) return ZYV_ERR_NO_SESSION;
    is->ClearPreset(channel, preset.nNumber);
    return ZYV_OK;
}

// Video goes on to the base class. Audio is decoded here to PCM and handed to the manager and to
// the tap, but only for a channel whose decoding is switched on and whose frame has data.
void CIlbrenta::OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* d) {
    if (!d) return;
    if (ZyvIsVideoCodec(d->nCodecID)) {
        CZyvDP::OnNetReceived(s, d);
        return;
    }
    const int ch = d->wChannel;
    if (!(s->GetDecAudio() & ZyvChannelBit(ch)) || !d->pEncData || d->nEncSize <= 0) return;
    // 32 kbit/s G.726: two samples a byte. The camera's parts put the first
    // sample in the high half of each byte; RTP puts it in the low half.
    bool highFirst;
    if (d->nCodecID == ILBRENTA_AUDIO_CODEC) highFirst = true;
    else if (d->nCodecID == ZYV_CODEC_G726) highFirst = false;
    else return;
    // Two samples for each byte: a frame of 160 bytes needs 320 samples, reported as 640 bytes to
    // the manager and as 320 samples to the tap.
    std::vector<int16_t> pcm(static_cast<size_t>(d->nEncSize) * 2);
    // One decoder state per channel; frames of a channel come from its one queue thread.
    CIlbrentaSession* is = Of(s);
    // Channels count from 1 and the decoders from 0, so this check must stand before the index
    // below.
    if (!is || ch < 1 || ch > 64) return;
    is->m_decoders[ch - 1].Decode32(d->pEncData, d->nEncSize, highFirst, pcm.data());
    FireOnLiveAudioData(s, ch, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)));
    // The lock is held during the call, so once IlbrentaSetAudioTap has returned, the previous
    // listener is no longer running. The tap itself must not call that function, because this
    // mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> g(g_tapLock);
    if (g_tap) g_tap(g_tapContext, ch, pcm.data(), static_cast<int>(pcm.size()));
}

// ---- the module's one plug-in object ----

ZYV_DP_MODULE(CIlbrenta)

// Settings for programs and tests: how long the camera may stay silent, in ms.
extern "C" __attribute__((visibility("default"))) void IlbrentaSetTimeoutMs(int ms) {
    // Zero or a negative value brings back the default of 5000 ms.
    g_timeoutMs.store(ms > 0 ? ms : 5000);
}

// Hands every decoded live audio block to tap as well (null: none).
extern "C" __attribute__((visibility("default"))) void IlbrentaSetAudioTap(void (*tap)(void*, int, const int16_t*, int),
                                                                           void* context) {
    // Waits for a running tap call to end, then changes function and context together; the caller
    // may release the old context afterwards.
    std::lock_guard<std::mutex> g(g_tapLock);
    g_tap = tap;
    g_tapContext = context;
}

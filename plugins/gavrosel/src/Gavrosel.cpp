// CGavrosel: sessions, the connection check, live video streams, PTZ and
// relay commands.
#include <zyvdpm/ZyvDPModule.h>
#include "Gavrosel.h"

#include <zyvcommon/Console.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr ZYV_RESULT kFail = ZYV_ERR_FAIL;
// The video engine's one timer. OnTimer ignores any other id.
constexpr int kReopenTimer = 1;
// Atomic because GavroselSetTimeoutMs may store it on one thread while an engine is being built on
// another. It is read only when a control or video engine is constructed, so a new value does not
// reach engines that already exist.
std::atomic<int> g_timeoutMs{5000};

CString Url(const char* path) { return CString(GAVROSEL_URL_PREFIX) + path; }

bool Contains(const CString& text, const char* what) { return std::strstr(text.GetString(), what) != nullptr; }

// The body comes with a size and need not end in a zero byte, so the search runs over a string
// built from exactly that many bytes. A null or empty body contains nothing.
bool BodyHas(const BYTE* body, int size, const char* what) {
    return body && size > 0 &&
           std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(size)).find(what) != std::string::npos;
}

// The recorder's answer to a command: "OK" on the first line.
bool Accepted(const BYTE* body, int size) {
    // The size is tested before body[2] is read, so a bare two-byte "OK" passes without reading
    // past its end. "OK\r\n" passes as well, while "OKAY" fails because its third byte does not
    // end the line.
    return body && size >= 2 && body[0] == 'O' && body[1] == 'K' && (size == 2 || body[2] == '\r' || body[2] == '\n');
}

// Accepts a null codec, and leaves one without a codec id alone.
void CloseCodec(CZyvCodec* c) {
    if (c && c->GetCodecID()) c->Close();
}

// Called from the constructors of the control and video engines, so the limits are in place before
// their first Open.
void ApplyTimeouts(CZyvHttp* e) {
    e->SetConnectTimeout(g_timeoutMs.load());
    e->SetRequestTimeout(g_timeoutMs.load());
}

}  // namespace

// ---- replies ----

void CGavroselReplyHandler::OnReply(int channel, const CString& url, const BYTE* body, int size, DWORD error) {
    CZyvSession* s = m_pSession->GetSession();
    // A reply can arrive when its session is already gone, so the pointer is checked before
    // anything is reached through it.
    if (!CZyvSession::IsValidSession(s)) return;
    CZyvDP* dp = s->GetDP();
    if (Contains(url, "/zyvora-cgi/info/sysinfo.cgi")) {
        // Only the version mark says the recorder answered; anything else fails the connect.
        if (s->GetConnectionFlag() == ZYV_CONN_CONNECTING)
            dp->FireOnConnect(s, error == 0 && BodyHas(body, size, "NVR_VERSSION") ? ZYV_OK : kFail);
        // Once the session is no longer connecting, a late answer to the check is dropped, so one
        // connect is not reported twice.
        return;
    }
    // Nothing is reported for the stream here: the video engine has already passed its pictures to
    // the base class, and it handles the end of a stream itself.
    if (Contains(url, "/zyvora-cgi/live/livevideostream.cgi")) return;
    // A command is reported with the recorder's answer: one it refuses is no success.
    if (Contains(url, "/zyvora-cgi/live/ptzcmd.cgi")) {
        dp->FireOnControlPTZ(s, channel, error == 0 && Accepted(body, size) ? ZYV_OK : kFail);
        return;
    }
    // The relay report names no channel, unlike the PTZ report above.
    if (Contains(url, "/zyvora-cgi/live/setrelay.cgi"))
        dp->FireOnRelayOut(s, error == 0 && Accepted(body, size) ? ZYV_OK : kFail);
}

// ---- request engines ----

CGavroselControlHttp::CGavroselControlHttp(CGavroselHttpSession* session, int channel)
    : CZyvHttp(session, KIND_CONTROL, channel), m_pGvSession(session) {
    ApplyTimeouts(this);
}

void CGavroselControlHttp::OnRequestComplete(CBuffer* data) {
    if (!data) return;
    m_pGvSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), static_cast<const BYTE*>(data->GetBuffer()),
                                             data->GetSize(), 0);
}

void CGavroselControlHttp::OnRequestFail(LONGLONG result) {
    DWORD code = HttpResultCode(result);
    // OnReply takes error 0 for a completed request, so a failure without a code of its own is
    // given one.
    if (code == 0) code = ASYNCHTTP_E_FAIL;
    m_pGvSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), nullptr, 0, code);
    CZyvHttp::OnRequestFail(result);
}

CGavroselVideoHttp::CGavroselVideoHttp(CGavroselHttpSession* session, int channel)
    : CZyvHttp(session, KIND_VIDEO, channel), m_pGvSession(session) {
    ApplyTimeouts(this);
}

// A pending reopen must not fire for an engine that is being destroyed.
CGavroselVideoHttp::~CGavroselVideoHttp() { KillTimer(kReopenTimer); }

// Tells only whether the request could be started; pictures and failures come later through the
// callbacks. The count of empty ends is left as it is, so callers that want a fresh start call
// Stop first.
BOOL CGavroselVideoHttp::OpenLive() {
    KillTimer(kReopenTimer);
    // Pictures of an earlier stream must not count in favour of the one opened now.
    m_bPicture = false;
    return Open(CGavroselHttpSession::LiveUrl(GetChannel()), 0, 0, 6) == 0;
}

// The timer goes first, so that a pending reopen does not start a new request behind CloseAll.
// Clearing the count gives the next start its immediate first retry again.
void CGavroselVideoHttp::Stop() {
    KillTimer(kReopenTimer);
    CloseAll();
    m_nEmptyEnds = 0;
}

// Runs for each part of the multipart stream, not once per request. A part with bytes counts as a
// picture and resets the back-off; a null or empty one is taken as the end of the stream.
void CGavroselVideoHttp::OnRequestComplete(CBuffer* data) {
    if (data && data->GetSize() > 0) {
        // The base cuts the part into the channel's frame and queues it.
        CZyvHttp::OnRequestComplete(data);
        m_bPicture = true;
        m_nEmptyEnds = 0;
        m_pGvSession->GetReplyHandler()->OnReply(GetChannel(), GetURL(), static_cast<const BYTE*>(data->GetBuffer()),
                                                 data->GetSize(), 0);
        return;
    }
    ScheduleReopen();
}

// A multipart stream that the recorder closes ends here as well.
void CGavroselVideoHttp::OnRequestFail(LONGLONG result) {
    CZyvHttp::OnRequestFail(result);
    // The failure is not passed to the reply handler, which ignores the stream's URL anyway; it
    // only leads to another attempt.
    ScheduleReopen();
}

// Shared by both ways a stream can end. The session's video set decides whether the channel is
// still wanted, so a stream that was switched off is not brought back by its own end.
void CGavroselVideoHttp::ScheduleReopen() {
    CZyvSession* s = m_pGvSession->GetSession();
    if (!CZyvSession::IsValidSession(s) || !(s->GetVideo() & ZyvChannelBit(GetChannel()))) return;
    // A stream that showed pictures, or the first to end without any, is
    // opened again at once; further ends without pictures wait longer each.
    const int ends = m_bPicture.exchange(false) ? 0 : m_nEmptyEnds.load();
    // After pictures the count restarts at 1, not 0: this end is answered at once, but if the
    // reopened stream then ends empty it already waits. The exchange above has cleared the picture
    // mark, so pictures excuse one end only.
    m_nEmptyEnds = ends + 1;
    if (ends == 0) {
        Open(CGavroselHttpSession::LiveUrl(GetChannel()), 0, 0, 6);
        return;
    }
    // With ends at 1 the loop does not run and the pause is 200 ms; 2 gives 400, 3 gives 800, 4
    // gives 1600 and 5 gives 3200. At 6 the doubling reaches 6400, which is cut to 5000. The loop
    // stops as soon as the limit is reached, so a large count cannot overflow the pause.
    int pause = kFirstPauseMs;
    for (int i = 1; i < ends && pause < kLongestPauseMs; ++i) pause *= 2;
    if (pause > kLongestPauseMs) pause = kLongestPauseMs;
    SetTimer(kReopenTimer, pause);
}

void CGavroselVideoHttp::OnTimer(int id) {
    // Killing the timer first makes it fire once per SetTimer; the next pause is set only if the
    // stream ends again.
    KillTimer(id);
    if (id != kReopenTimer) return;
    CZyvSession* s = m_pGvSession->GetSession();
    // The channel may have been switched off, or the session ended, during the pause, so both are
    // checked again.
    if (!CZyvSession::IsValidSession(s) || !(s->GetVideo() & ZyvChannelBit(GetChannel()))) return;
    // The count of empty ends is kept, so another end without a picture waits longer than this one
    // did.
    Open(CGavroselHttpSession::LiveUrl(GetChannel()), 0, 0, 6);
}

CGavroselAudioHttp::CGavroselAudioHttp(CGavroselHttpSession* session, int channel)
    : CZyvHttp(session, KIND_AUDIO, channel) {}

// ---- the HTTP session ----

CGavroselHttpSession::CGavroselHttpSession(CZyvSession* session)
    : CZyvHttpSession(session), m_pReplyHandler(new CGavroselReplyHandler(this)) {}

CGavroselHttpSession::~CGavroselHttpSession() {
    Deinit();  // the engines hand their replies to the handler until they stop
    delete m_pReplyHandler;
}

CString CGavroselHttpSession::LiveUrl(int channel) {
    // The fixed text takes 47 characters and an int at most 11, so the path fits with room to
    // spare.
    char path[96];
    std::snprintf(path, sizeof path, "/zyvora-cgi/live/livevideostream.cgi?channelno=%d", channel);
    return Url(path);
}

// Each engine keeps a plain pointer to this session and must not outlive it. An unknown kind
// yields null, which is why callers test the engine they get from GetZyvHttp.
CZyvHttp* CGavroselHttpSession::CreateHttp(int kind, int channel) {
    switch (kind) {
    case CZyvHttp::KIND_CONTROL: return new CGavroselControlHttp(this, channel);
    case CZyvHttp::KIND_VIDEO: return new CGavroselVideoHttp(this, channel);
    case CZyvHttp::KIND_AUDIO: return new CGavroselAudioHttp(this, channel);
    default: return nullptr;
    }
}

// If the request cannot even be started, no reply will follow, so the failure is reported here.
// Otherwise OnReply settles the connect.
void CGavroselHttpSession::CheckConnection(int channel) {
    CZyvHttp* e = GetZyvHttp(CZyvHttp::KIND_CONTROL, channel);
    if (!e || e->Open(Url("/zyvora-cgi/info/sysinfo.cgi"), 0, 0, 6) != 0)
        GetSession()->GetDP()->FireOnConnect(GetSession(), kFail);
}

void CGavroselHttpSession::StartLiveVideo(int channel, int codec) {
    auto* video = static_cast<CGavroselVideoHttp*>(GetZyvHttp(CZyvHttp::KIND_VIDEO, channel));
    ZYV_ENC_DATA* record = GetEncVData(channel);
    if (!video || !record) return;
    // The old stream is ended before the record's codec changes, and the back-off starts afresh.
    video->Stop();
    record->nCodecID = codec;
    if (codec == ZYV_CODEC_MJPEG) video->OpenLive();
    else if (codec != ZYV_CODEC_MPEG4)
        GetSession()->GetDP()->FireOnLiveVideo(GetSession(), channel, static_cast<long>(0x800004B0));
}

// The recorder's CGI mode carries no audio: nothing is asked of it.
void CGavroselHttpSession::StartLiveAudio(int channel, int codec) {
    if (CZyvHttp* a = GetZyvHttp(CZyvHttp::KIND_AUDIO, channel)) a->CloseAll();
    if (ZYV_ENC_DATA* r = GetEncAData(channel)) r->nCodecID = codec;
}

void CGavroselHttpSession::GetVideoInfo(int channel) {
    ZYV_ENC_DATA* r = GetEncVData(channel);
    if (!r) return;
    CZyvSession* s = GetSession();
    char text[32];
    // The text must have the same form as the resolution names set in the CGavrosel constructor. A
    // record of 320 by 240 gives "320x240" and finds that entry.
    std::snprintf(text, sizeof text, "%dx%d", r->nWidth, r->nHeight);
    // Stays 0 when the model has no spec or the size is not among its resolutions.
    int id = 0;
    if (CZyvModelSpec* spec = s->GetDP()->GetDPModelSpec().Get(s->GetModelID())) {
        CZyvModelVideoSpec& v = spec->GetVideoSpec();
        for (int i = 0; i < v.GetCountResolution(); ++i)
            if (v.GetResoltuion(i)->GetText() == text) {
                id = v.GetResoltuion(i)->GetID();
                break;
            }
    }
    // Answered from what the session already holds; no request goes to the recorder.
    s->GetDP()->FireOnGetVideoInfo(s, channel, GetVideoMode(channel), id, -1, 0, 0);
}

// Only the codec is used. The other three values are unnamed because the model spec offers the
// codec alone as settable.
void CGavroselHttpSession::SetVideoInfo(int channel, int codec, int, int, int) {
    CZyvSession* s = GetSession();
    if (!(s->GetVideo() & ZyvChannelBit(channel))) return;
    auto* video = static_cast<CGavroselVideoHttp*>(GetZyvHttp(CZyvHttp::KIND_VIDEO, channel));
    ZYV_ENC_DATA* record = GetEncVData(channel);
    if (!video || !record) return;
    video->Stop();
    record->nCodecID = codec;
    if (codec == ZYV_CODEC_MJPEG) {
        video->OpenLive();
        s->GetDP()->FireOnSetVideoInfo(s, channel, ZYV_OK);
    } else if (codec == ZYV_CODEC_MPEG4) {
        s->GetDP()->FireOnSetVideoInfo(s, channel, ZYV_OK);
    }
}

// Builds the command part from the code, then sends it on the channel's control engine. Code 3
// with speed 5 on channel 2 ends in "ptzcmd.cgi?channelno=2?move=up&speed=5". The outcome is
// reported by OnReply when the recorder answers.
void CGavroselHttpSession::ControlPTZ(int channel, int command, int speed, int number) {
    // The longest part is "move=Downright&speed=" with 21 characters plus at most 11 for the
    // number, so it fits. A longer command needs this size and that of path checked again.
    char part[48];
    switch (command) {
    case 0: std::snprintf(part, sizeof part, "move=stop"); break;
    case 1: std::snprintf(part, sizeof part, "move=Left&speed=%d", speed); break;
    case 2: std::snprintf(part, sizeof part, "move=Right&speed=%d", speed); break;
    case 3: std::snprintf(part, sizeof part, "move=up&speed=%d", speed); break;
    case 4: std::snprintf(part, sizeof part, "move=down&speed=%d", speed); break;
    case 5: std::snprintf(part, sizeof part, "move=Upleft&speed=%d", speed); break;
    case 6: std::snprintf(part, sizeof part, "move=Upright&speed=%d", speed); break;
    case 7: std::snprintf(part, sizeof part, "move=Downleft&speed=%d", speed); break;
    case 8: std::snprintf(part, sizeof part, "move=Downright&speed=%d", speed); break;
    case 9: std::snprintf(part, sizeof part, "move=home&speed=%d", speed); break;
    case 10: std::snprintf(part, sizeof part, "zoom=Zoom_in"); break;
    case 11: std::snprintf(part, sizeof part, "zoom=Zoom_out"); break;
    case 12: std::snprintf(part, sizeof part, "zoom=Zoom_stop"); break;
    case 13: std::snprintf(part, sizeof part, "focus=focus_near"); break;
    case 14: std::snprintf(part, sizeof part, "focus=focus_far"); break;
    case 15: std::snprintf(part, sizeof part, "focus=focus_stop"); break;
    case 16: std::snprintf(part, sizeof part, "iris=iris_start"); break;
    // Code 17 has no case of its own and goes to the default.
    case 18: std::snprintf(part, sizeof part, "iris=iris_stop"); break;
    // Presets and tours use number, not speed. It is sent without a range check: preset -5 goes
    // out as "presetmove=-5" and the recorder refuses it.
    case 19: std::snprintf(part, sizeof part, "presetmove=%d", number); break;
    case 20: std::snprintf(part, sizeof part, "tourstart=%d", number); break;
    case 21: std::snprintf(part, sizeof part, "tourstop"); break;
    default: part[0] = '\0'; break;  // no command part: the recorder answers it
    }
    char path[128];
    std::snprintf(path, sizeof path, "/zyvora-cgi/live/ptzcmd.cgi?channelno=%d?%s", channel, part);
    CZyvHttp* e = GetZyvHttp(CZyvHttp::KIND_CONTROL, channel);
    // Without an engine or a started request OnReply will not run for this command, so the failure
    // is reported here.
    if (!e || e->Open(Url(path), 0, 0, 6) != 0) GetSession()->GetDP()->FireOnControlPTZ(GetSession(), channel, kFail);
}

void CGavroselHttpSession::RelayOut(int channel, int, int state, int) {
    char path[128];
    // The recorder's CGI switches the channel's one relay: the number is not sent.
    std::snprintf(path, sizeof path, "/zyvora-cgi/live/setrelay.cgi?channelno=%d&setrealy=%s", channel,
                  state ? "On" : "Off");
    CZyvHttp* e = GetZyvHttp(CZyvHttp::KIND_CONTROL, channel);
    if (!e || e->Open(Url(path), 0, 0, 6) != 0) GetSession()->GetDP()->FireOnRelayOut(GetSession(), kFail);
}

// ---- the plug-in ----

CGavrosel::CGavrosel() {
    m_nDPType = 1;
    const struct {
        int id;
        const char* name;
        int channels;
    } models[] = {{GAVROSEL_MODEL_NVR4, "NVR 4CH (CGI)", 4}, {GAVROSEL_MODEL_NVR16, "NVR 16CH (CGI)", 16}};
    // The models differ only in id, name and channel count; everything else below applies to both.
    for (const auto& m : models) {
        auto* spec = new CZyvModelSpec();
        CZyvModelBasicSpec& b = spec->GetBasicSpec();
        b.m_nModelID = m.id;
        b.m_strModelName = m.name;
        b.m_strVendorName = "Zyv";
        b.m_nModelType = 1;
        b.m_nCountPort = 1;
        CZyvModelChannelSpec& c = spec->GetChannelSpec();
        c.m_nChannels = m.channels;
        c.m_nMaxRelay = 4;
        CZyvModelPTZSpec& p = spec->GetPTZSpec();
        p.SetPanTilt(TRUE);
        p.m_bZoom = p.m_bFocus = p.m_bIris = TRUE;
        // Must agree with StartLiveVideo and SetVideoInfo, which open a stream for this codec
        // only.
        spec->GetVideoSpec().m_codecs = {ZYV_CODEC_MJPEG};
        // GetVideoInfo compares these names exactly with "width x height" written without spaces,
        // so a new entry must keep that form.
        spec->GetVideoSpec().m_resolutions = {CZyvModelVideoOption(1, 0, "320x240"),
                                              CZyvModelVideoOption(2, 1, "640x480")};
        // The recorder tells its stream's format and size and takes a format.
        spec->GetVideoSpec().m_nGet = ZYV_VIDEO_OPTION_CODEC | ZYV_VIDEO_OPTION_RESOLUTION;
        spec->GetVideoSpec().m_nSet = ZYV_VIDEO_OPTION_CODEC;
        m_modelSpecs.Set(m.id, spec);
    }
}

// Done in the destructor's body, while the plug-in is still whole, because engines that are
// stopping may still report through it.
CGavrosel::~CGavrosel() { m_sessions.Clear(); }

CGavroselHttpSession* CGavrosel::Of(CZyvSession* s) { return m_sessions.Find(s); }

// The session enters the table only after Init has succeeded; on failure the unique_ptr frees it
// and Of never finds a half-built one.
BOOL CGavrosel::CreateDeviceSession(CZyvSession* s) {
    if (!s) return FALSE;
    auto hs = std::make_unique<CGavroselHttpSession>(s);
    if (!hs->Init()) return FALSE;
    m_sessions.Add(s, std::move(hs));
    return TRUE;
}

void CGavrosel::DestroyDeviceSession(CZyvSession* s) {
    // Taken out of the table first and destroyed afterwards, so Of no longer hands it out while
    // its engines are being stopped.
    std::unique_ptr<CGavroselHttpSession> hs = m_sessions.Take(s);
    hs.reset();
}

ZYV_RESULT CGavrosel::Connect(CZyvSession* s) {
    CConsole::Trace("CGavrosel::Connect( [ Session : 0x%x ] )\n", static_cast<unsigned>(s ? s->GetDeviceSession() : 0));
    CGavroselHttpSession* hs = Of(s);
    if (!hs) return ZYV_ERR_NO_SESSION;
    // Address and login must be set before CheckConnection, which opens the first request with
    // them.
    hs->SetServer(s->GetDeviceAddr());
    hs->SetPort(s->GetDevicePort(0));
    hs->SetUser(s->GetDeviceUserID());
    hs->SetPassword(s->GetDeviceUserPW());
    // The check runs on channel 1's control engine, whichever channel is to be shown. The OK
    // returned below means only that the check was attempted; its result comes through
    // FireOnConnect.
    hs->CheckConnection(1);
    return ZYV_OK;
}

ZYV_RESULT CGavrosel::Disconnect(CZyvSession* s) {
    CConsole::Trace("CGavrosel::Disconnect( [ Session : 0x%x ] )\n",
                    static_cast<unsigned>(s ? s->GetDeviceSession() : 0));
    // Nothing is closed here; the engines live until DestroyDeviceSession destroys the HTTP
    // session.
    return ZYV_OK;
}

ZYV_RESULT CGavrosel::SetLiveVideo(CZyvSession* s, int64_t&) {
    CGavroselHttpSession* hs = Of(s);
    if (!hs) return ZYV_ERR_NO_SESSION;
    // Both sets are read once, so the reports at the end cover the same channels as the work
    // before them.
    const int64_t start = s->GetVideoStart(), stop = s->GetVideoStop();
    if (start) {
        CConsole::Trace("CGavrosel::SetLiveVideo( [ Session : 0x%x, Start ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(start));
        for (int ch = 1; ch <= 64; ++ch)
            if (start & ZyvChannelBit(ch)) hs->StartLiveVideo(ch, ZYV_CODEC_MJPEG);
    }
    if (stop) {
        CConsole::Trace("CGavrosel::SetLiveVideo( [ Session : 0x%x, Stop ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(stop));
        for (int ch = 1; ch <= 64; ++ch) {
            if (!(stop & ZyvChannelBit(ch))) continue;
            if (auto* v = static_cast<CGavroselVideoHttp*>(hs->GetZyvHttp(CZyvHttp::KIND_VIDEO, ch))) v->Stop();
            // The codec is closed after its stream has been stopped, so that no new pictures are
            // being fetched for it.
            CloseCodec(s->GetZyvVCodec(ch));
        }
    }
    // Reports go out in a pass of their own, after the work on all channels. OK for a start does
    // not mean that a picture has arrived.
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (stop & bit) FireOnLiveVideoStop(s, ch, ZYV_OK);
        if (start & bit) FireOnLiveVideo(s, ch, ZYV_OK);
    }
    return ZYV_OK;
}

// Live audio is not carried by the recorder's CGI mode: every start fails.
ZYV_RESULT CGavrosel::SetLiveAudio(CZyvSession* s, int64_t& failed) {
    CGavroselHttpSession* hs = Of(s);
    if (!hs) return ZYV_ERR_NO_SESSION;
    const int64_t start = s->GetAudioStart(), stop = s->GetAudioStop();
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (start & bit) hs->StartLiveAudio(ch, ZYV_CODEC_MJPEG);
        if (stop & bit) {
            if (CZyvHttp* a = hs->GetZyvHttp(CZyvHttp::KIND_AUDIO, ch)) a->CloseAll();
            CloseCodec(s->GetZyvACodec(ch));
        }
    }
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (stop & bit) FireOnLiveAudioStop(s, ch, ZYV_OK);
        if (start & bit) FireOnLiveAudio(s, ch, ZYV_ERR_NOT_SUPPORTED);
    }
    CConsole::Trace("CGavrosel::SetLiveAudio( [ Session : 0x%x, ChannelSet : 0x%x ] )\n",
                    static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(s->GetAudio()));
    // The refused channels are added to the caller's set, so bits already in it survive. A call
    // that only stops channels adds nothing and returns OK.
    failed |= start;
    return start ? ZYV_ERR_NOT_SUPPORTED : ZYV_OK;
}

ZYV_RESULT CGavrosel::SetMic(CZyvSession* s, int64_t&) {
    CConsole::Trace("CGavrosel::SetMic( [ Session : 0x%x, ChannelSet : 0x%x ] )\n",
                    static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(s->GetMic()));
    return ZYV_OK;
}

ZYV_RESULT CGavrosel::GetVideoInfo(CZyvSession* s, int channel) {
    if (CGavroselHttpSession* hs = Of(s)) hs->GetVideoInfo(channel);
    return ZYV_OK;
}

ZYV_RESULT CGavrosel::SetVideoInfo(CZyvSession* s, int channel, int codec, int resolution, int quality, int framerate) {
    if (CGavroselHttpSession* hs = Of(s)) hs->SetVideoInfo(channel, codec, resolution, quality, framerate);
    return ZYV_OK;
}

// Reported with the recorder's answer (CGavroselReplyHandler).
ZYV_RESULT CGavrosel::ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) {
    CGavroselHttpSession* hs = Of(s);
    if (!hs) return ZYV_ERR_NO_SESSION;
    // arg1 becomes the speed of the moves, arg2 the number of a preset or tour.
    hs->ControlPTZ(channel, command, arg1, arg2);
    return ZYV_OK;
}

ZYV_RESULT CGavrosel::RelayOut(CZyvSession* s, int channel, int relay, int state, int spare) {
    CGavroselHttpSession* hs = Of(s);
    if (!hs) return ZYV_ERR_NO_SESSION;
    hs->RelayOut(channel, relay, state, spare);
    return ZYV_OK;
}

void CGavrosel::OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* d) {
    // Only records with a video codec go on to the base class; null and other records are dropped.
    if (d && ZyvIsVideoCodec(d->nCodecID)) CZyvDP::OnNetReceived(s, d);
}

// ---- the module's one plug-in object ----

ZYV_DP_MODULE(CGavrosel)

// Settings for programs and tests: how long the recorder may stay silent, in ms.
extern "C" __attribute__((visibility("default"))) void GavroselSetTimeoutMs(int ms) {
    // Zero or a negative value restores the default of 5000. Call it before the session is
    // created, since existing engines keep the limits they were built with.
    g_timeoutMs.store(ms > 0 ? ms : 5000);
}

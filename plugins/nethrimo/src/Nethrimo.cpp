// CNethrimo: sessions, the connection check, live video and audio.
#include <zyvdpm/ZyvDPModule.h>
#include "Nethrimo.h"

#include <zyvcodec/G711.h>
#include <zyvcommon/Console.h>

#include <cstring>
#include <vector>

namespace {

// The failure code passed to the manager's Fire calls here, in place of whatever number the RTSP
// client gave.
constexpr ZYV_RESULT kFail = ZYV_ERR_FAIL;

// Accepts a channel without a codec object, and leaves alone one whose codec ID is 0.
void CloseCodec(CZyvCodec* c) {
    if (c && c->GetCodecID()) c->Close();
}

}  // namespace

// ---- the RTSP client of one channel ----

CNethrimoRTSP::CNethrimoRTSP(CZyvSession* session, int channel)
    : m_pSession(session), m_pDP(session ? session->GetDP() : nullptr), m_nChannel(channel) {
    // Both records are reused for each frame of their kind. Fields that the receive callbacks do
    // not fill therefore stay zero from here on.
    std::memset(&m_video, 0, sizeof m_video);
    std::memset(&m_audio, 0, sizeof m_audio);
}

// Disconnects while this class is still whole: once the base destructor runs, virtual callbacks no
// longer reach the overrides here.
CNethrimoRTSP::~CNethrimoRTSP() { Disconnect(); }

// The callbacks ask this before they touch the session, because the pointer is not owned here and
// the session can end first.
BOOL CNethrimoRTSP::SessionValid() const { return CMemoryChecker::IsValidMemory(m_pSession, nullptr, FALSE); }

// A failed tunnel attempt is not reported; the outcome of the plain attempt is. Setting the tunnel
// port to 0 before connecting again is what limits this to one retry, since the second failure
// finds the port at 0 and goes on to the report. Success is left to OnVideoStart.
void CNethrimoRTSP::OnConnect(int error) {
    CZyvRTSP::OnConnect(error);
    if (error != 0 && m_wHttpTunnelPort != 0) {
        // One fall-back from HTTP tunnelling to plain RTSP.
        m_wHttpTunnelPort = 0;
        Connect(m_strAddress.c_str(), m_wPort, m_strUser.c_str(), m_strPassword.c_str(), m_strPath.c_str());
        return;
    }
    // A channel whose camera does not answer is reported as failed to start;
    // the camera dropping a running session is reported by OnDisconnect.
    if (error != 0 && SessionValid() && (m_pSession->GetVideo() & ZyvChannelBit(m_nChannel)))
        m_pDP->FireOnLiveVideo(m_pSession, m_nChannel, kFail);
}

// Reports the loss of the device once per connection, however many channels notice it. When a
// four-channel server drops, the first client to swap m_bLost from false to true reports, and the
// other three find it true and return. CNethrimo::Connect clears the flag again.
void CNethrimoRTSP::OnDisconnect(int reason) {
    CZyvRTSP::OnDisconnect(reason);
    if (!SessionValid()) return;
    // When the plain connection gets under way the loss is not reported. If Connect refuses at
    // once, control falls through to the report below.
    if (reason != 0 && m_wHttpTunnelPort != 0) {
        m_wHttpTunnelPort = 0;
        if (Connect(m_strAddress.c_str(), m_wPort, m_strUser.c_str(), m_strPassword.c_str(), m_strPath.c_str())) return;
    }
    // Another channel has told it already: a second report would start the
    // manager's reconnection over, perhaps after it succeeded.
    if (m_pOwner && m_pOwner->m_bLost.exchange(true)) return;
    // The client's reasons are small positive numbers, which a window would
    // not read as a failure: every end the camera caused is one.
    m_pDP->FireOnDisconnect(m_pSession, reason ? kFail : ZYV_OK);
}

void CNethrimoRTSP::OnVideoStart(int result) {
    CZyvRTSP::OnVideoStart(result);
    if (!SessionValid()) return;
    // Only a channel whose bit is set in the session's video set is reported.
    if (m_pSession->GetVideo() & ZyvChannelBit(m_nChannel))
        m_pDP->FireOnLiveVideo(m_pSession, m_nChannel, result ? kFail : ZYV_OK);
}

void CNethrimoRTSP::OnAudioStart(int result) {
    CZyvRTSP::OnAudioStart(result);
    if (!SessionValid()) return;
    if (m_pSession->GetAudio() & ZyvChannelBit(m_nChannel))
        m_pDP->FireOnLiveAudio(m_pSession, m_nChannel, result ? kFail : ZYV_OK);
}

void CNethrimoRTSP::OnVideoStop(int result) {
    CZyvRTSP::OnVideoStop(result);
    if (!SessionValid()) return;
    if (m_pSession->GetVideo() & ZyvChannelBit(m_nChannel))
        m_pDP->FireOnLiveVideoStop(m_pSession, m_nChannel, result ? kFail : ZYV_OK);
}

void CNethrimoRTSP::OnAudioStop(int result) {
    CZyvRTSP::OnAudioStop(result);
    if (!SessionValid()) return;
    if (m_pSession->GetAudio() & ZyvChannelBit(m_nChannel))
        m_pDP->FireOnLiveAudioStop(m_pSession, m_nChannel, result ? kFail : ZYV_OK);
}

// Stamps the frame with its arrival time in the session's time zone and posts it to the channel's
// queue. The stream's own last three values are not used, and the base class is given zeros for
// them. The record points at the caller's buffer and holds no copy of its own.
void CNethrimoRTSP::OnRecvVideo(BYTE* data, int length, int codecId, int frameFlag, DWORD, int, int) {
    CZyvRTSP::OnRecvVideo(data, length, codecId, frameFlag, 0, 0, 0);
    if (!SessionValid()) return;
    const CZyvTime now = CZyvTime::CurrentTime(m_pSession->GetZyvTimeZone());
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
    r.bLive = 0;  // the field at offset 72
    if (CZyvNetQueue* q = m_pSession->GetZyvNetQueue(m_nChannel)) q->PostQueue(&r);
}

// Works like OnRecvVideo, but takes the time with CZyvTimeZone(-1) instead of the session's zone.
// The open value travels in nParam2, while param goes to the base class only.
void CNethrimoRTSP::OnRecvAudio(BYTE* data, int length, int codecId, int param, int openValue) {
    CZyvRTSP::OnRecvAudio(data, length, codecId, param, openValue);
    if (!SessionValid()) return;
    const CZyvTime now = CZyvTime::CurrentTime(CZyvTimeZone(-1));
    ZYV_ENC_DATA& r = m_audio;
    r.wChannel = static_cast<uint16_t>(m_nChannel);
    r.nTime = now.GetTime();
    r.wMilliSec = now.GetMilliSec();
    r.nTimeZone = static_cast<int16_t>(now.GetZyvTimeZone().GetTimeZone());
    r.bDST = now.GetZyvTimeZone().IsDST() ? 1 : 0;
    r.nCodecID = codecId;
    r.nParam2 = openValue;
    r.pEncData = data;
    r.nEncSize = length;
    if (CZyvNetQueue* q = m_pSession->GetZyvNetQueue(m_nChannel)) q->PostQueue(&r);
}

// ---- the connection check ----

CNethrimoProbe::CNethrimoProbe(CZyvSession* session) : m_pSession(session) {
    // The check needs only the answer to the connection, so neither stream is asked for.
    EnableVideo(FALSE);
    EnableAudio(FALSE);
}

CNethrimoProbe::~CNethrimoProbe() { Disconnect(); }

// Falls back from the tunnel once, as the channel clients do, and then reports the outcome. The
// probe lets go of its connection on success too, because live video runs over the channels' own
// clients.
void CNethrimoProbe::OnConnect(int error) {
    if (error != 0 && m_wHttpTunnelPort != 0) {
        m_wHttpTunnelPort = 0;
        Connect(m_strAddress.c_str(), m_wPort, m_strUser.c_str(), m_strPassword.c_str(), m_strPath.c_str());
        return;
    }
    Disconnect();  // served once this callback returns
    if (!CMemoryChecker::IsValidMemory(m_pSession, nullptr, FALSE)) return;
    m_pSession->GetDP()->FireOnConnect(m_pSession, error ? kFail : ZYV_OK);
}

// ---- the event channel ----

CNethrimoEventClient::CNethrimoEventClient(CZyvSession* session) : CSimpleTCPClient(8192, 1024), m_pSession(session) {}

CNethrimoEventClient::~CNethrimoEventClient() { Disconnect(); }

// Returns the kind of a block, 1 to 4, or 0 for one it does not know. A block is the four-byte
// tag, its zero byte included, and three big-endian words, hence the minimum of 16 bytes. Words of
// 10, 48 and 96 give 3, while 10, 48 and 95 give 0. The words are filled only once the length and
// the tag have matched.
int CNethrimoEventClient::Classify(const void* data, UINT length, DWORD words[3]) {
    if (!data || length < 16) return 0;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (std::memcmp(p, "ZYV\0", 4) != 0) return 0;
    for (int i = 0; i < 3; ++i) {
        const BYTE* w = p + 4 + 4 * i;
        // Each byte is widened to DWORD before the shift; as a plain int, a first byte of 0x80 or
        // more would be shifted into the sign bit.
        words[i] = (DWORD(w[0]) << 24) | (DWORD(w[1]) << 16) | (DWORD(w[2]) << 8) | DWORD(w[3]);
    }
    if (words[0] != 10) return 0;
    if (words[1] == 16) return 1;
    if (words[1] == 32) return 2;
    if (words[1] == 48 && words[2] == 96) return 3;
    if (words[1] == 64 && words[2] == 0) return 4;
    return 0;
}

void CNethrimoEventClient::OnConnect(int error) {
    if (!CMemoryChecker::IsValidMemory(m_pSession, nullptr, FALSE)) return;
    m_pSession->GetDP()->FireOnConnect(m_pSession, error ? kFail : ZYV_OK);
}

void CNethrimoEventClient::OnDisconnect(int) {
    if (!CMemoryChecker::IsValidMemory(m_pSession, nullptr, FALSE)) return;
    m_pSession->GetDP()->FireOnDisconnect(m_pSession, kFail);
}

void CNethrimoEventClient::OnReceive(void* data, UINT length) {
    DWORD words[3];
    // The four kinds raise nothing; other blocks, short ones included, are
    // dropped. The client is never connected: these cameras report no device
    // events, and the session opens nothing but RTSP.
    (void)Classify(data, length, words);
}

// ---- sessions ----

CNethrimoSession::~CNethrimoSession() {
    // The clients go first, while the rest of the session still exists: each channel client holds
    // a plain pointer back to it and uses m_bLost when it disconnects. The event client is a raw
    // pointer owned here, so it is deleted by hand.
    m_probe.reset();
    m_rtsp.clear();
    delete m_pEventClient;
}

CNethrimo::CNethrimo() {
    m_nDPType = 1;
    const struct {
        int id;
        const char* name;
        int channels;
    } models[] = {{NETHRIMO_MODEL_CAMERA, "IP Camera", 1}, {NETHRIMO_MODEL_SERVER, "Video Server", 4}};
    for (const auto& m : models) {
        auto* spec = new CZyvModelSpec();
        CZyvModelBasicSpec& b = spec->GetBasicSpec();
        b.m_nModelID = m.id;
        b.m_strModelName = m.name;
        b.m_strVendorName = "Zyv";
        // Port 0 is used for HTTP tunnelling and port 1 for RTSP; ApplyTransport and the Connect
        // calls rely on this order.
        b.m_nCountPort = 2;
        b.m_nRtp = 2;
        spec->GetChannelSpec().m_nChannels = m.channels;
        // These are the codecs for which PathOf has a path. One added here without a path there
        // would fail each channel that selects it.
        spec->GetVideoSpec().m_codecs = {ZYV_CODEC_H264, ZYV_CODEC_MPEG4, ZYV_CODEC_MJPEG};
        spec->GetAudioInSpec().m_codecs = {ZYV_CODEC_PCM_MULAW};
        m_modelSpecs.Set(m.id, spec);
    }
}

// Ends the sessions before the plug-in object comes apart, because their clients report through
// it.
CNethrimo::~CNethrimo() { m_sessions.Clear(); }

CNethrimoSession* CNethrimo::Of(CZyvSession* s) { return m_sessions.Find(s); }

// Prepares one RTSP client per channel, the probe and the event client, and connects none of them.
// Channels count from 1 and stop at 64, the width of the channel sets. A session without a model
// spec is still created, with no channel clients.
BOOL CNethrimo::CreateDeviceSession(CZyvSession* s) {
    if (!s) return FALSE;
    CZyvModelSpec* spec = s->GetZyvModelSpec();
    const int channels = spec ? spec->GetChannelSpec().GetCountChannel() : 0;
    auto ns = std::make_unique<CNethrimoSession>(s);
    for (int ch = 1; ch <= channels && ch <= 64; ++ch) {
        auto client = std::make_unique<CNethrimoRTSP>(s, ch);
        client->SetTimeoutMs(GetTimeoutMs());
        client->SetOwner(ns.get());
        ns->m_rtsp[ch] = std::move(client);
    }
    ns->m_pEventClient = new CNethrimoEventClient(s);
    ns->m_probe = std::make_unique<CNethrimoProbe>(s);
    m_sessions.Add(s, std::move(ns));
    return TRUE;
}

void CNethrimo::DestroyDeviceSession(CZyvSession* s) {
    // Taken out of the table before it is destroyed, so Of no longer finds it while its clients
    // are stopping. An unknown session gives an empty pointer, and resetting that does nothing.
    std::unique_ptr<CNethrimoSession> ns = m_sessions.Take(s);
    ns.reset();  // waits for every client's thread
}

// Gives null for a codec without a path. The callers differ: Connect tries h264 instead, and
// SetLiveVideo fails the channel.
const char* CNethrimo::PathOf(int codecId) {
    switch (codecId) {
    case ZYV_CODEC_MJPEG: return "mjpeg";
    case ZYV_CODEC_MPEG4: return "mpeg4";
    case ZYV_CODEC_H264: return "h264";
    default: return nullptr;
    }
}

// H.264 is the answer when the model has no preset video, or has one that names no codec. With
// preset video enabled but no settings for the channel the result is 0, which has no path, so
// SetLiveVideo reports that channel as failed.
int CNethrimo::ChannelCodec(CZyvSession* s, int channel) {
    CZyvModelSpec* spec = s->GetZyvModelSpec();
    if (!spec || !spec->GetPresetVideoSpec().EnablePresetVideo()) return ZYV_CODEC_H264;
    // The channel's own settings, as its window completed the model's.
    const CZyvModelPresetVideoSpec* p = s->GetZyvPresetVideoInfo(channel);
    if (!p) return 0;
    if (p->EnablePresetVideoCodec()) return p->GetCodecID();
    return ZYV_CODEC_H264;
}

static void ApplyTransport(CZyvSession* s, CZyvRTSP& c) {
    // Set afresh for each connection, because a fall-back leaves it at 0. A model that uses the
    // tunnel therefore tries it again next time.
    c.m_wHttpTunnelPort = 0;
    CZyvModelSpec* spec = s->GetZyvModelSpec();
    if (!spec) return;
    CZyvModelBasicSpec& b = spec->GetBasicSpec();
    // Tunnelling is asked about first, then TCP, then UDP. When none applies the client keeps the
    // RTP setting it had.
    if (b.IsRtpTunnelingHTTP()) c.m_wHttpTunnelPort = s->GetDevicePort(0);
    else if (b.IsRtpTCP()) c.m_bRtpOverTcp = 1;
    else if (b.IsRtpUDP()) c.m_bRtpOverTcp = 0;
}

// The camera is connected once it answers an RTSP session on the first
// channel's path; the outcome comes with the check's OnConnect.
ZYV_RESULT CNethrimo::Connect(CZyvSession* s) {
    CNethrimoSession* ns = Of(s);
    if (!ns) return ZYV_ERR_NO_SESSION;
    // A new connection (after a loss, the manager's reconnection): what is
    // left of the channels' earlier sessions ends first, so that none of them
    // can report the device lost once the new one is up.
    for (auto& [ch, client] : ns->m_rtsp) client->Disconnect();
    // Cleared only after the old clients have been told to disconnect. Clearing it earlier would
    // let one of them count as the first loss of the new connection.
    ns->m_bLost = false;
    const char* path = PathOf(ChannelCodec(s, 1));
    // A codec without a path does not stop the check: the device can still connect, and the
    // failure appears on the channel when its video starts.
    if (!path) path = "h264";
    ApplyTransport(s, *ns->m_probe);
    ns->m_probe->SetTimeoutMs(GetTimeoutMs());
    const CString addr = s->GetDeviceAddr();
    // A start that fails at once is reported the same way as a later failure, through
    // FireOnConnect. The return value says only that the request was taken.
    if (!ns->m_probe->Connect(addr.GetString(), s->GetDevicePort(1), "", "", path)) {
        FireOnConnect(s, kFail);
        return ZYV_OK;
    }
    return ZYV_OK;
}

// Ends only the check. The channels' clients run on until SetLiveVideo stops them, the next
// Connect clears them or the session is destroyed.
ZYV_RESULT CNethrimo::Disconnect(CZyvSession* s) {
    if (CNethrimoSession* ns = Of(s)) ns->m_probe->Disconnect();
    return ZYV_OK;
}

// Connects the channels in the start set, ends those in the stop set, then reports. Failures are
// gathered in bad on the way, so one bad channel does not keep the others from starting. A start
// that gets under way is not reported here; the client's own callbacks do that later.
ZYV_RESULT CNethrimo::SetLiveVideo(CZyvSession* s, int64_t& failed) {
    CNethrimoSession* ns = Of(s);
    if (!ns) return ZYV_ERR_NO_SESSION;
    const int64_t start = s->GetVideoStart();
    const int64_t stop = s->GetVideoStop();
    int64_t bad = 0;
    CZyvModelSpec* spec = s->GetZyvModelSpec();
    if (start) {
        // The trace shows the low 32 bits of the set, so channels 33 to 64 do not appear in it.
        CConsole::Trace("CNethrimoSession::SetLiveVideo( [ Session : 0x%x, Start ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(start & 0xFFFFFFFF));
        for (int ch = 1; ch <= 64; ++ch) {
            const int64_t bit = ZyvChannelBit(ch);
            if (!(start & bit)) continue;
            const int codec = ChannelCodec(s, ch);
            const char* path = PathOf(codec);
            auto it = ns->m_rtsp.find(ch);
            // Channel 5 on the four-channel server ends here, for instance, because
            // CreateDeviceSession made no client for it.
            if (!path || it == ns->m_rtsp.end() || !spec) {
                bad |= bit;
                continue;
            }
            CNethrimoRTSP& c = *it->second;
            c.EnableVideo(TRUE);
            // The transport and the timeout are applied before Connect and on each start, so a
            // changed setting takes effect at the channel's next start.
            ApplyTransport(s, c);
            c.SetTimeoutMs(GetTimeoutMs());
            const CString addr = s->GetDeviceAddr();
            if (!c.Connect(addr.GetString(), s->GetDevicePort(1), "", "", path)) bad |= bit;
        }
    }
    if (stop) {
        CConsole::Trace("CNethrimoSession::SetLiveVideo( [ Session : 0x%x, Stop ChannelSet : 0x%x ] )\n",
                        static_cast<unsigned>(s->GetDeviceSession()), static_cast<unsigned>(stop & 0xFFFFFFFF));
        for (int ch = 1; ch <= 64; ++ch) {
            if (!(stop & ZyvChannelBit(ch))) continue;
            auto it = ns->m_rtsp.find(ch);
            // The client is disconnected before the codec is closed, since it is the source of the
            // channel's frames.
            if (it != ns->m_rtsp.end()) it->second->Disconnect();
            CloseCodec(s->GetZyvVCodec(ch));
        }
    }
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (stop & bit) FireOnLiveVideoStop(s, ch, (bad & bit) ? kFail : ZYV_OK);
        if ((start & bit) && (bad & bit)) FireOnLiveVideo(s, ch, kFail);
    }
    // Adds to the caller's set and keeps the bits already there. The return value is a failure as
    // soon as one channel failed, and the set tells which.
    failed |= bad;
    return bad ? kFail : ZYV_OK;
}

ZYV_RESULT CNethrimo::SetLiveAudio(CZyvSession* s, int64_t&) {
    CNethrimoSession* ns = Of(s);
    if (!ns) return kFail;
    const int64_t start = s->GetAudioStart();
    const int64_t stop = s->GetAudioStop();
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        auto it = ns->m_rtsp.find(ch);
        // Only switches audio on in the channel's client and opens no connection: sound shares the
        // RTSP session that SetLiveVideo starts. The start is reported by OnAudioStart.
        if ((start & bit) && it != ns->m_rtsp.end()) it->second->EnableAudio(TRUE);
        if (stop & bit) {
            if (it != ns->m_rtsp.end()) it->second->EnableAudio(FALSE);
            // Reported even for a channel that has no client, so each requested stop gets its
            // answer.
            FireOnLiveAudioStop(s, ch, ZYV_OK);
        }
    }
    return kFail;
}

// Video goes to the base class. Audio is expanded here to 16-bit samples and handed on, provided
// the session wants the channel's audio decoded.
void CNethrimo::OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* d) {
    if (!d) return;
    if (ZyvIsVideoCodec(d->nCodecID)) {
        CZyvDP::OnNetReceived(s, d);
        return;
    }
    const int ch = d->wChannel;
    // The size is checked before the buffer is made, because a negative one would turn into a huge
    // unsigned count.
    if (!(s->GetDecAudio() & ZyvChannelBit(ch)) || !d->pEncData || d->nEncSize <= 0) return;
    // Both G.711 codes hold one sample per byte: 160 bytes become 160 samples, passed on as 320
    // bytes because FireOnLiveAudioData is given a length in bytes.
    std::vector<int16_t> pcm(static_cast<size_t>(d->nEncSize));
    if (d->nCodecID == ZYV_CODEC_PCM_MULAW) {
        for (int i = 0; i < d->nEncSize; ++i) pcm[i] = static_cast<int16_t>(ZyvMuLawToPcm(d->pEncData[i]));
    } else if (d->nCodecID == ZYV_CODEC_PCM_ALAW) {
        for (int i = 0; i < d->nEncSize; ++i) pcm[i] = static_cast<int16_t>(ZyvALawToPcm(d->pEncData[i]));
    } else {
        return;  // no decoder for it here
    }
    FireOnLiveAudioData(s, ch, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)));
}

// ---- the module's one plug-in object ----

ZYV_DP_MODULE(CNethrimo)

namespace {
CNethrimo* TheDP() { return ::zyv::dp::ModuleObject<CNethrimo>::Get(); }
}  // namespace

// Settings for programs and tests: how long the camera may stay silent, in ms.
extern "C" __attribute__((visibility("default"))) void NethrimoSetTimeoutMs(int ms) {
    // Does nothing while the plug-in object does not exist. The probe takes up the new value at
    // the next Connect, and a channel's client when its video next starts.
    if (TheDP()) TheDP()->SetTimeoutMs(ms);
}

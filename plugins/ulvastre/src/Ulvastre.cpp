// CUlvastre: live video and audio, camera control, relays, the assignment
// queries and the module's one plug-in object.
#include <zyvdpm/ZyvDPModule.h>
#include "Ulvastre.h"

#include <zyvcodec/G711.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvcommon/ModelId.h>

#include <cstring>
#include <vector>

namespace {

// Can be null; the callers in this module count that as a failed request instead of calling
// through it.
CZyviSDK* Sdk() { return CSingleTone<CZyviSDK>::GetInstance(); }

// Splits a 64-bit channel set into the pair of 32-bit halves the library takes, low half first:
// 0x0000000500000003 becomes {3, 5}.
ZYVI_UINT64 SetOf(int64_t set) {
    const uint64_t v = static_cast<uint64_t>(set);
    return ZYVI_UINT64{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// A text field that fills its whole array has no terminating zero, so the length is capped at n
// and the std::string supplies the terminator that c_str() needs.
CString Text(const char* p, size_t n) { return CString(std::string(p, strnlen(p, n)).c_str()); }

// Accepts null and skips a codec whose id is 0, so callers can pass on whatever the session
// returns.
void CloseCodec(CZyvCodec* c) {
    if (c && c->GetCodecID()) c->Close();
}

}  // namespace

// ---- assignment queries ----

int CZyvNVRDP::NVRAssignModelID(CZyvSession* s, int channel) {
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return ULVASTRE_NO_MODEL;
    rec->lock.Lock(1);
    // Find returns a pointer, not a copy, so the field must be read out before Unlock. The queries
    // below follow the same pattern.
    const ZYVI_CHANNEL_INFO* b = rec->Find(channel, CNvrDeviceRecord::kCamera);
    const int v = b ? static_cast<int>(b->dwModel) : ULVASTRE_NO_MODEL;
    rec->lock.Unlock();
    return v;
}

CZyvDP* CZyvNVRDP::NVRAssignDP(CZyvSession* s, int channel) {
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    // NVRAssignModelID has released the record's lock by the time the manager is searched, so the
    // two are not held together.
    return dpm ? dpm->GetAt(dpm->FindFromModelID(NVRAssignModelID(s, channel))) : nullptr;
}

int CZyvNVRDP::NVRAssignChannel(CZyvSession* s, int channel) {
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return 0;
    rec->lock.Lock(1);
    const ZYVI_CHANNEL_INFO* b = rec->Find(channel, CNvrDeviceRecord::kCamera);
    // 0 is the answer for a missing camera as well as for an entry that stores 0.
    const int v = b ? static_cast<int>(b->dwDeviceChannel) : 0;
    rec->lock.Unlock();
    return v;
}

CString CZyvNVRDP::NVRAssignName(CZyvSession* s, int channel) {
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return CString();
    rec->lock.Lock(1);
    const ZYVI_CHANNEL_INFO* b = rec->Find(channel, CNvrDeviceRecord::kCamera);
    // The string is built under the lock because Text reads the record's own characters.
    CString v = b ? Text(b->szName, sizeof b->szName) : CString();
    rec->lock.Unlock();
    return v;
}

CString CZyvNVRDP::NVRAssignExtraText(CZyvSession* s, int channel) {
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return CString();
    rec->lock.Lock(1);
    const ZYVI_CHANNEL_INFO* b = rec->Find(channel, CNvrDeviceRecord::kCamera);
    CString v = b ? Text(b->szText3, sizeof b->szText3) : CString();
    rec->lock.Unlock();
    return v;
}

long CZyvNVRDP::NVRAssignConnectionInfo(CZyvSession* s, int channel, ZYV_CONNECTION_INFO& info) {
    CNvrDeviceRecord* rec = Record(s);
    if (!rec) return ZYV_ERR_CHANNEL_NOT_AVAILABLE;
    rec->lock.Lock(1);
    const ZYVI_CHANNEL_INFO* b = rec->Find(channel, CNvrDeviceRecord::kCamera);
    if (!b) {
        rec->lock.Unlock();
        return ZYV_ERR_CHANNEL_NOT_AVAILABLE;
    }
    // Cleared only once the camera is found, so a refused query leaves the caller's structure
    // untouched. The text copies below leave out the terminating zero and rely on this clearing
    // for it.
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.szAddress, b->szAddress, strnlen(b->szAddress, sizeof b->szAddress));
    // Keeps the low 16 bits of each value: 0x11F90 would arrive as 0x1F90.
    for (int i = 0; i < 5; ++i) info.wPort[i] = static_cast<unsigned short>(b->dwValues[i]);
    std::memcpy(info.szText1, b->szText1, strnlen(b->szText1, sizeof b->szText1));
    std::memcpy(info.szText2, b->szText2, strnlen(b->szText2, sizeof b->szText2));
    rec->lock.Unlock();
    return ZYV_OK;
}

static long IoEnable(CNvrDeviceRecord* rec, int number, int kind) {
    if (!rec) return ZYV_ERR_CHANNEL_NOT_AVAILABLE;
    rec->lock.Lock(1);
    const ZYVI_CHANNEL_INFO* b = rec->Find(number, kind);
    long r = ZYV_ERR_CHANNEL_NOT_AVAILABLE;
    // A block with device channel 0 counts as unused and stays "not available". Asked for number
    // 3, a used block that carries channel 3 gives ZYV_OK, and one that carries 4 gives
    // ZYV_ERR_FAIL.
    if (b && b->dwDeviceChannel != 0) r = static_cast<int>(b->dwChannel) == number ? ZYV_OK : ZYV_ERR_FAIL;
    rec->lock.Unlock();
    return r;
}

long CZyvNVRDP::IsSensorEnable(CZyvSession* s, int number) {
    return IoEnable(Record(s), number, CNvrDeviceRecord::kDigitalInput);
}
long CZyvNVRDP::IsRelayEnable(CZyvSession* s, int number) {
    return IoEnable(Record(s), number, CNvrDeviceRecord::kDigitalOutput);
}

// ---- CUlvastre ----

CUlvastre::CUlvastre() {
    m_nDPType = 1;
    auto* spec = new CZyvModelSpec();
    CZyvModelBasicSpec& b = spec->GetBasicSpec();
    b.m_nModelID = ULVASTRE_MODEL_NVR;
    b.m_strModelName = "NVR";
    b.m_nModelType = 1;
    b.m_strVendorName = "Zyv";
    b.m_nCountPort = 1;
    spec->GetChannelSpec().m_nChannels = 64;
    spec->GetChannelSpec().m_nMaxRelay = 64;
    spec->GetChannelSpec().m_nMaxSensor = 64;
    spec->GetVideoSpec().m_codecs = {28};
    // The events the recorder reports: motion, its sensor inputs and video loss.
    spec->GetEventSpec().m_dwSupport = 1 | 2 | 16;
    // The recorder hands pan, tilt, lens, preset and tour commands on to its
    // cameras by number; it keeps no preset or tour lists of its own.
    CZyvModelPTZSpec& p = spec->GetPTZSpec();
    p.SetPanTilt(TRUE);
    p.m_bZoom = p.m_bFocus = p.m_bIris = p.m_bPreset = p.m_bTour = TRUE;
    p.m_nMaxPreset = ULVASTRE_MAX_PRESET;
    p.m_nMaxTour = ULVASTRE_MAX_TOUR;
    m_modelSpecs.Set(ULVASTRE_MODEL_NVR, spec);
    m_modelSpecs.SetAlias(ULVASTRE_MODEL_NVR_COMPOSED, ULVASTRE_MODEL_NVR);
}

// Returns a copy, so a caller works through one unchanging set and holds no lock while it reports
// or calls the library. Without a record the set is empty, and every wanted channel then counts as
// unassigned.
static int64_t Assigned(CNvrDeviceRecord* rec) {
    if (!rec) return 0;
    rec->lock.Lock(1);
    const int64_t a = rec->assigned;
    rec->lock.Unlock();
    return a;
}

// Works from the session's own wanted, start and stop sets; the set passed in is ignored. Outcomes
// are reported channel by channel through the FireOn calls, so the return value is ZYV_OK even
// when the library refuses.
ZYV_RESULT CUlvastre::SetLiveVideo(CZyvSession* s, int64_t&) {
    const int64_t a = Assigned(Record(s));
    const long id = static_cast<long>(s->GetDeviceSession());
    const int64_t wanted = s->GetVideo();
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        // Leaves the channels that are wanted but have no entry: with 2 and 7 wanted and 1 to 4
        // assigned, only 7 gets past this line.
        if (!(wanted & bit) || (a & bit)) continue;
        const int state = s->GetChannelState(ch);
        if (state & ZYV_CHSTATE_NO_REPORT) continue;
        // A channel already marked as having video is told that it stopped; otherwise its start is
        // reported as failed.
        if (state & ZYV_CHSTATE_VIDEO) FireOnLiveVideoStop(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
        else FireOnLiveVideo(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
    }
    const int64_t start = s->GetVideoStart() & a;
    if (start) {
        CConsole::Trace("CUlvastre::SetLiveVideo( [ Session : 0x%x, Start ChannelSet : 0x%llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(start));
        CZyviSDK* sdk = Sdk();
        // One call starts the whole set, so its single result is reported for each channel in it.
        const bool ok = sdk && sdk->GetLiveVideo(id, SetOf(start), ZYVI_UINT64{0, 0});
        for (int ch = 1; ch <= 64; ++ch) {
            if (!(start & ZyvChannelBit(ch))) continue;
            // The int channel selects the override further down, which also raises the channel's
            // standing conditions after a success. The assignment notification follows the start
            // report and is left out on failure.
            FireOnLiveVideo(s, ch, ok ? ZYV_OK : ZYV_ERR_FAIL);
            if (ok) FireOnInitZyvNVRAssignNotification(s, ch, ZYV_OK);
        }
    }
    const int64_t stop = s->GetVideoStop() & a;
    if (stop) {
        CConsole::Trace("CUlvastre::SetLiveVideo( [ Session : 0x%x, Stop ChannelSet : 0x%llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(stop));
        CZyviSDK* sdk = Sdk();
        const bool ok = sdk && sdk->LiveVideoStop(id, SetOf(stop), ZYVI_UINT64{0, 0});
        for (int ch = 1; ch <= 64; ++ch) {
            if (!(stop & ZyvChannelBit(ch))) continue;
            FireOnLiveVideoStop(s, ch, ok ? ZYV_OK : ZYV_ERR_FAIL);
            // The codec is closed even if the library refused the stop.
            CloseCodec(s->GetZyvVCodec(ch));
        }
    }
    return ZYV_OK;
}

ZYV_RESULT CUlvastre::SetLiveAudio(CZyvSession* s, int64_t&) {
    const int64_t a = Assigned(Record(s));
    const long id = static_cast<long>(s->GetDeviceSession());
    const int64_t wanted = s->GetAudio();
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        if (!(wanted & bit) || (a & bit)) continue;
        const int state = s->GetChannelState(ch);
        if (state & ZYV_CHSTATE_NO_REPORT) continue;
        if (state & ZYV_CHSTATE_AUDIO) FireOnLiveAudioStop(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
        else FireOnLiveAudio(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
    }
    // Unlike video, sound is started and stopped with one library call per channel, so one channel
    // can fail while the others succeed.
    CZyviSDK* sdk = Sdk();
    const int64_t start = s->GetAudioStart() & a;
    if (start)
        CConsole::Trace("CUlvastre::SetLiveAudio( [ Session : 0x%x, Start ChannelSet : 0x%llx ] )\n",
                        static_cast<unsigned>(id), static_cast<unsigned long long>(start));
    const int64_t stop = s->GetAudioStop() & a;
    for (int ch = 1; ch <= 64; ++ch) {
        const int64_t bit = ZyvChannelBit(ch);
        // Start is tested first: a channel in both sets is started and its stop is skipped.
        if (start & bit) {
            const bool ok = sdk && sdk->GetLiveAudio(id, static_cast<unsigned short>(ch));
            FireOnLiveAudio(s, ch, ok ? ZYV_OK : ZYV_ERR_FAIL);
        } else if (stop & bit) {
            const bool ok = sdk && sdk->LiveAudioStop(id, static_cast<unsigned short>(ch));
            FireOnLiveAudioStop(s, ch, ok ? ZYV_OK : ZYV_ERR_FAIL);
            CloseCodec(s->GetZyvACodec(ch));
        }
    }
    return ZYV_OK;
}

ZYV_RESULT CUlvastre::ControlPTZ(CZyvSession* s, int channel, int command, int arg1, int arg2) {
    CZyviSDK* sdk = Sdk();
    if (!sdk) return ZYV_ERR_FAIL;
    const long id = static_cast<long>(s->GetDeviceSession());
    const unsigned ch = static_cast<unsigned>(channel), cmd = static_cast<unsigned>(command);
    // Both arguments are cut to 16 bits. Pan, tilt, zoom and focus use the speed, preset and tour
    // use the number, and iris uses neither.
    const auto speed = static_cast<unsigned short>(arg1), number = static_cast<unsigned short>(arg2);
    int ok;
    // The code picks the library call: 14 with speed 1 goes to focus, 19 with number 7 to preset
    // 7. Codes outside 1 to 21, such as 0, 99 or a negative one, reach the last branch and are
    // sent as pan/tilt command 0 with the speed.
    if (command >= 1 && command <= 9) ok = sdk->LiveControlPanTilt(id, ch, cmd, speed);
    else if (command >= 10 && command <= 12) ok = sdk->LiveControlZoom(id, ch, cmd, speed);
    else if (command >= 13 && command <= 15) ok = sdk->LiveControlFocus(id, ch, cmd, speed);
    else if (command >= 16 && command <= 18) ok = sdk->LiveControlIris(id, ch, cmd);
    else if (command == 19) ok = sdk->LiveControlPreset(id, ch, 19, number);
    else if (command == 20 || command == 21) ok = sdk->LiveControlTour(id, ch, cmd, number);
    else ok = sdk->LiveControlPanTilt(id, ch, 0, speed);
    return ok ? ZYV_OK : ZYV_ERR_FAIL;
}

// The relay is addressed by its own number and the channel is ignored. The result covers only the
// library call; no relay report is fired here.
ZYV_RESULT CUlvastre::RelayOut(CZyvSession* s, int, int relay, int state, int) {
    CZyviSDK* sdk = Sdk();
    const long id = static_cast<long>(s->GetDeviceSession());
    return sdk && sdk->LiveControlRelay(id, static_cast<unsigned>(relay), state) ? ZYV_OK : ZYV_ERR_FAIL;
}

void CUlvastre::FireOnLiveVideo(CZyvSession* s, int channel, long result) {
    // The start is reported before the conditions, so the receiver learns that the channel is live
    // before its events arrive.
    CZyvNVRDP::FireOnLiveVideo(s, channel, result);
    if (result == ZYV_OK) RaiseStandingConditions(s, channel, false);
}

void CUlvastre::OnNetReceived(CZyvSession* s, ZYV_ENC_DATA* data) {
    if (!data) return;
    if (ZyvIsVideoCodec(data->nCodecID)) {
        CZyvDP::OnNetReceived(s, data);
        return;
    }
    const int c = data->wChannel;
    // Sound is dropped unless the session wants it decoded for this channel.
    if (!(s->GetDecAudio() & ZyvChannelBit(c))) return;
    const int vendor = ZyvModelVendorCode(NVRAssignModelID(s, c));
    // For these two vendor codes the payload is passed on as it came, before the codec id is
    // looked at.
    if (vendor == 9 || vendor == 14) {
        FireOnLiveAudioData(s, c, data->pEncData, data->nEncSize);
        return;
    }
    // The NVR's audio is G.711 mu-law; the codec library decodes video only.
    if (data->nCodecID != ZYV_CODEC_PCM_MULAW || data->nEncSize <= 0) return;
    // The size check above matters here: a negative size would convert to an enormous element
    // count.
    std::vector<int16_t> pcm(static_cast<size_t>(data->nEncSize));
    // Each byte expands to one 16-bit sample, so 160 bytes in give 320 bytes out.
    for (int i = 0; i < data->nEncSize; ++i)
        pcm[static_cast<size_t>(i)] = static_cast<int16_t>(ZyvMuLawToPcm(data->pEncData[i]));
    // The length is in bytes, not samples, and the buffer lives only until this method returns.
    FireOnLiveAudioData(s, c, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)));
}

// ---- frames ----
//
// Each frame gets its own record on the stack: the net queue copies the record
// and the data it points to before PostQueue returns, so neither a record
// shared between threads nor a pointer into the library's frame buffer
// outlives this call.

static bool FillFrame(CZyvSession* s, const BYTE* frame, ZYV_ENC_DATA& r, bool audio) {
    ZYVI_FRAME_HEADER h;
    ZyviGetFrameHeader(frame, &h);
    // Must come before any use of the channel, since callers index a 64-entry array with it. On
    // this path r is still uninitialised, so callers have to test the result before they read r.
    if (h.wChannel < 1 || h.wChannel > 64 || s->IsInvalidVideoChannel(h.wChannel)) return false;
    // A side effect of each accepted frame, video or audio: the session's time zone follows the
    // frame header.
    s->GetZyvTimeZone().SetTimeZone(h.nZone, h.byDst != 0);
    // Fields that one kind of frame does not set, such as the event flags of sound, are 0 because
    // of this.
    std::memset(&r, 0, sizeof r);
    r.wChannel = h.wChannel;
    r.nTime = static_cast<int32_t>(h.dwTime);
    r.wMilliSec = h.wMillisecond;
    r.nTimeZone = h.nZone;
    r.bDST = h.byDst;
    r.nCodecID = static_cast<int32_t>(h.dwCodec);
    r.pEncData = const_cast<BYTE*>(frame + ZYVI_FRAME_HEADER_SIZE);
    r.nEncSize = static_cast<int32_t>(h.dwLength);
    if (audio) {
        // For sound, the header's width and height fields travel as the two general parameters;
        // the frame type and live mark stay 0.
        r.nParam1 = h.wWidth;
        r.nParam2 = h.wHeight;
    } else {
        // Header type 0 becomes 1, which marks a key frame, and any other type becomes 2.
        r.bFrameType = h.byType ? 2 : 1;
        r.bLive = 1;
    }
    return true;
}

void CUlvastreNotifier::OnNVRVideoEx(CZyvSession* s, const BYTE* frame) {
    ZYV_ENC_DATA r;
    // The order of the tests matters: nCodecID is only valid once FillFrame has succeeded.
    if (!FillFrame(s, frame, r, false) || r.nCodecID == 0) return;
    // The flags are atomic, so the network thread reads them without the record's lock. Channels 1
    // to 64 map to indexes 0 to 63, and without a record the flags stay 0.
    if (CNvrDeviceRecord* rec = Owner()->Record(s)) r.wEventFlag = rec->eventFlags[r.wChannel - 1].load();
    // A channel without a queue loses the frame silently.
    if (CZyvNetQueue* q = s->GetZyvNetQueue(r.wChannel)) q->PostQueue(&r);
}

void CUlvastreNotifier::OnNVRAudioEx(CZyvSession* s, const BYTE* frame) {
    ZYV_ENC_DATA r;
    if (!FillFrame(s, frame, r, true) || r.nEncSize == 0) return;
    // Sound goes into the same per-channel queue as video; OnNetReceived separates them again by
    // codec id.
    if (CZyvNetQueue* q = s->GetZyvNetQueue(r.wChannel)) q->PostQueue(&r);
}

// ---- the module's one plug-in object ----

ZYV_DP_MODULE(CUlvastre)

namespace {
CUlvastre* TheDP() { return ::zyv::dp::ModuleObject<CUlvastre>::Get(); }
}  // namespace

// Settings for programs and tests: the connect timeout in milliseconds (0 the default).
extern "C" __attribute__((visibility("default"))) void UlvastreSetConnectTimeoutMs(int ms) {
    // Does nothing while there is no plug-in object, so the setting is not kept for later.
    // Negative values select the default of 15000 just as 0 does.
    if (TheDP()) TheDP()->SetConnectTimeoutMs(ms);
}

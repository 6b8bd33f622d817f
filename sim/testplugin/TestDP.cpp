// ZyvTestDP: a device whose live video is an H.264 file, played in a loop on
// every started channel (1..4) at the rate given as the device's port
// (25 frames a second when 0). Tests steer it through ZyvTestDPControl.
#include <win/version.h>
#include <zyvdpm/ZyvDPModule.h>
#include <zyvdpm/ZyvDPM.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

ZYV_VERSION_RESOURCE(1, 0, 0, 7, 1, 0, 0, 7, "040904b0",
                     "FileDescription\0Test device plug-in\0"
                     "ProductName\0ZyvTestDP\0");

namespace {

constexpr int kModelID = 0x7E01;
constexpr int kChannels = 4;
constexpr int kMaxPreset = 8, kMaxTour = 4;

struct Packet {
    std::vector<BYTE> data;
    bool key;
};

bool ReadFile(const std::string& path, std::vector<Packet>& out, int* codec) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(fmt, nullptr) >= 0;
    int stream = ok ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (stream >= 0) {
        *codec = fmt->streams[stream]->codecpar->codec_id == AV_CODEC_ID_H264 ? 28 : 13;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && pkt->size > 0)
                out.push_back(
                    {std::vector<BYTE>(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return !out.empty();
}

class CTestDP;

// One device: its packets and its player thread.
struct Device {
    CZyvSession* session = nullptr;
    std::string address;
    int fps = 25;
    std::vector<Packet> packets;
    int codec = 28;
    std::mutex lock;
    std::condition_variable cv;
    std::thread player;
    bool stop = false;
    int64_t channels = 0;  // playing
    ZYV_ENC_DATA records[kChannels] = {};
    size_t next = 0;
};

// The presets and guard tours a device stores, and how it answers.
struct PtzStore {
    std::map<int, std::string> presets;  // number -> name
    struct Tour {
        std::string name;
        std::vector<ZYV_PTZ_PRESET> steps;
    };
    std::map<int, Tour> tours;
    int failNext = 0;  // store and remove requests answered with a failure
    int delayMs = 0;   // every preset and tour answer comes this late
    // What the head was told: the tour running (0 none), the last preset
    // moved to, and every command code with its number, in order.
    int runningTour = 0;
    int lastPreset = 0;
    std::vector<std::pair<int, int>> commands;
};

// The video options a device keeps: format, resolution, quality and frame
// rate (the option ids of the model's video description).
struct VideoState {
    int codec = 28, resolution = 1, quality = 3, framerate = 25;
    int sets = 0;  // set requests taken
};

struct Control {
    int refuse = 0;    // connects to refuse
    int connects = 0;  // connects that succeeded
    PtzStore ptz;
    VideoState video;
};

std::mutex g_lock;
std::map<std::string, Control> g_control;
std::map<DWORD, Device*> g_devices;
DWORD g_nextId = 1;

class CTestDP : public CZyvDP {
public:
    CTestDP() {
        m_nDPType = 1;
        auto* spec = new CZyvModelSpec();
        CZyvModelBasicSpec& b = spec->GetBasicSpec();
        b.m_nModelID = kModelID;
        b.m_strModelName = "Test camera";
        b.m_nVendorID = 0x7E;
        b.m_strVendorName = "Test";
        b.m_strFirmware = "1.0";
        b.m_nCountPort = 1;
        spec->GetChannelSpec().m_nChannels = kChannels;
        spec->GetChannelSpec().m_nMaxRelay = 1;
        spec->GetChannelSpec().m_nMaxSensor = 1;
        // Video options it tells and takes (it keeps them; the stream stays the file's).
        CZyvModelVideoSpec& v = spec->GetVideoSpec();
        v.m_codecs = {28, 8};
        v.m_resolutions = {CZyvModelVideoOption(1, 0, "352x240"), CZyvModelVideoOption(2, 0, "704x480")};
        v.m_framerates = {CZyvModelVideoOption(25, 25, "25"), CZyvModelVideoOption(15, 15, "15"),
                          CZyvModelVideoOption(5, 5, "5")};
        v.m_qualities = {CZyvModelVideoOption(3, 3, "Высокое"), CZyvModelVideoOption(1, 1, "Низкое")};
        v.m_nGet = v.m_nSet = ZYV_VIDEO_OPTION_CODEC | ZYV_VIDEO_OPTION_RESOLUTION | ZYV_VIDEO_OPTION_FRAMERATE |
                              ZYV_VIDEO_OPTION_QUALITY;
        // Motion and the text input: the event signals the camera reports.
        spec->GetEventSpec().m_dwSupport = 1 | 128;
        // A head that stores its presets and guard tours.
        CZyvModelPTZSpec& p = spec->GetPTZSpec();
        p.m_bPreset = p.m_bPresetSetup = p.m_bTour = p.m_bTourSetup = TRUE;
        p.m_nMaxPreset = kMaxPreset;
        p.m_nMaxTour = kMaxTour;
        m_modelSpecs.Set(kModelID, spec);
    }

    BOOL InitDP() override { return TRUE; }
    void DeinitDP() override {}
    void Hook1(DWORD) override {}
    void Hook2(DWORD) override {}

    BOOL CreateDeviceSession(CZyvSession* s) override {
        auto* d = new Device();
        d->session = s;
        d->address = static_cast<const char*>(s->GetDeviceAddr());
        d->fps = s->GetDevicePort(0) ? s->GetDevicePort(0) : 25;
        std::lock_guard<std::mutex> g(g_lock);
        const DWORD id = g_nextId++;
        g_devices[id] = d;
        s->SetDeviceSession(id);
        return TRUE;
    }

    void DestroyDeviceSession(CZyvSession* s) override {
        Device* d = Take(s);
        if (!d) return;
        StopPlayer(d);
        delete d;
        s->SetDeviceSession(0);
    }

    ZYV_RESULT Connect(CZyvSession* s) override {
        Device* d = Find(s);
        if (!d) return ZYV_ERR_NO_SESSION;
        {
            std::lock_guard<std::mutex> g(g_lock);
            Control& c = g_control[d->address];
            if (c.refuse > 0) {
                --c.refuse;
                FireOnConnect(s, static_cast<long>(0x800003ED));
                return ZYV_OK;
            }
        }
        if (d->packets.empty() && !ReadFile(d->address, d->packets, &d->codec)) {
            FireOnConnect(s, static_cast<long>(0x800003ED));
            return ZYV_OK;
        }
        {
            std::lock_guard<std::mutex> g(g_lock);
            ++g_control[d->address].connects;
        }
        StartPlayer(d);
        FireOnConnect(s, ZYV_OK);
        return ZYV_OK;
    }

    ZYV_RESULT Disconnect(CZyvSession* s) override {
        if (Device* d = Find(s)) StopPlayer(d);
        return ZYV_OK;
    }

    ZYV_RESULT SetLiveVideo(CZyvSession* s, int64_t&) override {
        Device* d = Find(s);
        if (!d) return ZYV_ERR_NO_SESSION;
        const int64_t start = s->GetVideoStart(), stop = s->GetVideoStop();
        for (int ch = 1; ch <= 64; ++ch) {
            const int64_t bit = ZyvChannelBit(ch);
            if (stop & bit) {
                {
                    std::lock_guard<std::mutex> g(d->lock);
                    d->channels &= ~bit;
                }
                FireOnLiveVideoStop(s, ch, ZYV_OK);
            } else if (start & bit) {
                if (ch > kChannels) {
                    if (s->GetChannelState(ch) & ZYV_CHSTATE_NO_REPORT) continue;
                    if (s->GetChannelState(ch) & ZYV_CHSTATE_VIDEO)
                        FireOnLiveVideoStop(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
                    else FireOnLiveVideo(s, ch, ZYV_ERR_CHANNEL_NOT_AVAILABLE);
                    continue;
                }
                FireOnLiveVideo(s, ch, ZYV_OK);
                std::lock_guard<std::mutex> g(d->lock);
                d->channels |= bit;
            }
        }
        return ZYV_OK;
    }

    ZYV_RESULT SetLiveAudio(CZyvSession*, int64_t&) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT SetMic(CZyvSession*, int64_t&) override { return ZYV_ERR_NOT_SUPPORTED; }
    ZYV_RESULT GetVideoInfo(CZyvSession* s, int ch) override {
        VideoState v;
        {
            std::lock_guard<std::mutex> g(g_lock);
            VideoState* st = VideoOf(s);
            if (!st) return ZYV_ERR_NO_SESSION;
            v = *st;
        }
        FireOnGetVideoInfo(s, ch, v.codec, v.resolution, v.quality, v.framerate, ZYV_OK);
        return ZYV_OK;
    }
    // Keeps the options when each is one the model lists; refuses otherwise.
    ZYV_RESULT SetVideoInfo(CZyvSession* s, int ch, int codec, int resolution, int quality, int framerate) override {
        CZyvModelSpec* spec = GetDPModelSpec().Get(kModelID);
        if (!spec) return ZYV_ERR_FAIL;
        const CZyvModelVideoSpec& v = spec->GetVideoSpec();
        auto listed = [](const std::vector<CZyvModelVideoOption>& options, int id) {
            for (const CZyvModelVideoOption& o : options)
                if (o.GetID() == id) return true;
            return false;
        };
        bool known =
            listed(v.m_resolutions, resolution) && listed(v.m_qualities, quality) && listed(v.m_framerates, framerate);
        known = known && std::find(v.m_codecs.begin(), v.m_codecs.end(), codec) != v.m_codecs.end();
        {
            std::lock_guard<std::mutex> g(g_lock);
            VideoState* st = VideoOf(s);
            if (!st) return ZYV_ERR_NO_SESSION;
            if (known) {
                st->codec = codec;
                st->resolution = resolution;
                st->quality = quality;
                st->framerate = framerate;
                ++st->sets;
            }
        }
        FireOnSetVideoInfo(s, ch, known ? ZYV_OK : ZYV_ERR_INVALID_ARG);
        return ZYV_OK;
    }
    // The head runs the stored presets and tours only: go to a stored
    // preset (19), start a stored tour (20), stop the running one (21);
    // anything else, or a number it does not hold, is refused.
    ZYV_RESULT ControlPTZ(CZyvSession* s, int ch, int command, int, int number) override {
        long result = ZYV_OK;
        {
            std::lock_guard<std::mutex> g(g_lock);
            PtzStore* st = StoreOf(s);
            if (!st) return ZYV_ERR_NO_SESSION;
            st->commands.emplace_back(command, number);
            if (command == 19 && st->presets.count(number)) st->lastPreset = number;
            else if (command == 20 && st->tours.count(number)) st->runningTour = number;
            else if (command == 21 && st->runningTour != 0) st->runningTour = 0;
            else result = ZYV_ERR_NOT_SUPPORTED;
        }
        FireOnControlPTZ(s, ch, result);
        return ZYV_OK;
    }
    ZYV_RESULT RelayOut(CZyvSession* s, int, int relay, int state, int) override {
        FireOnRelayOut(s, ZYV_OK);
        return ZYV_OK;
    }

    // ---- the preset and tour store (answered on the manager's task thread) ----
    long GetPTZPresetInfo(CZyvSession* s, int ch, int tour) override {
        CDequeue<ZYV_PTZ_PRESET> list;
        {
            std::lock_guard<std::mutex> g(g_lock);
            PtzStore* st = StoreOf(s);
            if (!st) return ZYV_ERR_FAIL;
            if (tour == 0) {
                for (const auto& [n, name] : st->presets) *list.AddTail() = Preset(n, name, 0);
            } else if (auto it = st->tours.find(tour); it != st->tours.end()) {
                for (const ZYV_PTZ_PRESET& p : it->second.steps) *list.AddTail() = p;
            }
        }
        Delay(s);
        FireOnGetPTZPresetInfo(s, ch, ZYV_OK, tour, &list);
        return ZYV_OK;
    }
    long GetPTZTourInfo(CZyvSession* s, int ch) override {
        CDequeue<ZYV_PTZ_TOUR> list;
        {
            std::lock_guard<std::mutex> g(g_lock);
            PtzStore* st = StoreOf(s);
            if (!st) return ZYV_ERR_FAIL;
            for (const auto& [n, t] : st->tours) {
                ZYV_PTZ_TOUR* r = list.AddTail();
                *r = ZYV_PTZ_TOUR{};
                r->nNumber = n;
                std::snprintf(r->szName, sizeof r->szName, "%s", t.name.c_str());
            }
        }
        Delay(s);
        FireOnGetPTZTourInfo(s, ch, ZYV_OK, &list);
        return ZYV_OK;
    }
    long SetPTZPreset(CZyvSession* s, int ch, ZYV_PTZ_PRESET& p) override {
        return Change(
            s, ch, p.nNumber, kMaxPreset, [&](PtzStore& st) { st.presets[p.nNumber] = p.szName; },
            &CZyvDP::FireOnSetPTZPreset);
    }
    long RemovePTZPreset(CZyvSession* s, int ch, ZYV_PTZ_PRESET& p) override {
        return Change(
            s, ch, p.nNumber, kMaxPreset, [&](PtzStore& st) { st.presets.erase(p.nNumber); },
            &CZyvDP::FireOnRemovePTZPreset);
    }
    long SetPTZTour(CZyvSession* s, int ch, ZYV_PTZ_TOUR& t, CDequeue<ZYV_PTZ_PRESET>& steps) override {
        std::vector<ZYV_PTZ_PRESET> v;
        for (int i = 0; i < steps.GetCount(); ++i) v.push_back(*steps.GetAt(i));
        return Change(
            s, ch, t.nNumber, kMaxTour,
            [&](PtzStore& st) {
                st.tours[t.nNumber] = {t.szName, v};
            },
            &CZyvDP::FireOnSetPTZTour);
    }
    long RemovePTZTour(CZyvSession* s, int ch, ZYV_PTZ_TOUR& t) override {
        return Change(
            s, ch, t.nNumber, kMaxTour, [&](PtzStore& st) { st.tours.erase(t.nNumber); }, &CZyvDP::FireOnRemovePTZTour);
    }

    // The test's controls.
    void Drop(const std::string& address) {
        std::vector<Device*> hit;
        {
            std::lock_guard<std::mutex> g(g_lock);
            for (auto& [id, d] : g_devices)
                if (d->address == address) hit.push_back(d);
        }
        for (Device* d : hit) {
            StopPlayer(d);
            FireOnDisconnect(d->session, ZYV_ERR_FAIL);
        }
    }
    void PlaySound(const std::string& address, int channel, int bytes) {
        std::vector<BYTE> pcm(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i) pcm[i] = static_cast<BYTE>(i * 7 + 3);
        std::lock_guard<std::mutex> g(g_lock);
        for (auto& [id, d] : g_devices)
            if (d->address == address) FireOnLiveAudioData(d->session, channel, pcm.data(), bytes);
    }
    void RaiseEvent(const std::string& address, int code, int channel, int extra) {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto& [id, d] : g_devices)
            if (d->address == address) FireOnEvent(d->session, 1700000000, 250, code, channel, extra);
    }

private:
    static ZYV_PTZ_PRESET Preset(int number, const std::string& name, int viewTime) {
        ZYV_PTZ_PRESET p{};
        p.nNumber = number;
        std::snprintf(p.szName, sizeof p.szName, "%s", name.c_str());
        p.nViewTime = viewTime;
        return p;
    }
    static VideoState* VideoOf(CZyvSession* s) {
        auto it = g_devices.find(s->GetDeviceSession());
        return it == g_devices.end() ? nullptr : &g_control[it->second->address].video;
    }
    // The store of the session's device (under g_lock), null for none.
    static PtzStore* StoreOf(CZyvSession* s) {
        auto it = g_devices.find(s->GetDeviceSession());
        return it == g_devices.end() ? nullptr : &g_control[it->second->address].ptz;
    }
    void Delay(CZyvSession* s) {
        int ms = 0;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (PtzStore* st = StoreOf(s)) ms = st->delayMs;
        }
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // A store request: a number outside 1..max, or one of the scripted
    // failures, is answered with a failure and changes nothing.
    template <class F>
    long Change(CZyvSession* s, int ch, int number, int max, F change, void (CZyvDP::*fire)(CZyvSession*, int, long)) {
        long result = ZYV_OK;
        {
            std::lock_guard<std::mutex> g(g_lock);
            PtzStore* st = StoreOf(s);
            if (!st) return ZYV_ERR_FAIL;
            if (st->failNext > 0) {
                --st->failNext;
                result = ZYV_ERR_FAIL;
            } else if (number < 1 || number > max) {
                result = ZYV_ERR_FAIL;
            } else {
                change(*st);
            }
        }
        Delay(s);
        (this->*fire)(s, ch, result);
        return ZYV_OK;
    }
    static Device* Find(CZyvSession* s) {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_devices.find(s->GetDeviceSession());
        return it == g_devices.end() ? nullptr : it->second;
    }
    static Device* Take(CZyvSession* s) {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_devices.find(s->GetDeviceSession());
        if (it == g_devices.end()) return nullptr;
        Device* d = it->second;
        g_devices.erase(it);
        return d;
    }

    void StartPlayer(Device* d) {
        StopPlayer(d);
        d->stop = false;
        d->player = std::thread([this, d] { Play(d); });
    }
    static void StopPlayer(Device* d) {
        {
            std::lock_guard<std::mutex> g(d->lock);
            d->stop = true;
            d->channels = 0;
        }
        d->cv.notify_all();
        if (d->player.joinable()) d->player.join();
    }

    void Play(Device* d) {
        auto tick = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(1000000 / std::max(1, d->fps));
        for (;;) {
            int64_t channels;
            {
                std::unique_lock<std::mutex> g(d->lock);
                // Paced by the device's frame rate (a simulated camera's clock).
                if (d->cv.wait_until(g, tick, [d] { return d->stop; })) return;
                channels = d->channels;
            }
            tick += period;
            const Packet& p = d->packets[d->next];
            d->next = (d->next + 1) % d->packets.size();
            const auto wall = std::chrono::system_clock::now().time_since_epoch();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
            for (int ch = 1; ch <= kChannels; ++ch) {
                if (!(channels & ZyvChannelBit(ch))) continue;
                ZYV_ENC_DATA& r = d->records[ch - 1];
                r = ZYV_ENC_DATA{};
                r.wChannel = static_cast<uint16_t>(ch);
                r.nTime = static_cast<int32_t>(ms / 1000);
                r.wMilliSec = static_cast<uint16_t>(ms % 1000);
                r.bFrameType = p.key ? 1 : 2;
                r.nCodecID = d->codec;
                r.pEncData = const_cast<BYTE*>(p.data.data());
                r.nEncSize = static_cast<int32_t>(p.data.size());
                if (CZyvNetQueue* q = d->session->GetZyvNetQueue(ch)) q->PostQueue(&r);
            }
        }
    }
};

}  // namespace

ZYV_DP_MODULE(CTestDP)

namespace {
CTestDP* TheDP() { return ::zyv::dp::ModuleObject<CTestDP>::Get(); }
}  // namespace

// command 1: drop the device's connection now; 2: refuse the next value connects;
// 3: raise event code value on channel extra; 4: the number of connects so far;
// 5: report extra bytes of PCM (byte i = 7i + 3) on channel value; 6: fail the
// next value preset and tour store or remove requests; 7: answer every preset
// and tour request value ms late; 8: the number of presets stored (value 0) or
// of tours (value 1); 9: the number of steps of tour value, -1 without it;
// 10: the tour running (0 none); 11: the last stored preset moved to (0
// none); 12: the number of PTZ commands received; 13: the code of command
// value (0 first), 14: its number, -1 past the last; 15: the video option
// kept (value 0 format, 1 resolution, 2 quality, 3 frame rate); 16: the
// video option requests taken; 17: raise event code value on channel 1 with
// the argument extra (the number of a sensor input or relay output).
extern "C" __attribute__((visibility("default"))) int ZyvTestDPControl(const char* address, int command, int value,
                                                                       int extra) {
    if (!TheDP() || !address) return -1;
    switch (command) {
    case 1: TheDP()->Drop(address); return 0;
    case 2: {
        std::lock_guard<std::mutex> g(g_lock);
        g_control[address].refuse = value;
        return 0;
    }
    case 3: TheDP()->RaiseEvent(address, value, extra, 0); return 0;
    case 17: TheDP()->RaiseEvent(address, value, 1, extra); return 0;
    case 4: {
        std::lock_guard<std::mutex> g(g_lock);
        return g_control[address].connects;
    }
    case 5: TheDP()->PlaySound(address, value, extra); return 0;
    case 6:
    case 7: {
        std::lock_guard<std::mutex> g(g_lock);
        (command == 6 ? g_control[address].ptz.failNext : g_control[address].ptz.delayMs) = value;
        return 0;
    }
    case 8: {
        std::lock_guard<std::mutex> g(g_lock);
        const PtzStore& st = g_control[address].ptz;
        return static_cast<int>(value == 0 ? st.presets.size() : st.tours.size());
    }
    case 9: {
        std::lock_guard<std::mutex> g(g_lock);
        const PtzStore& st = g_control[address].ptz;
        auto it = st.tours.find(value);
        return it == st.tours.end() ? -1 : static_cast<int>(it->second.steps.size());
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: {
        std::lock_guard<std::mutex> g(g_lock);
        const PtzStore& st = g_control[address].ptz;
        if (command == 10) return st.runningTour;
        if (command == 11) return st.lastPreset;
        if (command == 12) return static_cast<int>(st.commands.size());
        if (value < 0 || value >= static_cast<int>(st.commands.size())) return -1;
        return command == 13 ? st.commands[size_t(value)].first : st.commands[size_t(value)].second;
    }
    case 15:
    case 16: {
        std::lock_guard<std::mutex> g(g_lock);
        const VideoState& v = g_control[address].video;
        if (command == 16) return v.sets;
        const int values[4] = {v.codec, v.resolution, v.quality, v.framerate};
        return value >= 0 && value < 4 ? values[value] : -1;
    }
    default: return -1;
    }
}

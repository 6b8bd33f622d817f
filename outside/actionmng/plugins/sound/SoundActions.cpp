// ZyvActSound: the alert sound (type 7). The WAV file at SoundPath (PCM, 8 to
// 32 bits) plays through the platform's wave output on a worker thread, over
// and over until SoundEnd (seconds since 1970, UTC), the last round cut there;
// a record whose end has already come plays the file once. One alert sound
// plays at a time: a newer one ends the one playing. A missing, unreadable or
// non-PCM file, or an output that cannot be opened, is a failed result; a
// sound that played reports success when it ends.
#include <actionmng/ActionMng.h>

#include <win/mmsystem.h>
#include <zyvcommon/Console.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kBlockMs = 100;  // the granularity of the cut at SoundEnd

struct Wave {
    WAVEFORMATEX format{};
    std::vector<char> data;
};

uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint16_t Le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

// The PCM of a RIFF WAVE file; false with the reason when it is none.
bool ReadWave(const std::string& path, Wave& w, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    const std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) {
        why = "is no WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t size = Le32(f.data() + at + 4);
        const size_t body = at + 8;
        if (size > f.size() - body) break;  // a cut chunk ends the file
        if (f.compare(at, 4, "fmt ") == 0 && size >= 16) {
            const uint16_t tag = Le16(f.data() + body);
            w.format.wFormatTag = WAVE_FORMAT_PCM;
            w.format.nChannels = Le16(f.data() + body + 2);
            w.format.nSamplesPerSec = Le32(f.data() + body + 4);
            w.format.nAvgBytesPerSec = Le32(f.data() + body + 8);
            w.format.nBlockAlign = Le16(f.data() + body + 12);
            w.format.wBitsPerSample = Le16(f.data() + body + 14);
            // PCM, or the extensible form of it.
            haveFormat = tag == WAVE_FORMAT_PCM || tag == 0xFFFE;
        } else if (f.compare(at, 4, "data") == 0) {
            w.data.assign(f.begin() + static_cast<long>(body), f.begin() + static_cast<long>(body + size));
        }
        at = body + size + (size & 1);
    }
    const WAVEFORMATEX& x = w.format;
    if (!haveFormat || x.nChannels == 0 || x.nSamplesPerSec == 0 || x.nBlockAlign == 0 ||
        (x.wBitsPerSample != 8 && x.wBitsPerSample != 16 && x.wBitsPerSample != 24 && x.wBitsPerSample != 32)) {
        why = "holds no PCM sound";
        return false;
    }
    w.data.resize(w.data.size() / x.nBlockAlign * x.nBlockAlign);
    if (w.data.empty()) {
        why = "holds no samples";
        return false;
    }
    return true;
}

std::atomic<unsigned> g_current{0};  // the sound that plays; older ones end

// Plays the sound until the end second (at least once); false when the output cannot be opened.
bool Play(const Wave& w, int64_t endSecond, unsigned me, std::string& why) {
    HWAVEOUT out{};
    if (waveOutOpen(&out, WAVE_MAPPER, &w.format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        why = "the sound output cannot be opened";
        return false;
    }
    const size_t block = std::max<size_t>(w.format.nBlockAlign, size_t(w.format.nAvgBytesPerSec) * kBlockMs / 1000 /
                                                                    w.format.nBlockAlign * w.format.nBlockAlign);
    CActionMng* mng = CActionMng::Running();
    auto go = [&] { return g_current.load() == me && !(mng && mng->IsStopping()); };
    // Two blocks in turn: one plays while the next waits queued.
    WAVEHDR hdr[2] = {};
    std::vector<char> buf[2] = {std::vector<char>(block), std::vector<char>(block)};
    size_t pos = 0;
    bool first = true;
    int turn = 0;
    for (;;) {
        if (!go()) break;
        if (pos >= w.data.size()) {
            pos = 0;
            first = false;
        }
        if (!first && static_cast<int64_t>(time(nullptr)) >= endSecond) break;
        WAVEHDR& h = hdr[turn];
        while (h.dwFlags & WHDR_PREPARED && !(h.dwFlags & WHDR_DONE) && go())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!go()) break;
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out, &h, sizeof h);
        const size_t n = std::min(block, w.data.size() - pos);
        std::memcpy(buf[turn].data(), w.data.data() + pos, n);
        pos += n;
        h = WAVEHDR{};
        h.lpData = buf[turn].data();
        h.dwBufferLength = static_cast<DWORD>(n);
        waveOutPrepareHeader(out, &h, sizeof h);
        waveOutWrite(out, &h, sizeof h);
        turn ^= 1;
        // A first round that reached the end of the file once and whose time is up is done.
        if (first && pos >= w.data.size() && static_cast<int64_t>(time(nullptr)) >= endSecond) break;
    }
    // What was queued plays out unless the sound was ended.
    for (WAVEHDR& h : hdr)
        while (h.dwFlags & WHDR_PREPARED && !(h.dwFlags & WHDR_DONE) && go())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waveOutReset(out);
    for (WAVEHDR& h : hdr)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out, &h, sizeof h);
    waveOutClose(out);
    return true;
}

class CSoundActions : public IZyvActionPlugin {
public:
    const char* GetName() const override { return "sound"; }
    bool Serves(int type) const override { return type == 7; }
    int Run(ACTION_PARAM& p, ReportFn report, void* ctx) override {
        CActionMng* mng = CActionMng::Running();
        if (!mng) return ACTION_RESULT_FAILED;
        const unsigned me = ++g_current;
        mng->Work([p, report, ctx, me]() mutable {
            Wave w;
            std::string why;
            bool ok = ReadWave(p.SoundPath.GetString(), w, why) && Play(w, p.SoundEnd, me, why);
            if (!ok) CConsole::Trace("Action sound: %s %s\n", p.SoundPath.GetString(), why.c_str());
            report(ctx, ok ? 0 : ACTION_RESULT_FAILED, p, nullptr);
        });
        return 0;
    }
};

CSoundActions g_plugin;

}  // namespace

extern "C" IZyvActionPlugin* GetZyvActionInterface() { return &g_plugin; }

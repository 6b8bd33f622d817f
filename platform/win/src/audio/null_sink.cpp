// The null audio device.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "pcm_sink.h"
#include "win/nullaudio.h"

namespace zyv::audio {
static std::string AudioChoice();
namespace {

// One instance serves each null output and input and the nullaudio functions. The mutex guards all
// fields, and waiters with different conditions share the one cv, so wake-ups use notify_all and
// each waiter rechecks its own condition.
struct NullState {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool pacing = true;
    size_t allowed = 0;  // bytes that may pass while held
    std::vector<uint8_t> played;
    int open = 0;
    nullaudio::DeviceState last;
    std::deque<uint8_t> fed;  // for the inputs, oldest first
    int inputs = 0;
};

NullState& State() {
    static NullState* s = new NullState;  // lives as long as any device thread
    return *s;
}

// What a null output and a null input share: the count of open ones they
// belong to, and the cancel flag (under the state's mutex).
class NullStream {
public:
    // The member pointer picks the counter: NullSink passes open and NullSource passes inputs, so
    // one base keeps both counts.
    explicit NullStream(int NullState::*count) : count_(count) {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        ++(s.*count_);
    }
    ~NullStream() {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        --(s.*count_);
        s.cv.notify_all();
    }
    NullStream(const NullStream&) = delete;
    NullStream& operator=(const NullStream&) = delete;
    // The flag is set under the mutex so that a waiter cannot miss it between testing its
    // condition and going to sleep. It stays set until ResumeStream, so later waits end at once
    // too.
    void CancelStream() {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        cancelled_ = true;
        s.cv.notify_all();
    }
    void ResumeStream() {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        cancelled_ = false;
    }

protected:
    bool cancelled_ = false;

private:
    int NullState::*count_;
};

class NullSink final : public PcmSink, private NullStream {
public:
    explicit NullSink(const PcmFormat& f) : NullStream(&NullState::open), format_(f) {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        // The record outlives the sink, so LastDevice still answers after a close; the next open
        // replaces it.
        s.last = nullaudio::DeviceState{};
        s.last.channels = WORD(f.channels);
        s.last.samplesPerSec = f.rate;
        s.last.bitsPerSample = WORD(f.bits);
    }

    bool Play(const uint8_t* data, size_t bytes) override {
        NullState& s = State();
        std::unique_lock<std::mutex> lk(s.m);
        // While held, a block passes whole or not at all: with 1000 bytes allowed, a block of 1764
        // waits until Allow adds 764 more.
        s.cv.wait(lk, [&] { return cancelled_ || !s.held || s.allowed >= bytes; });
        if (cancelled_) return false;
        if (s.held) s.allowed -= bytes;
        if (s.pacing && bytes) {
            // The block's playing time: 17640 bytes at 176400 bytes per second (44.1 kHz, 16-bit
            // stereo) give 100000 microseconds. Multiplying before dividing keeps the fraction of
            // a second, which integer division would otherwise lose.
            auto span = std::chrono::microseconds(
                (long long)(bytes * 1000000ull / std::max<size_t>(1, format_.BytesPerSecond())));
            auto deadline = std::chrono::steady_clock::now() + span;
            // True here means cancelled; reaching the deadline gives false and the block counts as
            // played. The wait releases the mutex, so other streams and the nullaudio functions go
            // on meanwhile.
            if (s.cv.wait_until(lk, deadline, [&] { return cancelled_; })) return false;
        }
        // Bytes are recorded only after their time has passed, so a cancelled block leaves nothing
        // in played. The notify below wakes WaitPlayed.
        s.played.insert(s.played.end(), data, data + bytes);
        s.cv.notify_all();
        return true;
    }

    void Cancel() override { CancelStream(); }
    void Resume() override { ResumeStream(); }
    void SetVolume(DWORD volume) override {
        NullState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        s.last.volume = volume;
    }

private:
    PcmFormat format_;
};

// An input recording what tests feed, as soon as it is fed.
class NullSource final : public PcmSource, private NullStream {
public:
    explicit NullSource(const PcmFormat& f)
        : NullStream(&NullState::inputs), frame_(std::max<size_t>(1, f.FrameBytes())) {}

    size_t Read(uint8_t* data, size_t bytes) override {
        // With 4-byte frames a request for 1023 bytes becomes 1020; one shorter than a frame
        // returns 0 without waiting.
        bytes -= bytes % frame_;
        NullState& s = State();
        std::unique_lock<std::mutex> lk(s.m);
        size_t got = 0;
        while (got < bytes) {
            // Waits for a single frame, not the whole request, so that data is taken as it is fed
            // and a cancel can return what came so far.
            s.cv.wait(lk, [&] { return cancelled_ || s.fed.size() >= frame_; });
            if (cancelled_) break;
            size_t n = std::min(bytes - got, s.fed.size());
            // With 4-byte frames and 10 bytes fed, 8 are taken and 2 stay until Feed completes
            // their frame.
            n -= n % frame_;
            std::copy_n(s.fed.begin(), n, data + got);
            s.fed.erase(s.fed.begin(), s.fed.begin() + static_cast<long>(n));
            got += n;
        }
        s.cv.notify_all();
        return got;
    }
    void Cancel() override { CancelStream(); }
    void Resume() override { ResumeStream(); }

private:
    size_t frame_;
};

}  // namespace

std::unique_ptr<PcmSource> OpenNullSource(const PcmFormat& f) {
    if (!PcmFormatSupported(f)) return nullptr;
    return std::make_unique<NullSource>(f);
}

std::unique_ptr<PcmSource> OpenPcmSource(const PcmFormat& f) {
    std::string choice = AudioChoice();
    if (choice == "null") return OpenNullSource(f);
    if (choice == "alsa") return OpenAlsaSource(f);
    // Reached for any setting other than the two names above. A failed ALSA open falls back to the
    // null input here, while a forced "alsa" returns null instead.
    if (AlsaUsable())
        if (auto source = OpenAlsaSource(f)) return source;
    return OpenNullSource(f);
}

std::unique_ptr<PcmSink> OpenNullSink(const PcmFormat& f) {
    if (!PcmFormatSupported(f)) return nullptr;
    return std::make_unique<NullSink>(f);
}

// An accepted format has at least one whole byte per sample and one channel, so its FrameBytes and
// BytesPerSecond are never zero.
bool PcmFormatSupported(const PcmFormat& f) {
    return (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32) && f.channels >= 1 && f.channels <= 8 &&
           f.rate >= 1000 && f.rate <= 384000;
}

// The environment is read at each call and not cached, so a change applies from the next open.
static std::string AudioChoice() {
    const char* v = std::getenv("ZYV_AUDIO");
    return v ? std::string(v) : std::string();
}

std::unique_ptr<PcmSink> OpenPcmSink(const PcmFormat& f) {
    std::string choice = AudioChoice();
    if (choice == "null") return OpenNullSink(f);
    if (choice == "alsa") return OpenAlsaSink(f);
    if (AlsaUsable()) return OpenAlsaSink(f);
    return OpenNullSink(f);
}

}  // namespace zyv::audio

namespace zyv::nullaudio {
using zyv::audio::State;

// Repeats the choice made by OpenPcmSink, and the two must stay in step. An input can still be
// null when this is false, because OpenPcmSource falls back after a failed open.
bool Active() {
    std::string choice = zyv::audio::AudioChoice();
    if (choice == "null") return true;
    if (choice == "alsa") return false;
    return !zyv::audio::AlsaUsable();
}

// Leaves the open counts, the last device and the cancel flags alone, as they follow the streams.
// Clearing held also lets a waiting Play through.
void Reset() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    s.played.clear();
    s.held = false;
    s.allowed = 0;
    s.pacing = true;
    s.fed.clear();
    s.cv.notify_all();
}

void Hold(bool on) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    s.held = on;
    // Cleared both ways, so a new hold starts with no allowance. Call Allow after Hold, not
    // before.
    s.allowed = 0;
    s.cv.notify_all();
}

void Allow(size_t bytes) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    s.allowed += bytes;
    s.cv.notify_all();
}

// Applies to blocks that have yet to pass the gate in Play; one already waiting out its time keeps
// its deadline.
void SetPacing(bool on) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    s.pacing = on;
    s.cv.notify_all();
}

std::vector<uint8_t> Played() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    return s.played;
}

// Counts everything played since the last Reset, not since this call: after 4000 bytes, waiting
// for 1000 more means asking for 5000. False means the timeout came first.
bool WaitPlayed(size_t bytes, DWORD timeoutMs) {
    auto& s = State();
    std::unique_lock<std::mutex> lk(s.m);
    return s.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return s.played.size() >= bytes; });
}

int OpenDevices() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    return s.open;
}

DeviceState LastDevice() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    return s.last;
}

// All null inputs draw from this one queue, so two open inputs divide the bytes between them. The
// bytes need not end on a frame boundary.
void Feed(const uint8_t* data, size_t bytes) {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    s.fed.insert(s.fed.end(), data, data + bytes);
    s.cv.notify_all();
}

size_t FedPending() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    return s.fed.size();
}

int OpenInputs() {
    auto& s = State();
    std::lock_guard<std::mutex> g(s.m);
    return s.inputs;
}

}  // namespace zyv::nullaudio

// What the RUVORO tests share: the simulated recorder's media (made once per
// process), ffmpeg's own decoding of its G.726 sound, a listener that keeps
// what the client reported, and byte fixtures written as hex.
#pragma once

#include <playeradapters/RuvoroClient.h>

#include <ruvorosim/RuvoroSim.h>
#include <zyvtest/ScratchFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ruvorotest {

// Splits on white space and reads each token as base 16, so bytes need a space between them: "0a
// 0b" gives two bytes, while "0a0b" would be one number cut down to 0x0b. Empty text gives an
// empty vector, and a token that does not start as a hex number makes std::stoul throw.
inline std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

// One folder for the whole process, made by the first call. Tests share it, so a file name used
// twice meets the earlier test's file.
inline const std::string& Scratch() {
    static const std::string dir = zyvtest::NewScratchFolder("ruvoro-test");
    return dir;
}

// 704 x 480, four seconds, G.726-24 sound.
inline std::shared_ptr<const ruvorosim::RuvoroMedia> Media() {
    // The lambda runs once, and a failed generation is kept as null as well. Its message appears
    // only in the test that asked first, so callers check the pointer themselves.
    static std::shared_ptr<const ruvorosim::RuvoroMedia> media = [] {
        std::string error;
        auto m = ruvorosim::RuvoroMedia::Generate(704, 480, 4, Scratch(), &error);
        EXPECT_TRUE(m) << error;
        return m;
    }();
    return media;
}

// A file that cannot be opened reads as empty, the same as one without bytes.
inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Opening without an append flag truncates, so nothing of a longer earlier file remains.
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ffmpeg's g726le decoding of bytes, as 16-bit samples.
inline std::vector<std::int16_t> FfmpegG726(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    // The name keeps the files of different calls apart; the same name again overwrites them.
    const std::string in = Scratch() + "/" + name + ".g726", out = in + ".s16";
    WriteFile(in, bytes);
    // A code size of 3 bits packs 8 samples into 3 bytes, so 120 bytes decode to 320 samples.
    // Standard input is closed off so that ffmpeg cannot take the test's own or wait for a key.
    const std::string cmd = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y -f g726le -code_size 3 -ar 8000 "
                            "-ac 1 -i " + in + " -f s16le -acodec pcm_s16le " + out + " </dev/null";
    // Failure gives an empty result, which a caller's size check then catches.
    if (std::system(cmd.c_str()) != 0) return {};
    const auto pcm = ReadFile(out);
    std::vector<std::int16_t> s(pcm.size() / 2);
    // The low byte comes first: 34 12 becomes 0x1234.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    return s;
}

// Polls every 5 ms on the calling thread and takes no lock, so the condition must guard what it
// reads, for instance through Listener::Get.
template <class F>
bool WaitUntil(F&& done, int ms = 60000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // One last look after the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Keeps what the client reported (copies of the frames' first bytes).
class Listener : public IRuvoroListener {
public:
    struct Frame {
        int channel = 0;
        DWORD mask = 0;
        // A plain copy of the struct, with the pointers the callback was given. Read the bytes
        // from data and audio, which are copied during the callback.
        RUVORO_FRAME record{};
        std::vector<BYTE> data, audio;
    };
    void OnLogin(DWORD, BYTE extended) override {
        std::lock_guard<std::mutex> g(m);
        logins.push_back(extended);
    }
    void OnLoginError(DWORD, int code) override {
        std::lock_guard<std::mutex> g(m);
        errors.push_back(code);
    }
    void OnDisconnected(DWORD) override {
        std::lock_guard<std::mutex> g(m);
        ++disconnects;
    }
    void OnDeviceInfo(DWORD, const BYTE*) override {
        std::lock_guard<std::mutex> g(m);
        ++deviceInfos;
    }
    void OnSetupInfo(DWORD, const BYTE*) override {
        std::lock_guard<std::mutex> g(m);
        ++setups;
    }
    void OnConfigSaved(DWORD, DWORD, BYTE) override {
        std::lock_guard<std::mutex> g(m);
        ++configSaved;
    }
    void OnSearchReply(DWORD, int kind, const BYTE* data, DWORD length) override {
        std::lock_guard<std::mutex> g(m);
        searchKinds.push_back(kind);
        // Copied here so that tests can compare the bytes after the callback has returned.
        searchData.emplace_back(data, data + length);
    }
    void OnStreamStopped(DWORD) override {
        std::lock_guard<std::mutex> g(m);
        ++streamStopped;
    }
    void OnFrame(DWORD, int channel, RUVORO_FRAME* f) override { Keep(frames, channel, 0, f); }
    // This callback brings no channel argument, so the channel comes from the record.
    void OnChannelFrame(DWORD, DWORD mask, RUVORO_FRAME* f) override { Keep(channelFrames, f->wChannel, mask, f); }
    void OnAudio(DWORD, int channel, RUVORO_FRAME* f) override { Keep(audios, channel, 0, f); }

    // Returns a copy made under the lock, so a test can walk it while callbacks add more. The
    // mutex is not recursive: calling this with m held would deadlock.
    template <class T>
    T Get(const T& field) {
        std::lock_guard<std::mutex> g(m);
        return field;
    }
    std::mutex m;
    std::vector<int> logins, errors, searchKinds;
    std::vector<std::vector<BYTE>> searchData;
    int disconnects = 0, deviceInfos = 0, setups = 0, configSaved = 0, streamStopped = 0;
    std::vector<Frame> frames, channelFrames, audios;

private:
    // Copies the bytes before taking the lock, which then covers only the push. A null pointer
    // leaves its vector empty.
    void Keep(std::vector<Frame>& into, int channel, DWORD mask, RUVORO_FRAME* f) {
        Frame k;
        k.channel = channel;
        k.mask = mask;
        k.record = *f;
        if (f->pFrameData) k.data.assign(f->pFrameData, f->pFrameData + f->dwFrameLength);
        if (f->pAudioData) k.audio.assign(f->pAudioData, f->pAudioData + f->dwAudioLength);
        std::lock_guard<std::mutex> g(m);
        into.push_back(std::move(k));
    }
};

}  // namespace ruvorotest

/*
 * Turns a recorded voice file into the 8 kHz mono samples that are played. ReadVoiceFile opens the
 * path through Open, falling back to WaveBeside for a ".vox" name, then gathers the raw data,
 * decodes it to 16-bit PCM and resamples it when rate or channel count differ. The samples are
 * handed over only at the end, so after a failure the caller has an empty vector and a reason in
 * why.
 */
#include "VoiceFile.h"

#include <zyvcodec/G711.h>

#include <re.h>
#include <rem.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The largest WAVE data read: ten minutes of 48 kHz 16-bit stereo.
constexpr size_t kMaxDataBytes = 48000u * 2 * 2 * 600;

// Only s is lowered, so tail has to be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// The ".wav" file beside a ".vox" name: the folder's first entry with the
// name's stem and that extension in any case; "" when there is none.
std::string WaveBeside(const std::string& voxPath) {
    namespace fs = std::filesystem;
    const fs::path p(voxPath);
    const std::string want = p.stem().string() + ".wav";
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty range instead of an exception,
    // and the result is "".
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path().empty() ? "." : p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() == want.size() && EndsWithNoCase(name, ".wav") &&
            name.compare(0, want.size() - 4, want, 0, want.size() - 4) == 0)
            return e.path().string();
    }
    return "";
}

// Opens the WAVE file; false with the reason.
bool Open(const std::string& path, struct aufile** af, struct aufile_prm& prm, std::string& why) {
    const int err = aufile_open(af, &prm, path.c_str(), AUFILE_READ);
    if (err == 0) return true;
    why = err == ENOSYS ? "is a WAVE file of a kind that is not played (16-bit PCM, A-law and mu-law are)"
                        : "cannot be opened as a WAVE file (" + std::string(std::strerror(err)) + ")";
    return false;
}

}  // namespace

bool ReadVoiceFile(const std::string& path, std::vector<int16_t>& samples, std::string& why) {
    samples.clear();
    struct aufile* af = nullptr;
    struct aufile_prm prm {};
    if (!Open(path, &af, prm, why)) {
        const std::string wave = EndsWithNoCase(path, ".vox") ? WaveBeside(path) : "";
        // A second failure replaces the reason, which then concerns the ".wav" file; with no such
        // file the first reason stays.
        if (wave.empty() || !Open(wave, &af, prm, why)) return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    for (;;) {
        // n goes in as the buffer's size and comes back as the bytes read; 0 marks the end of the
        // data.
        size_t n = sizeof buf;
        if (aufile_read(af, buf, &n) != 0) {
            why = "cannot be read";
            mem_deref(af);
            return false;
        }
        if (n == 0) break;
        if (data.size() + n > kMaxDataBytes) {
            why = "is longer than ten minutes";
            mem_deref(af);
            return false;
        }
        data.insert(data.end(), buf, buf + n);
    }
    mem_deref(af);
    std::vector<int16_t> pcm;
    if (prm.fmt == AUFMT_S16LE) {
        // An odd last byte is no whole sample and is dropped.
        pcm.resize(data.size() / 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    } else {
        pcm.resize(data.size());
        for (size_t i = 0; i < data.size(); ++i)
            pcm[i] = static_cast<int16_t>(prm.fmt == AUFMT_PCMA ? ZyvALawToPcm(data[i]) : ZyvMuLawToPcm(data[i]));
    }
    if (prm.channels < 1 || prm.channels > 2) {
        why = "has more than two channels";
        return false;
    }
    if (prm.srate == 8000 && prm.channels == 1) {
        samples = std::move(pcm);
    } else {
        struct auresamp rs;
        auresamp_init(&rs);
        if (auresamp_setup(&rs, prm.srate, prm.channels, 8000, 1) != 0) {
            why = "has a rate of " + std::to_string(prm.srate) + " Hz (8, 16, 24, 32 and 48 kHz are played)";
            return false;
        }
        // A whole number of the resampler's steps.
        const size_t step = static_cast<size_t>(prm.channels) * (prm.srate > 8000 ? prm.srate / 8000 : 1);
        // At 48 kHz stereo a step is 2 * 6 = 12 input samples for one output sample, so 100
        // samples are cut to 96 and give 8.
        pcm.resize(pcm.size() - pcm.size() % step);
        std::vector<int16_t> out(pcm.size() * (prm.srate < 8000 ? 8000 / prm.srate : 1) + step);
        size_t outc = out.size();
        if (!pcm.empty() && auresamp(&rs, out.data(), &outc, pcm.data(), pcm.size()) != 0) {
            why = "cannot be converted to 8 kHz";
            return false;
        }
        // Without input the resampler is not called and outc still holds the capacity.
        out.resize(pcm.empty() ? 0 : outc);
        samples = std::move(out);
    }
    // The byte limit above fits the largest format; at 8 kHz mono 16-bit it would let two hours
    // through, so the length is checked again in samples.
    if (samples.size() > kVoiceFileMaxSamples) {
        samples.clear();
        why = "is longer than ten minutes";
        return false;
    }
    return true;
}

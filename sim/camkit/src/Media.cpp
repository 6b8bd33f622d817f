/*
 * Makes synthetic test media by running ffmpeg on its built-in pattern and tone sources. Clips
 * meant to stay on disk go through RunInto, which publishes a finished file under the caller's
 * name. Media wanted in memory is written to a TempName file, read back and deleted, whether or
 * not ffmpeg succeeded. Both paths end in Run, which turns a program result into true or false
 * plus optional error text.
 */
#include "camkit/Media.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "camkit/Process.h"

namespace camkit {
namespace {

// Applies to one ffmpeg run, and a maker does one run, so a maker can block its caller for about a
// minute.
constexpr int kFfmpegTimeoutMs = 60000;

// Success needs all three: the program started, ended within the limit and returned 0. error may
// be null.
bool Run(const std::vector<std::string>& args, std::string* error) {
    ProgramResult r = RunProgram(args, kFfmpegTimeoutMs);
    if (r.started && !r.timedOut && r.exitCode == 0) return true;
    if (error) {
        *error = "ffmpeg failed";
        if (r.timedOut) *error += " (timed out)";
        // RunProgram merges stdout and stderr, so this is ffmpeg's own message; only its first 400
        // bytes are kept.
        if (!r.output.empty()) *error += ": " + r.output.substr(0, 400);
    }
    return false;
}

// Only builds a name; the caller creates the file and unlinks it. The process id keeps processes
// apart and the atomic counter keeps calls and threads apart: with TMPDIR unset or empty, process
// 812 asking first for ".ul" gets "/tmp/camkit-812-1.ul".
std::string TempName(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string base = (dir && *dir) ? dir : "/tmp";
    static std::atomic<int> counter{0};
    return base + "/camkit-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + suffix;
}

// Runs ffmpeg writing to a scratch name beside file (args' last entry), then
// renames it into place: test processes running side by side share a media
// folder, so a clip is either absent or whole, never half-written while
// another process serves it.
bool RunInto(std::vector<std::string> args, const std::string& file, std::string* error) {
    static std::atomic<int> counter{0};
    // Staying in the target's folder keeps the rename within one file system, where it replaces
    // the target in one step. The name no longer ends in the clip's extension, so args must state
    // the format with "-f".
    const std::string scratch = file + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // args is a copy, so the caller's list keeps its own last entry.
    args.back() = scratch;
    if (!Run(args, error)) {
        unlink(scratch.c_str());
        return false;
    }
    // An existing clip is replaced, so when two processes make the same one, the later rename
    // wins.
    if (std::rename(scratch.c_str(), file.c_str()) != 0) {
        unlink(scratch.c_str());
        if (error) *error = "cannot rename " + scratch + " to " + file;
        return false;
    }
    return true;
}

}  // namespace

std::string FfmpegPath() {
    const char* p = std::getenv("CAMKIT_FFMPEG");
    return (p && *p) ? p : "/usr/bin/ffmpeg";
}

// The container is Matroska whatever the file's extension, because ClipLaunch reads clips through
// matroskademux.
bool MakeVideoClip(const std::string& file, const ClipSpec& s, std::string* error) {
    std::vector<std::string> a = {FfmpegPath(),
                                  "-nostdin",
                                  "-y",
                                  "-v",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                                      ":rate=" + std::to_string(s.fps) + ":duration=" + std::to_string(s.seconds)};
    // One second between key frames at most: at 25 fps, every 25 pictures. A viewer that joins
    // midway waits no longer than that for a picture it can decode.
    const std::string gop = std::to_string(s.fps);
    switch (s.codec) {
    case VideoCodec::H264:
        // No B-frames, so pictures are stored in the order they are shown. The pixel format is
        // forced because testsrc produces RGB, from which x264 would otherwise pick 4:4:4.
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p",
                           "-g", gop, "-bf", "0"});
        break;
    case VideoCodec::Mpeg4: a.insert(a.end(), {"-c:v", "mpeg4", "-q:v", "12", "-g", gop, "-bf", "0"}); break;
    // Each JPEG stands alone, so no key frame distance is given.
    case VideoCodec::Mjpeg: a.insert(a.end(), {"-c:v", "mjpeg", "-q:v", "10", "-pix_fmt", "yuvj420p"}); break;
    }
    a.insert(a.end(), {"-f", "matroska", file});
    return RunInto(a, file, error);
}

bool MakeToneWav(const std::string& file, int seconds, std::string* error) {
    return RunInto({FfmpegPath(), "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds), "-ac", "1", "-c:a",
                    "pcm_s16le", "-f", "wav", file},
                   file, error);
}

// The source has no duration; "-frames:v" is what ends the run. On a wrong count, *frames still
// holds the pictures that were found.
bool MakeJpegFrames(int width, int height, int count, std::vector<std::string>* frames, std::string* error) {
    const std::string tmp = TempName(".mjpeg");
    const bool ok = Run({FfmpegPath(),
                         "-nostdin",
                         "-y",
                         "-v",
                         "error",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=10",
                         "-frames:v",
                         std::to_string(count),
                         "-c:v",
                         "mjpeg",
                         "-q:v",
                         "10",
                         "-pix_fmt",
                         "yuvj420p",
                         "-f",
                         "mjpeg",
                         tmp},
                        error);
    std::string data;
    const bool read = ok && ReadFile(tmp, &data);
    // Unlinked before the result is checked, so a failed run leaves no file behind either.
    unlink(tmp.c_str());
    if (!read) return false;
    *frames = SplitJpegStream(data);
    if (frames->size() != static_cast<std::size_t>(count)) {
        if (error) *error = "ffmpeg made " + std::to_string(frames->size()) + " pictures";
        return false;
    }
    return true;
}

// Headerless G.726 at 4 bits a sample: 8000 samples a second make 4000 bytes, so 2 seconds give
// about 8000 bytes.
bool MakeG726(int seconds, std::string* data, std::string* error) {
    const std::string tmp = TempName(".g726");
    const bool ok = Run({FfmpegPath(), "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds), "-ac", "1", "-c:a",
                         "g726", "-b:a", "32k", "-f", "g726", tmp},
                        error);
    const bool read = ok && ReadFile(tmp, data);
    unlink(tmp.c_str());
    // A run that exits with 0 but writes nothing counts as a failure.
    return read && !data->empty();
}

// Yields a bare elementary stream, with no container around the headers and pictures. Key frames
// are at most gop pictures apart.
bool MakeMpeg4Elementary(int width, int height, int fps, int frames, int gop, std::string* data, std::string* error) {
    const std::string tmp = TempName(".m4v");
    const bool ok =
        Run({FfmpegPath(),
             "-nostdin",
             "-y",
             "-v",
             "error",
             "-f",
             "lavfi",
             "-i",
             "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + std::to_string(fps),
             "-frames:v",
             std::to_string(frames),
             "-c:v",
             "mpeg4",
             "-q:v",
             "5",
             "-g",
             std::to_string(gop),
             "-bf",
             "0",
             "-f",
             "m4v",
             tmp},
            error);
    const bool read = ok && ReadFile(tmp, data);
    unlink(tmp.c_str());
    return read && !data->empty();
}

// Headerless mu-law, one byte a sample: 3 seconds give about 24000 bytes.
bool MakeMulaw(int seconds, std::string* data, std::string* error) {
    const std::string tmp = TempName(".ul");
    const bool ok = Run({FfmpegPath(), "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds), "-ac", "1", "-c:a",
                         "pcm_mulaw", "-f", "mulaw", tmp},
                        error);
    const bool read = ok && ReadFile(tmp, data);
    unlink(tmp.c_str());
    return read && !data->empty();
}

// Cuts from each FF D8 to the next FF D9, skipping bytes between pictures and dropping an
// unfinished last one. For 00 FF D8 11 FF D9 FF D8 22, soi is 1 and eoi is 4, giving one picture
// of 5 bytes; pos becomes 6 and the loop ends. It relies on pictures without embedded thumbnails,
// whose end marker would cut them short.
std::vector<std::string> SplitJpegStream(const std::string& data) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos + 4 <= data.size()) {
        const std::size_t soi = data.find("\xFF\xD8", pos);
        if (soi == std::string::npos) break;
        const std::size_t eoi = data.find("\xFF\xD9", soi + 2);
        if (eoi == std::string::npos) break;
        out.push_back(data.substr(soi, eoi + 2 - soi));
        pos = eoi + 2;
    }
    return out;
}

// An empty file returns true with empty data, which is why the makers test for emptiness
// themselves. If the file cannot be opened, *data is left alone.
bool ReadFile(const std::string& path, std::string* data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    *data = ss.str();
    return true;
}

// Replaces the content in place, without the scratch name and rename of RunInto.
bool WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

}  // namespace camkit

// vendrilac-sample: connects to one camera through the library, plays for a
// while, decodes what comes and prints what it got. The camera's user name
// and password come from VENDRILAC_USER and VENDRILAC_PASSWORD, never from
// the command line.
//
//   vendrilac-sample <http://host[:port]/ | rtsp://host[:port]/> <1 MPEG-4 | 2 MJPEG> <web port> [seconds]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vendrilac/VendrilacDecoder.h"
#include "vendrilac/VendrilacStreamer.h"

namespace {

// The streamer hands this struct back as the user pointer of each callback. The counters are
// atomic because callbacks run on the library's threads while main reads the totals. The decoder
// and picture have no lock: main prepares them before Play, and afterwards only OnVideo uses them.
struct Counts {
    std::atomic<int> frames{0}, keyFrames{0}, decoded{0}, decodeErrors{0}, audioBlocks{0}, events{0}, closes{0};
    CVendrilacDecoder decoder;
    std::vector<unsigned char> picture;
    int stream = 1;
};

void OnVideo(int, void* user, long, unsigned char* data, int length, int type) {
    auto* c = static_cast<Counts*>(user);
    ++c->frames;
    if (type == VENDRILAC_FRAME_KEY) ++c->keyFrames;
    int frameType = 0;
    const int rc = c->decoder.DecodeVideo(data, length, c->picture.data(), &frameType);
    // A P frame that arrives before the first key frame yields VDEC_E_NO_KEY_FRAME. That is normal
    // when joining a running stream, so it counts neither as decoded nor as an error.
    if (rc == 0) ++c->decoded;
    else if (rc != VDEC_E_NO_KEY_FRAME) ++c->decodeErrors;
}
void OnAudio(int, void* user, long, unsigned char*, int) { ++static_cast<Counts*>(user)->audioBlocks; }
void OnClose(int, SYSTEMTIME, void* user, unsigned long) { ++static_cast<Counts*>(user)->closes; }
void OnMotion(int, SYSTEMTIME, int, void* user, unsigned long) { ++static_cast<Counts*>(user)->events; }
void OnOnOff(int, SYSTEMTIME, int, void* user, unsigned long) { ++static_cast<Counts*>(user)->events; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <url> <1|2> <web port> [seconds]\n", argv[0]);
        return 2;
    }
    const char* user = std::getenv("VENDRILAC_USER");
    const char* password = std::getenv("VENDRILAC_PASSWORD");
    if (!user || !password) {
        std::fprintf(stderr, "set VENDRILAC_USER and VENDRILAC_PASSWORD\n");
        return 2;
    }
    std::string url = argv[1];
    // Connect2 takes non-const char pointers, so it gets writable copies rather than the
    // environment's own strings.
    std::string userCopy = user, passwordCopy = password;
    const int stream = std::atoi(argv[2]);
    const int webPort = std::atoi(argv[3]);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 5;

    // Declared before the streamer, so it is destroyed after it; callbacks hold its address.
    Counts counts;
    counts.stream = stream;
    CVendrilacStreamer streamer;
    int rc = streamer.Open(1, &counts);
    if (rc == 0) {
        // Callbacks are registered between Open and Connect2, so they are in place before any data
        // can arrive.
        streamer.SetCbFuncReceiveVideoData(&OnVideo);
        streamer.SetCbFuncReceiveAudioData(&OnAudio, 1024);
        streamer.SetCbFuncCloseSession(&OnClose);
        streamer.SetcbFuncMotion(&OnMotion);
        streamer.SetcbFuncSensor(&OnOnOff);
        streamer.SetcbFuncAlarm(&OnOnOff);
        rc = streamer.Connect2(url.data(), userCopy.data(), passwordCopy.data(), stream, 1, webPort);
    }
    std::printf("connect: %d\n", rc);
    if (rc != 0) return 1;
    // The array sizes are the minimum lengths the getters ask for: 24 characters for the device
    // name and 8 for each codec name.
    char name[24] = {}, codec[8] = {}, audio[8] = {};
    SIZE size{};
    int rate = 0;
    streamer.GetDeviceName(name);
    streamer.GetVideoCodecName(codec);
    streamer.GetAudioCodecName(audio);
    streamer.GetVideoResolution(&size);
    streamer.GetFrameRate(&rate);
    std::printf("camera: \"%s\" video %s %dx%d at %d fps, audio %s\n", name, codec, size.cx, size.cy, rate, audio);
    const int w = stream == 1 ? size.cx : 0, h = stream == 1 ? size.cy : 0;
    // MPEG-4 is opened with the camera's resolution, and key frames of another size are refused.
    // Open_Jpeg takes no size; the first frame sets it. On failure the run goes on, and each frame
    // then counts as a decode error.
    if (stream == 1 ? counts.decoder.Open(1, w, h, 0) : counts.decoder.Open_Jpeg(2))
        std::printf("decoder: not opened\n");
    // Two bytes per pixel: a 640x480 MPEG-4 stream gets 614400 bytes. MJPEG gets a fixed 1920x1600
    // buffer, 6144000 bytes. This must precede Play, because OnVideo writes into it.
    counts.picture.resize(stream == 1 ? static_cast<std::size_t>(w) * h * 2 : 1920u * 1600u * 2u);
    rc = streamer.Play();
    std::printf("play: %d\n", rc);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    streamer.Disconnect();
    streamer.Close();
    std::printf("frames %d (key %d), decoded %d, decode errors %d, audio blocks %d, events %d, closes %d\n",
                counts.frames.load(), counts.keyFrames.load(), counts.decoded.load(), counts.decodeErrors.load(),
                counts.audioBlocks.load(), counts.events.load(), counts.closes.load());
    // The exit code is 0 only if at least one frame came and none failed to decode.
    return counts.frames.load() > 0 && counts.decodeErrors.load() == 0 ? 0 : 1;
}

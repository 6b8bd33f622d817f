// Test media made with /usr/bin/ffmpeg: clips for the RTSP server, JPEG
// frames for Motion-JPEG server push, G.726 audio blocks.
#pragma once

#include <string>
#include <vector>

namespace camkit {

enum class VideoCodec { H264, Mpeg4, Mjpeg };

struct ClipSpec {
    VideoCodec codec = VideoCodec::H264;
    int width = 320, height = 240;
    int fps = 10;
    int seconds = 30;
};

// The ffmpeg program (environment CAMKIT_FFMPEG overrides /usr/bin/ffmpeg).
std::string FfmpegPath();

// Writes a Matroska clip of the test pattern; false with a message on failure.
// The file appears whole (written aside, then renamed), so processes sharing a
// media folder may each make a missing clip while others already serve it.
bool MakeVideoClip(const std::string& file, const ClipSpec& spec, std::string* error);
// Writes an 8 kHz mono 16-bit WAV tone of the given length, whole as above.
bool MakeToneWav(const std::string& file, int seconds, std::string* error);
// Makes count JPEG pictures of the test pattern (one per frame) in memory.
bool MakeJpegFrames(int width, int height, int count, std::vector<std::string>* frames, std::string* error);
// Makes seconds of a tone as 32 kbit/s G.726 (4 bits a sample, 8 kHz).
bool MakeG726(int seconds, std::string* data, std::string* error);

// Makes an MPEG-4 part 2 elementary stream ("m4v", no B-frames) of the test
// pattern: frames pictures at fps, a key frame every gop frames.
bool MakeMpeg4Elementary(int width, int height, int fps, int frames, int gop, std::string* data, std::string* error);
// Makes seconds of a tone as G.711 mu-law bytes (8 kHz, one byte a sample).
bool MakeMulaw(int seconds, std::string* data, std::string* error);

// Splits a stream of concatenated JPEG pictures (SOI ... EOI).
std::vector<std::string> SplitJpegStream(const std::string& data);

// Reads or writes a whole file.
bool ReadFile(const std::string& path, std::string* data);
bool WriteFile(const std::string& path, const std::string& data);

}  // namespace camkit

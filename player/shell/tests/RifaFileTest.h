// What the Rifatron file play tests share: a Rifatron-made backup file as
// the recorder's backup leaves it, a scripted file player in the SDK's
// place, and the decoded pictures it hands the view (message 5027).
#pragma once

#include <playeradapters/RifaControl.h>
#include <zyvisdk/ZyviFileFormat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace rifatest {

// The file: its header (type 1) with the channels' numbers and the first
// channel's video index of records, the first record's start at +8, the
// last one's end at +16 (UTC seconds). indexSize -1: two records.
struct RifaFileShape {
    std::vector<BYTE> channels{1, 2, 3};
    DWORD from = 0, to = 0;
    DWORD version = 0x20001;
    int indexSize = -1;
    bool corruptCompany = false;
};

inline bool WriteRifaFile(const std::string& path, const RifaFileShape& shape) {
    ZYVI_TAL_HEADER h{};
    h.dwVersion = shape.version;
    std::snprintf(h.szDeviceName, sizeof h.szDeviceName, "%s", "Rifatron DVR");
    h.dwType = 1;
    h.dwChannels = static_cast<DWORD>(shape.channels.size());
    const DWORD index = shape.indexSize < 0 ? 48 : static_cast<DWORD>(shape.indexSize);
    for (size_t i = 0; i < shape.channels.size(); ++i) {
        ZYVI_TAL_CHANNEL& c = h.channel[i];
        c.byChannel = shape.channels[i];
        std::snprintf(c.szCameraName, sizeof c.szCameraName, "Camera %u", static_cast<unsigned>(c.byChannel));
        c.dwVideoIndexOffset = ZYVI_TAL_HEADER_SIZE;
        c.dwVideoIndexSize = index;
    }
    std::vector<BYTE> bytes(ZYVI_TAL_HEADER_SIZE + index);
    ZyviBuildTalHeader(bytes.data(), h);
    if (shape.corruptCompany) bytes[4] ^= 0x20;
    BYTE* records = bytes.data() + ZYVI_TAL_HEADER_SIZE;
    if (index >= 24) std::memcpy(records + 8, &shape.from, 4);
    if (index >= 24) std::memcpy(records + (index / 24 - 1) * 24 + 16, &shape.to, 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The SDK's file player, scripted: it takes the files its open accepts and
// keeps every call as a line.
class ScriptedFilePlayer : public IRifaSdk {
public:
    DWORD openResult = RIFA_OK, startResult = RIFA_OK;
    std::vector<BYTE> blocks;  // the header's block list, 24 bytes a block
    DWORD FilePlayOpen(const char* path) override {
        Log("open " + std::string(path ? path : ""));
        return openResult;
    }
    bool FilePlayGetHeader(std::vector<BYTE>* out, int* count) override {
        *out = blocks;
        *count = static_cast<int>(blocks.size() / 24);
        return !blocks.empty();
    }
    void FilePlaySetViewVideo(int on) override { Log("view " + std::to_string(on)); }
    void FilePlaySetExportPlay(bool on, int channel) override {
        Log("export " + std::to_string(on) + " " + std::to_string(channel));
    }
    DWORD FilePlayStart(const RIFA_DATETIME& start, const RIFA_DATETIME& end, const RIFA_DATETIME& go, int zero,
                        int channels) override {
        const RIFA_DATETIME none{};
        Log(std::string("start ") + (start == none && end == none && go == none ? "whole" : "part") + " " +
            std::to_string(zero) + " " + std::to_string(channels));
        return startResult;
    }
    DWORD FilePlayControl(int control, int speed) override {
        Log("control " + std::to_string(control) + " " + std::to_string(speed));
        return RIFA_OK;
    }
    DWORD FilePlaySpeed(int speed) override {
        Log("speed " + std::to_string(speed));
        return RIFA_OK;
    }
    DWORD FilePlayGoto(const RIFA_DATETIME& at) override {
        Log("goto " + std::to_string(at.hour) + ":" + std::to_string(at.minute) + ":" + std::to_string(at.second));
        return RIFA_OK;
    }
    DWORD FilePlayStop() override {
        Log("stop");
        return RIFA_OK;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }
    int Count(const std::string& call) {
        int n = 0;
        for (const std::string& c : Calls()) n += c == call;
        return n;
    }

private:
    void Log(const std::string& line) {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(line);
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// A decoded picture of the file player: width x height of one colour (B, G,
// R) in its top half and another in its bottom half, in rows of the depth
// (16: 5-5-5), top row first for a negative height.
struct FilePicture {
    RIFA_FILE_FRAME record{};
    std::vector<BYTE> pixels;
};

inline void PutPixel(BYTE* p, int bits, const BYTE bgr[3]) {
    if (bits == 16) {
        const uint16_t v = static_cast<uint16_t>((bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | bgr[0] >> 3);
        std::memcpy(p, &v, 2);
    } else {
        p[0] = bgr[0], p[1] = bgr[1], p[2] = bgr[2];
        if (bits == 32) p[3] = 0;
    }
}

inline FilePicture MakeFilePicture(int channel, time_t t, int bits, int width, int height, const BYTE top[3],
                                   const BYTE bottom[3], bool topDown = false, WORD events = 0) {
    FilePicture f;
    struct tm l {};
    localtime_r(&t, &l);
    f.record.channel = static_cast<signed char>(channel);
    f.record.year = static_cast<WORD>(l.tm_year + 1900);
    f.record.month = static_cast<BYTE>(l.tm_mon + 1);
    f.record.day = static_cast<BYTE>(l.tm_mday);
    f.record.hour = static_cast<BYTE>(l.tm_hour);
    f.record.minute = static_cast<BYTE>(l.tm_min);
    f.record.second = static_cast<BYTE>(l.tm_sec);
    f.record.events = events;
    BITMAPINFOHEADER& h = f.record.header;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    f.pixels.assign(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        // Row y of the buffer is picture row y (top-down) or height - 1 - y.
        const int pictureRow = topDown ? y : height - 1 - y;
        const BYTE* colour = pictureRow < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x) PutPixel(&f.pixels[y * stride + x * (bits / 8)], bits, colour);
    }
    f.record.pixels = f.pixels.data();
    return f;
}

}  // namespace rifatest

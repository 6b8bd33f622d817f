/*
 * Makes the simulator's test footage and describes it frame by frame. Generate has ffmpeg write a
 * test picture and a tone to files, then hands both to Load, which cuts the video into pictures
 * with SplitAnnexB and the sound into blocks of kAudioBlockBytes. VideoHeaderAt and AudioHeaderAt
 * then build the header for the picture or block that the clip gives for a millisecond time, and
 * PutFrameHeader and GetFrameHeader convert such headers to and from bytes. Failures come back as
 * false or a null clip with a reason in the error string.
 */
#include "nvrsim/Media.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program; Run passes it on so that the child inherits the
// whole environment.
extern char** environ;

namespace nvrsim {

// The fields fill bytes 0 to 39 without a gap, and GetFrameHeader reads the same offsets, so a
// layout change must be made in both. The caller provides kFrameHeaderSize writable bytes.
void PutFrameHeader(std::uint8_t* p, const FrameHeader& h) {
    std::memset(p, 0, kFrameHeaderSize);
    PutLE32(p + 0, h.offset);
    PutLE32(p + 4, h.length);
    PutLE32(p + 8, h.time);
    PutLE16(p + 12, h.ms);
    // A negative zone travels as two's complement: -60 is stored as 0xFFC4, and the cast in
    // GetFrameHeader turns it back into -60.
    PutLE16(p + 14, static_cast<std::uint16_t>(h.zone));
    p[16] = h.dst;
    p[17] = h.type;
    PutLE16(p + 18, h.flags);
    PutLE32(p + 20, h.carried[0]);
    PutLE32(p + 24, h.carried[1]);
    PutLE16(p + 28, h.width);
    PutLE16(p + 30, h.height);
    PutLE16(p + 32, h.extra);
    PutLE16(p + 34, h.channel);
    PutLE32(p + 36, h.codec);
}

FrameHeader GetFrameHeader(const std::uint8_t* p) {
    FrameHeader h;
    h.offset = GetLE32(p + 0);
    h.length = GetLE32(p + 4);
    h.time = GetLE32(p + 8);
    h.ms = GetLE16(p + 12);
    h.zone = static_cast<std::int16_t>(GetLE16(p + 14));
    h.dst = p[16];
    h.type = p[17];
    h.flags = GetLE16(p + 18);
    h.carried[0] = GetLE32(p + 20);
    h.carried[1] = GetLE32(p + 24);
    h.width = GetLE16(p + 28);
    h.height = GetLE16(p + 30);
    h.extra = GetLE16(p + 32);
    h.channel = GetLE16(p + 34);
    h.codec = GetLE32(p + 36);
    return h;
}

namespace {

// One NAL unit, held as offsets into the scanned buffer, so it means nothing without that buffer.
struct Nal {
    std::size_t start;  // first byte of the start code
    std::size_t body;   // first byte after the start code
    // Low five bits of the NAL header byte: 0x67 gives 7 (sequence parameters), 0x65 gives 5 (key
    // picture slice).
    int type;
};

std::vector<Nal> FindNals(const std::uint8_t* d, std::size_t n) {
    std::vector<Nal> out;
    // Written as i + 3 <= n because n - 3 would wrap around for inputs shorter than three bytes.
    for (std::size_t i = 0; i + 3 <= n;) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // A four-byte start code matches at its second zero. For 00 00 00 01 at offset 0 the
            // match is at i = 1, start becomes 0 and body 4, so the extra zero goes with the new
            // unit and not the previous one.
            std::size_t start = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
            std::size_t body = i + 3;
            // A start code at the very end has no header byte to read and is left out.
            if (body < n) out.push_back({start, body, d[body] & 0x1F});
            i = body;
        } else {
            ++i;
        }
    }
    return out;
}

// first_mb_in_slice is the first Exp-Golomb number of the slice header; it is
// 0 exactly when the first bit after the NAL header byte is 1.
bool FirstSliceOfPicture(const std::uint8_t* d, std::size_t n, const Nal& nal) {
    return nal.body + 1 < n && (d[nal.body + 1] & 0x80) != 0;
}

// An empty file counts as success and leaves out empty; Load catches that later, when no pictures
// or blocks result.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Runs argv[0] with its output thrown away; true when it exited with 0.
bool Run(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn call
    // returns.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a usable path. It returns the error
    // number itself, which is why rc and not errno goes to strerror.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        *error = args[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait. Without the retry, status would still be 0, which reads as
    // a successful exit, while the child is still running.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = args[0] + " failed";
        return false;
    }
    return true;
}

}  // namespace

// The last argument must be the output path; it is replaced by a scratch name beside file, and the
// rename puts the result in place only after a successful run. Readers of file therefore see the
// old content or the complete new one. As the scratch name has no media extension, args must name
// the format with -f.
bool RunFfmpegInto(std::vector<std::string> args, const std::string& file, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    static std::atomic<unsigned> counter{0};
    // The process id separates simulators sharing a folder, the atomic counter separates calls
    // within one process.
    const std::string scratch = file + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    args.back() = scratch;
    if (!Run(args, error)) {
        ::unlink(scratch.c_str());
        return false;
    }
    if (std::rename(scratch.c_str(), file.c_str()) != 0) {
        *error = "cannot rename " + scratch + " to " + file + ": " + std::strerror(errno);
        ::unlink(scratch.c_str());
        return false;
    }
    return true;
}

// Collects the offsets where pictures begin, then copies the bytes between neighbouring cuts. With
// delimiters (type 9) each one is a cut. Without them, types 7 8 5 1 1, each slice starting at
// macroblock 0, give three units: 7 8 5 as a key picture, then each 1 alone.
std::vector<AccessUnit> SplitAnnexB(const std::uint8_t* d, std::size_t n) {
    std::vector<AccessUnit> out;
    std::vector<Nal> nals = FindNals(d, n);
    bool hasAud = false;
    for (const auto& nal : nals) hasAud |= nal.type == 9;
    std::vector<std::size_t> cuts;
    bool sliceSeen = false;
    for (const auto& nal : nals) {
        bool cut;
        if (hasAud) {
            cut = nal.type == 9;
        } else {
            bool vcl = nal.type == 1 || nal.type == 5;
            // Parameter sets open a new picture once the current one has a slice;
            // a slice opens one when its first macroblock is 0.
            cut = sliceSeen &&
                  ((nal.type == 7 || nal.type == 8 || nal.type == 6) || (vcl && FirstSliceOfPicture(d, n, nal)));
            // The reset must come before the next line: a slice that opens a picture also counts
            // as that picture's slice. After a parameter set cuts, the cleared flag keeps the
            // following sets and first slice in the same unit.
            if (cut) sliceSeen = false;
            if (vcl) sliceSeen = true;
        }
        // The first NAL opens a unit whatever its type; bytes before it belong to none.
        if (cut || cuts.empty()) cuts.push_back(nal.start);
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        std::size_t a = cuts[i], b = i + 1 < cuts.size() ? cuts[i + 1] : n;
        AccessUnit au;
        au.data.assign(d + a, d + b);
        bool slice = false;
        for (const auto& nal : nals) {
            if (nal.start < a || nal.start >= b) continue;
            if (nal.type == 5) au.key = true;
            if (nal.type == 1 || nal.type == 5) slice = true;
        }
        // Units without a slice, such as trailing parameter sets, are dropped so that every entry
        // is a picture.
        if (slice) out.push_back(std::move(au));
    }
    return out;
}

// A returned clip has at least one picture, the first a key frame, and at least one sound block.
// error must not be null here.
std::shared_ptr<const MediaClip> MediaClip::Load(const std::string& h264, const std::string& mulaw, int width,
                                                 int height, std::string* error) {
    std::vector<std::uint8_t> v, a;
    if (!ReadFile(h264, &v) || !ReadFile(mulaw, &a)) {
        *error = "cannot read the media files";
        return nullptr;
    }
    auto clip = std::make_shared<MediaClip>();
    clip->video_ = SplitAnnexB(v.data(), v.size());
    if (clip->video_.empty() || !clip->video_.front().key) {
        *error = "the video holds no pictures or does not start with a key frame";
        return nullptr;
    }
    // Leftover bytes too few for a whole block are dropped, so all blocks have equal size.
    for (std::size_t i = 0; i + kAudioBlockBytes <= a.size(); i += kAudioBlockBytes)
        clip->audio_.emplace_back(a.begin() + static_cast<std::ptrdiff_t>(i),
                                  a.begin() + static_cast<std::ptrdiff_t>(i + kAudioBlockBytes));
    if (clip->audio_.empty()) {
        *error = "the sound track is shorter than one block";
        return nullptr;
    }
    clip->width_ = width;
    clip->height_ = height;
    return clip;
}

std::shared_ptr<const MediaClip> MediaClip::Generate(const MediaOptions& o, const std::string& folder,
                                                     std::string* error) {
    if (o.width < 16 || o.height < 16 || o.seconds < 1 || o.seconds > 60 || o.videoKbps < 16) {
        *error = "bad media options";
        return nullptr;
    }
    ::mkdir(folder.c_str(), 0700);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string secs = std::to_string(o.seconds);
    const std::string rate = std::to_string(o.videoKbps) + "k";
    // The name carries the settings that change the picture, so clips with different options do
    // not overwrite each other. The tone depends only on its length, hence the shorter name below.
    const std::string h264 = folder + "/clip-" + size + "-" + rate + "-" + secs + (o.noise ? "-noise" : "") + ".h264";
    const std::string ul = folder + "/clip-" + secs + ".ul";
    // One IDR a second, no B-frames, one slice a picture, delimiters between
    // pictures: a recorder's stream as the clients expect it.
    std::vector<std::string> video = {
        o.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error",
        "-y",     "-f",       "lavfi",        "-i",        "testsrc=size=" + size + ":rate=25"};
    if (o.noise) video.insert(video.end(), {"-vf", "noise=alls=20:allf=t"});
    // With 25 pictures a second, a group of 25 gives one key frame a second: 3 seconds make 75
    // pictures, 3 of them key. The inserted delimiters send SplitAnnexB down its simpler branch.
    video.insert(video.end(), {"-t",
                               secs,
                               "-pix_fmt",
                               "yuv420p",
                               "-c:v",
                               "libx264",
                               "-preset",
                               "ultrafast",
                               "-profile:v",
                               "baseline",
                               "-g",
                               "25",
                               "-keyint_min",
                               "25",
                               "-sc_threshold",
                               "0",
                               "-bf",
                               "0",
                               "-threads",
                               "1",
                               "-b:v",
                               rate,
                               "-maxrate",
                               rate,
                               "-bufsize",
                               rate,
                               "-bsf:v",
                               "h264_metadata=aud=insert",
                               "-f",
                               "h264",
                               h264});
    if (!RunFfmpegInto(video, h264, error)) return nullptr;
    // Mono mu-law at 8000 samples a second is 8000 bytes a second, matching the rate and sample
    // size that AudioHeaderAt reports.
    if (!RunFfmpegInto({o.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=8000", "-t", secs, "-ac", "1", "-f", "mulaw", ul},
                       ul, error))
        return nullptr;
    return Load(h264, ul, o.width, o.height, error);
}

// Average over the whole clip, key frames included. If kFrameMs is 40, 25 pictures totalling 50000
// bytes last 1000 ms and give 50000.
double MediaClip::VideoBytesPerSecond() const {
    double total = 0;
    for (const auto& au : video_) total += static_cast<double>(au.data.size());
    return video_.empty() ? 0 : total * 1000.0 / (static_cast<double>(video_.size()) * kFrameMs);
}

// ms is split into seconds and remainder: 1500250 becomes time 1500 and ms 250. The length is that
// of the picture VideoAt returns for the same ms, so send the header with that picture. Fields not
// set here keep their defaults.
FrameHeader VideoHeaderAt(const MediaClip& clip, std::uint64_t ms, std::uint16_t channel, std::int16_t zone,
                          std::uint8_t dst) {
    const AccessUnit& au = clip.VideoAt(ms);
    FrameHeader h;
    h.length = static_cast<std::uint32_t>(au.data.size());
    h.time = static_cast<std::uint32_t>(ms / 1000);
    h.ms = static_cast<std::uint16_t>(ms % 1000);
    h.zone = zone;
    h.dst = dst;
    h.type = au.key ? 0 : 1;
    h.width = static_cast<std::uint16_t>(clip.Width());
    h.height = static_cast<std::uint16_t>(clip.Height());
    h.channel = channel;
    h.codec = kCodecH264;
    return h;
}

// Same time split as for video, with the width and height fields reused for the sound format.
FrameHeader AudioHeaderAt(const MediaClip& clip, std::uint64_t ms, std::uint16_t channel, std::int16_t zone,
                          std::uint8_t dst) {
    FrameHeader h;
    h.length = static_cast<std::uint32_t>(clip.AudioAt(ms).size());
    h.time = static_cast<std::uint32_t>(ms / 1000);
    h.ms = static_cast<std::uint16_t>(ms % 1000);
    h.zone = zone;
    h.dst = dst;
    h.width = 8000;  // sample rate
    h.height = 8;    // bits per sample
    h.channel = channel;
    h.codec = kCodecMuLaw;
    return h;
}

}  // namespace nvrsim

// ffprobe against an RTSP URL, bounded in time: the streams' codec lines.
#pragma once

#include <cstdlib>
#include <string>

#include "camkit/Process.h"

namespace wire {

// "codec_name,width,height" lines (audio streams: "codec_name,,") or the
// error text when ffprobe failed. ffprobe waits up to 30 s for each answer (a
// sanitizer build on a loaded machine prepares a stream slowly), within the
// program's own bound, and reads up to 3 s of the stream: on a loaded machine
// the audio may run that far ahead of the first picture, which gives the size.
inline camkit::ProgramResult Probe(const std::string& url, int timeoutMs = 90000) {
    return camkit::RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-timeout", "30000000", "-analyzeduration",
         "3000000", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", url},
        timeoutMs);
}

// A folder for the clips that stays between runs of the test executable.
inline std::string MediaFolder(const char* name) {
    const char* dir = std::getenv("ZYV_TEST_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

}  // namespace wire

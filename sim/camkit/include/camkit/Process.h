// Running a helper program (ffmpeg, ffprobe) with a bounded wait.
#pragma once

#include <string>
#include <vector>

namespace camkit {

struct ProgramResult {
    bool started = false;
    bool timedOut = false;  // killed at the deadline
    int exitCode = -1;      // -1 when it did not exit normally
    std::string output;     // stdout and stderr together
};

// Runs argv[0] (a full path) with the given arguments; stdin is /dev/null.
// The program is killed when it runs longer than timeoutMs.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace camkit

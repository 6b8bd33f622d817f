// Command line and console commands of the nvrsim program.
#pragma once

#include <string>
#include <vector>

#include "nvrsim/NvrSim.h"

namespace nvrsim {

struct Options {
    NvrSimConfig config;
    std::string passwordFile;
    std::string segmentFolder;  // --segments: write segment files of every record range here at start
    bool help = false;
    bool console = true;  // --no-console: stdin is not read; only a signal ends the program
};

// Parses argv[1..]; false with a message in error on a bad option. The
// password never comes from the command line: --password-file or the
// environment variable NVRSIM_PASSWORD.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
const char* Usage();

// Fault names as the command line and the console take them.
bool ParseFaultKind(const std::string& name, FaultKind* kind);

// Runs one console line against a running simulator; the answer goes to reply.
// Returns false for "quit".
bool RunConsoleCommand(NvrSim& sim, const std::string& line, std::string* reply);

}  // namespace nvrsim

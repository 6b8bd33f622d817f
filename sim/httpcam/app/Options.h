// Command line and console commands of the httpcamsim program.
#pragma once

#include <string>
#include <vector>

#include "httpcam/HttpCam.h"

namespace httpcam {

struct Options {
    HttpCamConfig config;
    std::string passwordFile;
    bool help = false;
};

// Parses argv[1..]; false with a message on a bad option. The password comes
// from --password-file or the environment variable HTTPCAMSIM_PASSWORD, never
// from the command line.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
const char* Usage();

// Runs one console line against a running camera; false for "quit".
bool RunConsoleCommand(HttpCam& cam, const std::string& line, std::string* reply);

// Fault names shared by the console and tests: none, garbage, stall, slow, reset.
bool ParseHttpFault(const std::string& name, camkit::HttpFaultKind* kind);

}  // namespace httpcam

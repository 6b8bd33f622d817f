// The console of the simulator programs: commands read from standard input,
// one a line, answered on standard output, until the input ends, a command
// asks to quit, or SIGINT or SIGTERM comes.
#pragma once

#include <functional>
#include <string>

namespace camkit {

// SIGINT and SIGTERM end RunConsole; SIGPIPE is ignored (a client that goes
// away mid-write must not end the program). Call before serving.
void InstallStopSignals();

// Runs each line through run, which gives the answer (printed on its own
// line unless empty) and may set *quit. Returns when the input ends, quit is
// set or a stop signal came.
void RunConsole(const std::function<std::string(const std::string& line, bool* quit)>& run);

}  // namespace camkit

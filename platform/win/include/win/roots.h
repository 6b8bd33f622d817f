// The three roots under which the system keeps its state on disk.
//
//   install root  the install folder ("InstallDir") and per-machine values
//   user root     per-user values (the user's registry hive, profile files)
//   runtime root  sockets, locks and other state of running processes
//
// One environment variable, ZYV_ROOT, moves all three: with it set they are
// $ZYV_ROOT/install, $ZYV_ROOT/user and $ZYV_ROOT/run, so tests and two test
// runs side by side never touch a user's real state. Without it the install
// root is the folder of the running program, the user root
// $XDG_CONFIG_HOME/talvora (~/.config/talvora) and the runtime root
// $XDG_RUNTIME_DIR/talvora (or /tmp/talvora-<uid>).
// Each folder is created (mode 0700 for user and runtime) on first use.
#pragma once

#include <string>

namespace zyv {

std::string InstallRoot();  // no trailing slash
std::string UserRoot();
std::string RuntimeRoot();
// The folder of the running executable (no trailing slash).
std::string ExecutableDir();
// Forget cached roots (tests that change ZYV_ROOT call this).
void ResetRoots();

}  // namespace zyv

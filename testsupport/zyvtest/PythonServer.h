// A server written in Python for tests: Debian's python3 runs a script
// that listens on loopback and prints its port as its first line; the
// process is ended with the object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zyvtest {

class PythonServer {
public:
    PythonServer() = default;
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    ~PythonServer() { Stop(); }

    // Runs the script with the arguments (its environment is this
    // process's); false when it did not print a port.
    bool Start(const char* script, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"),
                                   const_cast<char*>(script)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, "/usr/bin/python3", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        FILE* f = fdopen(out[0], "r");
        char line[32] = {};
        const bool got = f && std::fgets(line, sizeof line, f) != nullptr;
        if (f) std::fclose(f);
        port_ = got ? std::atoi(line) : 0;
        return port_ > 0;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zyvtest

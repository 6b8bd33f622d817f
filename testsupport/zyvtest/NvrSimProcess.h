// The simulated recorder (the build's nvrsim) as a process of its own, for
// the benchmarks, so that its processor time is not counted as the measured
// process's: started on a port derived from the process id, it ends when its
// input closes (when the object goes).
#pragma once

#include <zyvtest/BuildFolder.h>

#include <win/thread.h>

#include <cstdio>
#include <string>

namespace zyvtest {

struct NvrSimOptions {
    int channels = 16;
    std::string videoSize = "704x480";
    int videoKbps = 1500;
    std::string mediaFolder;  // where it makes and keeps its clips
    std::string password = "4321";
    int portSalt = 0;  // a second recorder of the same process takes another
};

class NvrSimProcess {
public:
    NvrSimProcess() = default;
    NvrSimProcess(const NvrSimProcess&) = delete;
    NvrSimProcess& operator=(const NvrSimProcess&) = delete;
    ~NvrSimProcess() {
        if (m_in) pclose(m_in);
    }

    // FALSE when the process could not be started.
    bool Start(const NvrSimOptions& o) {
        m_port = static_cast<unsigned short>(20000 + (GetCurrentProcessId() * 7 + o.portSalt) % 20000);
        const std::string cmd = "NVRSIM_PASSWORD=" + o.password + " exec " + BuiltFile("nvrsim") + " --port " +
                                std::to_string(m_port) + " --channels " + std::to_string(o.channels) + " --media " +
                                o.mediaFolder + " --video-size " + o.videoSize + " --video-kbps " +
                                std::to_string(o.videoKbps) + " >/dev/null";
        m_in = popen(cmd.c_str(), "w");
        return m_in != nullptr;
    }
    // Ends the process (its input closes) and waits for it; Start makes a
    // new one on the same port.
    void Stop() {
        if (m_in) pclose(m_in);
        m_in = nullptr;
    }
    bool IsStarted() const { return m_in != nullptr; }
    unsigned short Port() const { return m_port; }

private:
    FILE* m_in = nullptr;
    unsigned short m_port = 0;
};

}  // namespace zyvtest

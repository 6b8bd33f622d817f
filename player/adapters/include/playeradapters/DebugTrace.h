// The player's debugger trace: one trace object per source file, each call
// formats into the object's 1,024-byte buffer (cut there) and writes the
// text to the debugger output, which on this platform is the process's
// standard error.
#pragma once

#include <mutex>

class CDebugTrace {
public:
    static void Trace(CDebugTrace& trace, const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    char m_buffer[1024] = {};
    std::mutex m_lock;  // a trace object may be used by several threads of its file
};

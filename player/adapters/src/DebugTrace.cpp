#include <playeradapters/DebugTrace.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void CDebugTrace::Trace(CDebugTrace& trace, const char* format, ...) {
    std::lock_guard<std::mutex> guard(trace.m_lock);
    std::memset(trace.m_buffer, 0, sizeof trace.m_buffer);
    va_list args;
    va_start(args, format);
    std::vsnprintf(trace.m_buffer, sizeof trace.m_buffer, format, args);
    va_end(args);
    const size_t n = std::strlen(trace.m_buffer);
    // One line per trace: the debugger shows each output as a line of its own.
    std::fprintf(stderr, "%s%s", trace.m_buffer, (n && trace.m_buffer[n - 1] == '\n') ? "" : "\n");
    std::fflush(stderr);
}

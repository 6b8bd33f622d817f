// The processor time the whole process (all its threads) has used so far,
// in seconds: what the benchmarks divide by the frames they count; and that
// of the child processes it has waited for (a reference tool run through
// the shell); and that of the calling thread alone.
#pragma once

#include <sys/resource.h>

#include <ctime>

namespace zyvtest {

inline double ProcessCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

inline double ThreadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

inline double ChildrenCpuSeconds() {
    rusage u{};
    if (getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace zyvtest

// The processor time the whole process (all its threads) has used so far,
// in seconds: what the benchmarks divide by the frames they count.
#pragma once

#include <ctime>

namespace zyvtest {

inline double ProcessCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace zyvtest

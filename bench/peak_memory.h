// The process's peak resident memory so far, for the benchmarks' memory
// figures (--peak-memory).
#pragma once

#include <sys/resource.h>

namespace pontevia::bench {

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) /
         1024.0;  // ru_maxrss is in kilobytes on Linux
}

}  // namespace pontevia::bench

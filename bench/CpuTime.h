#pragma once

// CPU time as the kernel counts it (user and system), in seconds.

#include <sys/resource.h>
#include <sys/time.h>

namespace ktv::bench {

inline double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

inline double CpuSeconds(const rusage& usage) {
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// This process's so far, every thread's together.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

}  // namespace ktv::bench

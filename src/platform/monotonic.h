// The one monotonic clock of the program's POSIX side: deadlines, retries, timestamps.
#pragma once

#include <time.h>

#include <cstdint>

namespace hf {

int64_t monotonic_ms();
int64_t monotonic_us();
int64_t monotonic_ns();

// Nanoseconds (not negative) as the timespec of ppoll and clock_nanosleep.
inline timespec ns_to_timespec(int64_t ns) {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The sooner of two timeouts in nanoseconds, where -1 is none.
inline int64_t sooner_timeout_ns(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

}  // namespace hf

// SystemClock over clock_gettime and localtime_r, and the monotonic clock helpers.
#include "platform/system_clock.h"

#include <time.h>

#include "platform/monotonic.h"

namespace hf {

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t monotonic_us() {
  return monotonic_ns() / 1000;
}

int64_t monotonic_ms() {
  return monotonic_us() / 1000;
}

std::tm SystemClock::local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int SystemClock::ms_until_next_second() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // One millisecond past the boundary, so the wake-up lands in the new second.
  return static_cast<int>(1000 - ts.tv_nsec / 1000000);
}

int64_t SystemClock::monotonic_ms() {
  return hf::monotonic_ms();
}

}  // namespace hf

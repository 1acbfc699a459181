// SystemClock over clock_gettime and gmtime_r: the kernel keeps UTC, so neither TZ nor the
// machine's local time enters the clock line.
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

std::tm SystemClock::utc_time() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::time_t now = ts.tv_sec;
  if (utc_made_ && now == utc_second_) return utc_;
  std::tm utc{};
  gmtime_r(&now, &utc);
  utc_ = utc;
  utc_second_ = now;
  utc_made_ = true;
  return utc;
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

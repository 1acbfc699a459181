// SystemClock over clock_gettime and gmtime_r: the kernel keeps UTC, so neither TZ nor the
// machine's local time enters the clock line.
#include "platform/system_clock.h"

#include <errno.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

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

SecondTicks::SecondTicks() {
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  arm();
}

SecondTicks::~SecondTicks() {
  stop();
}

void SecondTicks::stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// First at 1 ms past the next second, then every second; a setting of the system clock cancels
// it (the next read says so) rather than leaving it out of step.
void SecondTicks::arm() {
  if (fd_ < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  itimerspec ticks{};
  ticks.it_interval.tv_sec = 1;
  ticks.it_value.tv_sec = now.tv_sec + 1;
  ticks.it_value.tv_nsec = 1'000'000;
  if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &ticks, nullptr) != 0)
    stop();
}

int SecondTicks::poll_fds(pollfd* fds, int max) {
  if (fd_ < 0 || max < 1) return 0;
  fds[0] = {fd_, POLLIN, 0};
  return 1;
}

void SecondTicks::poll_done(const pollfd* fds, int count) {
  if (count != 1 || fds[0].revents == 0) return;
  uint64_t expirations = 0;
  if (read(fd_, &expirations, sizeof expirations) < 0) {
    if (errno == ECANCELED)
      arm();
    else if (errno != EAGAIN && errno != EINTR)
      stop();  // the clock's own timeout takes over
  }
}

PollSource* SystemClock::start_ticking() {
  if (!ticks_.ticking()) return nullptr;
  ticks_watched_ = true;
  return &ticks_;
}

int SystemClock::ms_until_next_second() {
  if (ticks_watched_ && ticks_.ticking()) return -1;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // One millisecond past the boundary, so the wake-up lands in the new second.
  return static_cast<int>(1000 - ts.tv_nsec / 1000000);
}

int64_t SystemClock::monotonic_ms() {
  return hf::monotonic_ms();
}

}  // namespace hf

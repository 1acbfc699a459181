// The system's clocks: UTC wall-clock time for the panel's clock line, a monotonic one for
// pacing terminal updates.
#pragma once

#include <ctime>

#include "io/platform.h"
#include "platform/poll_source.h"

namespace hf {

// A descriptor that is ready once at the start of each second of the system clock (1 ms past
// it), from a periodic timer the kernel keeps: a wait that watches it needs no timeout of its
// own for the clock. A change of the system clock arms it anew.
class SecondTicks final : public PollSource {
 public:
  SecondTicks();
  ~SecondTicks() override;
  SecondTicks(const SecondTicks&) = delete;
  SecondTicks& operator=(const SecondTicks&) = delete;

  bool ticking() const { return fd_ >= 0; }
  int poll_fds(pollfd* fds, int max) override;
  void poll_done(const pollfd* fds, int count) override;

 private:
  void arm();
  void stop();
  int fd_ = -1;
};

class SystemClock final : public Clock {
 public:
  std::tm utc_time() override;
  // -1 once start_ticking's source wakes the wait at each second.
  int ms_until_next_second() override;
  int64_t monotonic_ms() override;

  // The source that wakes a wait at each second, to be added to the main loop's wait; nullptr
  // when the system has no such timer (the clock then gives the wait its timeout as before).
  PollSource* start_ticking();

 private:
  SecondTicks ticks_;
  bool ticks_watched_ = false;
  // The last second turned into a date, which every pass within that second reads again.
  std::time_t utc_second_ = 0;
  std::tm utc_{};
  bool utc_made_ = false;
};

}  // namespace hf

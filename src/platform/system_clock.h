// The system's clocks: UTC wall-clock time for the panel's clock line, a monotonic one for
// pacing terminal updates.
#pragma once

#include <ctime>

#include "io/platform.h"

namespace hf {

class SystemClock final : public Clock {
 public:
  std::tm utc_time() override;
  int ms_until_next_second() override;
  int64_t monotonic_ms() override;

 private:
  // The last second turned into a date, which every pass within that second reads again.
  std::time_t utc_second_ = 0;
  std::tm utc_{};
  bool utc_made_ = false;
};

}  // namespace hf

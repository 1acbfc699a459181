// The system's clocks: UTC wall-clock time for the panel's clock line, a monotonic one for
// pacing terminal updates.
#pragma once

#include "io/platform.h"

namespace hf {

class SystemClock final : public Clock {
 public:
  std::tm utc_time() override;
  int ms_until_next_second() override;
  int64_t monotonic_ms() override;
};

}  // namespace hf

// The one monotonic clock of the program's POSIX side: deadlines, retries, timestamps.
#pragma once

#include <cstdint>

namespace hf {

int64_t monotonic_ms();
int64_t monotonic_us();
int64_t monotonic_ns();

}  // namespace hf

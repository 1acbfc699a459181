// (placeholder)
#include "clock/utc_clock.h"
namespace hf {
std::optional<size_t> find_text_nocase(const char*, const char*) { return std::nullopt; }
std::optional<int32_t> read_timezone_offset(char* const*, Console&) { return 25200; }
void format_clock_text(const std::tm&, int32_t, char out[25]) { out[0] = 0; }
void show_clock(Screen&, const std::tm&, int32_t) {}
}  // namespace hf

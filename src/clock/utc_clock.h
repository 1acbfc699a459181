// The time-zone offset taken once from the environment, and the UTC clock line of the panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

namespace hf {

class Console;
class Screen;

// Position in text where pattern first matches, comparing codes with bit 0x20 set in both; or
// nullopt.
std::optional<std::size_t> find_text_nocase(const char* text, const char* pattern);

// Offset in seconds from the first environment entry containing TIMEZONE, the default when there
// is none (nothing is written, nothing waited for). nullopt: the entry names no zone, and the ABORT
// message was written with the values allowed (exit code 1). The clock no longer adds the offset
// (the system clock knows UTC); the check stays.
std::optional<int32_t> read_timezone_offset(char* const* environment, Console& console);

// The 24-character clock text of a UTC date and time: "Tue Jan 02 02:00:00 1990".
void format_clock_text(const std::tm& utc, char out[25]);

// Writes the clock at column 2 of row 15.
void show_clock(Screen& screen, const std::tm& utc);

// The time the clock line last showed, and on which screen as it was then.
struct ClockShown {
  uint64_t screen_id = 0;  // no screen has id 0: nothing shown yet
  uint32_t row_written = 0;
  std::tm utc{};
};

// show_clock, but nothing is made or written while the time shown is the same and nothing has
// written the clock's row since; shown becomes what the line shows.
void show_clock(Screen& screen, const std::tm& utc, ClockShown& shown);

}  // namespace hf

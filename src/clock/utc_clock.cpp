// The time-zone offset, found once in the environment, and the UTC clock line of the panel. The
// clock line shows the system clock's UTC as it is; the TIMEZONE entry keeps its abort, which
// scripts rely on, but no longer shifts the time shown, so a missing entry is no news and the
// program starts without a notice.
#include "clock/utc_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/panel_layout.h"
#include "base/printable_text.h"
#include "base/screen.h"
#include "io/platform.h"

namespace hf {
namespace {

struct Zone {
  const char* name;
  int32_t offset;
};

constexpr Zone zones[] = {{"edt", 14400}, {"cdt", 18000}, {"mdt", 21600}, {"pdt", 25200}};
constexpr int32_t DEFAULT_OFFSET = 25200;

constexpr const char* ABORT_MESSAGE = "ABORT: Found time zone setup, but it is not valid.\n";

constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool same_letter(char a, char b) {
  return (a | 0x20) == (b | 0x20);
}

}  // namespace

std::optional<std::size_t> find_text_nocase(const char* text, const char* pattern) {
  for (std::size_t start = 0; text[start] != '\0'; ++start) {
    std::size_t i = 0;
    while (pattern[i] != '\0' && text[start + i] != '\0' &&
           same_letter(text[start + i], pattern[i]))
      ++i;
    if (pattern[i] == '\0') return start;
  }
  return std::nullopt;
}

std::optional<int32_t> read_timezone_offset(char* const* environment, Console& console) {
  const char* entry = nullptr;
  for (char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    if (find_text_nocase(*e, "TIMEZONE")) {
      entry = *e;
      break;
    }
  }
  if (entry == nullptr) return DEFAULT_OFFSET;
  for (const Zone& zone : zones) {
    if (find_text_nocase(entry, zone.name)) return zone.offset;
  }
  console.write_text(ABORT_MESSAGE);
  const std::string why =
      "hfpanel: the first environment entry containing TIMEZONE (" + printable_text(entry) +
      ") must name EDT, CDT, MDT or PDT, in any case, such as TIMEZONE=EDT; or unset it. The "
      "clock shows UTC whatever it names.\n";
  console.write_text(why.c_str());
  return std::nullopt;
}

namespace {

// Two digits of a field that is 0 to 99, as "%02d" writes it.
char* two_digits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
  return at + 2;
}

}  // namespace

// Made for every pass of the main loop, so without printf for the usual fields; a field out of
// its usual range (which the system clock does not give) takes printf's way.
void format_clock_text(const std::tm& utc, char out[25]) {
  const int year = utc.tm_year + 1900;
  const auto two = [](int v) { return v >= 0 && v <= 99; };
  if (!two(utc.tm_mday) || !two(utc.tm_hour) || !two(utc.tm_min) || !two(utc.tm_sec) ||
      year < 1000 || year > 9999) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d", day_names[utc.tm_wday % 7],
                  month_names[utc.tm_mon % 12], utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  year);
    std::memcpy(out, text, 24);
    out[24] = '\0';
    return;
  }
  char* at = out;
  at = std::copy_n(day_names[utc.tm_wday % 7], 3, at);
  *at++ = ' ';
  at = std::copy_n(month_names[utc.tm_mon % 12], 3, at);
  *at++ = ' ';
  at = two_digits(at, utc.tm_mday);
  *at++ = ' ';
  at = two_digits(at, utc.tm_hour);
  *at++ = ':';
  at = two_digits(at, utc.tm_min);
  *at++ = ':';
  at = two_digits(at, utc.tm_sec);
  *at++ = ' ';
  at = two_digits(at, year / 100);
  at = two_digits(at, year % 100);
  *at = '\0';
}

void show_clock(Screen& screen, const std::tm& utc) {
  char text[25];
  format_clock_text(utc, text);
  constexpr PanelPlace place = place_of(PanelField::clock);
  put_text(screen, place.col, place.row, text, ATTR_NORMAL);
}

void show_clock(Screen& screen, const std::tm& utc, ClockShown& shown) {
  constexpr int row = place_of(PanelField::clock).row;
  const std::tm& was = shown.utc;
  if (shown.screen_id == screen.id() && screen.rows_written(row) == shown.row_written &&
      utc.tm_sec == was.tm_sec && utc.tm_min == was.tm_min && utc.tm_hour == was.tm_hour &&
      utc.tm_mday == was.tm_mday && utc.tm_mon == was.tm_mon && utc.tm_year == was.tm_year &&
      utc.tm_wday == was.tm_wday)
    return;
  show_clock(screen, utc);
  shown.screen_id = screen.id();
  shown.row_written = screen.rows_written(row);
  shown.utc = utc;
}

}  // namespace hf

// The environment's time-zone rule, the case-insensitive search, the clock line's dates and the
// system clock's UTC under a far-away TZ.
#include "clock/utc_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/screen.h"
#include "fakes.h"
#include "platform/posix_event_wait.h"
#include "platform/system_clock.h"

namespace hf {
namespace {

std::optional<int32_t> offset_of(std::vector<const char*> entries, testing::FakeConsole& console) {
  std::vector<char*> env;
  for (const char* e : entries) env.push_back(const_cast<char*>(e));
  env.push_back(nullptr);
  return read_timezone_offset(env.data(), console);
}

TEST(TimeZone, EnvironmentRule) {
  struct Case {
    std::vector<const char*> env;
    std::optional<int32_t> offset;
  } cases[] = {
      {{"TIMEZONE=EDT"}, 14400},
      {{"timezone=cdt"}, 18000},
      {{"TIMEZONE=EST5EDT"}, 14400},
      {{"TIMEZONE=PST8PDT"}, 25200},
      {{"TIMEZONE=MDT/EDT"}, 14400},
      {{"HOME=/root", "MYTIMEZONE=MDT"}, 21600},
      {{"PATH=/opt/timezone/mdt"}, 21600},  // the whole entry counts, name and value
      {{"TIMEZONE=EST", "TIMEZONE=EDT"}, std::nullopt},
      {{"TIMEZONE=EST"}, std::nullopt},
      {{"TIMEZONE=PST"}, std::nullopt},
      {{"TIMEZONE="}, std::nullopt},
  };
  for (const Case& k : cases) {
    testing::FakeConsole console;
    EXPECT_EQ(offset_of(k.env, console), k.offset) << k.env.back();
    if (k.offset) {
      EXPECT_EQ(console.output, "");
      continue;
    }
    // The old first line, then what is allowed and what the clock shows.
    EXPECT_EQ(console.output.rfind("ABORT: Found time zone setup, but it is not valid.\n", 0), 0u);
    EXPECT_NE(console.output.find("must name EDT, CDT, MDT or PDT"), std::string::npos);
    EXPECT_NE(console.output.find("The clock shows UTC"), std::string::npos);
  }
}

// No entry: the default offset, and nothing written or waited for (the clock shows UTC, so there
// is no news to tell).
TEST(TimeZone, WithoutAnEntryNothingIsShownOrAwaited) {
  testing::FakeConsole console;
  EXPECT_EQ(offset_of({"TZ=EST5EDT", "TIME ZONE=pdt"}, console), 25200);
  EXPECT_EQ(console.output, "");
}

// The entry is quoted with its control bytes escaped: an entry cannot drive the terminal.
TEST(TimeZone, TheInvalidEntryIsQuotedEscaped) {
  testing::FakeConsole console;
  EXPECT_EQ(offset_of({"TIMEZONE=\x1b[2JEST"}, console), std::nullopt);
  EXPECT_NE(console.output.find("(TIMEZONE=\\x1b[2JEST)"), std::string::npos) << console.output;
  EXPECT_EQ(console.output.find('\x1b'), std::string::npos);
}

TEST(TimeZone, FindTextNocase) {
  EXPECT_EQ(find_text_nocase("TimeZone=pdt", "TIMEZONE"), 0u);
  EXPECT_EQ(find_text_nocase("PATH=C:\\TIMEZONE", "TIMEZONE"), 8u);
  EXPECT_EQ(find_text_nocase("TIME ZONE=pdt", "TIMEZONE"), std::nullopt);
  EXPECT_EQ(find_text_nocase("", "x"), std::nullopt);
  EXPECT_EQ(find_text_nocase("TIMEZON", "TIMEZONE"), std::nullopt) << "may not run past the end";
  EXPECT_EQ(find_text_nocase("a@b", "`"), 1u) << "codes differing only in bit 0x20 match";
}

std::tm utc_of(std::time_t seconds) {
  std::tm t{};
  gmtime_r(&seconds, &t);
  return t;
}

TEST(Clock, TextOfAUtcTime) {
  struct Case {
    std::time_t seconds;
    const char* text;
  } cases[] = {
      {631245600, "Tue Jan 02 02:00:00 1990"},    {946695600, "Sat Jan 01 03:00:00 2000"},
      {573100205, "Mon Feb 29 02:30:05 1988"},    {647107200, "Wed Jul 04 16:00:00 1990"},
      {1798761599, "Thu Dec 31 23:59:59 2026"},   {253402300799, "Fri Dec 31 23:59:59 9999"},
      {-30636384833, "Mon Mar 04 05:06:07  999"},  // a year of three digits, as %4d writes it
  };
  for (const Case& k : cases) {
    char text[25];
    format_clock_text(utc_of(k.seconds), text);
    EXPECT_STREQ(text, k.text);
  }
}

// The system clock's UTC does not move with the process's zone: set TZ 14 hours ahead of UTC
// (where the local date is often a day later) and the clock still gives the seconds of time().
TEST(Clock, SystemClockIsUtcWhateverTz) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  for (const char* zone : {"<+14>-14", "Pacific/Kiritimati", "<-12>12"}) {
    setenv("TZ", zone, 1);
    tzset();
    SystemClock clock;
    const std::time_t before = std::time(nullptr);
    std::tm utc = clock.utc_time();
    const std::time_t after = std::time(nullptr);
    const std::time_t shown = timegm(&utc);
    EXPECT_LE(before, shown) << zone;
    EXPECT_LE(shown, after) << zone;
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_NE(local.tm_hour, utc.tm_hour) << zone << ": the zone does not differ from UTC";
  }
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Watched by a wait, the clock's ticks end it once a second just past the second's start, and the
// wait then asks the clock for no timeout: each of two waits in a row (with a timeout far beyond
// a second) ends in a later second than it began, which an unread or one-shot tick would not.
TEST(Clock, TicksEndTheWaitAtEachNewSecond) {
  SystemClock clock;
  EXPECT_GE(clock.ms_until_next_second(), 1);
  PosixEventWait events;
  PollSource* ticks = clock.start_ticking();
  ASSERT_NE(ticks, nullptr);
  events.add_source(*ticks);
  EXPECT_EQ(clock.ms_until_next_second(), -1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const int64_t start_ms = clock.monotonic_ms();
    events.wait_ns(int64_t{5000} * 1'000'000);
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GT(after.tv_sec, before.tv_sec);
    EXPECT_LT(clock.monotonic_ms() - start_ms, 4900) << "the wait ran out instead";
  }
}

TEST(Clock, DrawnAtColumn2OfRow15) {
  Screen screen;
  show_clock(screen, utc_of(647107200));
  std::string row;
  for (int col = 2; col < 26; ++col) row.push_back(static_cast<char>(screen.at(col, 15).ch));
  EXPECT_EQ(row, "Wed Jul 04 16:00:00 1990");
  EXPECT_EQ(screen.at(2, 15).attr, ATTR_NORMAL);
  EXPECT_EQ(screen.at(26, 15).ch, 0) << "nothing past the 24 characters";
}

// The clock line made only when what it shows changes: each step ends with the same cells as
// show_clock writing it afresh, and a step that shows the same time on an untouched row of the
// same screen writes nothing at all.
TEST(Clock, LineMadeOnlyWhenItsTimeOrItsRowChanges) {
  struct Step {
    const char* name;
    std::time_t seconds;
    void (*other_write)(Screen&);
    bool written;
  };
  const auto none = [](Screen&) {};
  const Step steps[] = {
      {"the first time", 647107200, none, true},
      {"the same second", 647107200, none, false},
      {"the next second", 647107201, none, true},
      {"a minute on, the same seconds digit", 647107261, none, true},
      {"the same second over a row someone wrote", 647107261,
       [](Screen& s) { put_text(s, 5, 15, "xx", 0x1E); }, true},
      {"the same second on a copy of the screen", 647107261, [](Screen& s) { s = Screen(s); },
       true},
      {"a year on, the same time of day", 647107261 + 365 * 86400, none, true},
  };
  Screen screen;
  ClockShown shown;
  for (const Step& step : steps) {
    step.other_write(screen);
    Screen afresh = screen;
    show_clock(afresh, utc_of(step.seconds));
    const ClockShown was = shown;
    const uint32_t before = screen.rows_written(15);
    show_clock(screen, utc_of(step.seconds), shown);
    EXPECT_TRUE(screen.cells() == afresh.cells()) << step.name;
    EXPECT_EQ(shown.screen_id != was.screen_id || screen.rows_written(15) != before, step.written)
        << step.name;
  }
}

}  // namespace
}  // namespace hf

// The environment's time-zone rule, the case-insensitive search and the clock line's dates.
#include "clock/utc_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/screen.h"
#include "fakes.h"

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
    EXPECT_EQ(console.key_reads, 0);
    EXPECT_EQ(console.output,
              k.offset ? "" : "ABORT: Found time zone setup, but it is not valid.\n");
  }
}

TEST(TimeZone, WithoutAnEntryTheNoticeWaitsForOneKey) {
  testing::FakeConsole console;
  EXPECT_EQ(offset_of({"TZ=EST5EDT", "TIME ZONE=pdt"}, console), 25200);
  EXPECT_EQ(console.output, " No time zone found, default to PST\n Press any key to start...");
  EXPECT_EQ(console.key_reads, 1);
}

TEST(TimeZone, FindTextNocase) {
  EXPECT_EQ(find_text_nocase("TimeZone=pdt", "TIMEZONE"), 0u);
  EXPECT_EQ(find_text_nocase("PATH=C:\\TIMEZONE", "TIMEZONE"), 8u);
  EXPECT_EQ(find_text_nocase("TIME ZONE=pdt", "TIMEZONE"), std::nullopt);
  EXPECT_EQ(find_text_nocase("", "x"), std::nullopt);
  EXPECT_EQ(find_text_nocase("TIMEZON", "TIMEZONE"), std::nullopt) << "may not run past the end";
  EXPECT_EQ(find_text_nocase("a@b", "`"), 1u) << "codes differing only in bit 0x20 match";
}

std::tm local(int y, int mon, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = 1;  // a daylight-saving flag on the local time must not shift the result
  return t;
}

TEST(Clock, LocalTimePlusOffsetShownAsUtc) {
  struct Case {
    std::tm local;
    int32_t offset;
    const char* text;
  } cases[] = {
      {local(1990, 1, 1, 19, 0, 0), 25200, "Tue Jan 02 02:00:00 1990"},
      {local(1999, 12, 31, 20, 0, 0), 25200, "Sat Jan 01 03:00:00 2000"},
      {local(1988, 2, 28, 22, 30, 5), 14400, "Mon Feb 29 02:30:05 1988"},
      {local(1990, 7, 4, 12, 0, 0), 14400, "Wed Jul 04 16:00:00 1990"},
  };
  for (const Case& k : cases) {
    char text[25];
    format_clock_text(k.local, k.offset, text);
    EXPECT_STREQ(text, k.text);
  }
}

TEST(Clock, DrawnAtColumn2OfRow15) {
  Screen screen;
  show_clock(screen, local(1990, 7, 4, 12, 0, 0), 14400);
  std::string row;
  for (int col = 2; col < 26; ++col) row.push_back(static_cast<char>(screen.at(col, 15).ch));
  EXPECT_EQ(row, "Wed Jul 04 16:00:00 1990");
  EXPECT_EQ(screen.at(2, 15).attr, ATTR_NORMAL);
  EXPECT_EQ(screen.at(26, 15).ch, 0) << "nothing past the 24 characters";
}

}  // namespace
}  // namespace hf

// The status panel: the active function's frequency following the operating one, each field's
// text and place, the two markers, and that nothing but the fields is touched.
#include "console/status_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/panel_image.h"

namespace hf {
namespace {

// A state whose every field the radio has reported.
RadioState reported() {
  RadioState radio;
  radio.known = 0xFFFF;
  return radio;
}

class StatusPanel : public ::testing::Test {
 protected:
  void SetUp() override { paint_template(screen); }

  // Draws once per value, setting the field under test first, as successive redraws do.
  template <typename T>
  void draw_each(T RadioState::*field, const std::vector<T>& values) {
    for (T v : values) {
      radio.*field = v;
      draw_status(radio, screen);
    }
  }

  // Checks that the cells from (col, row) on hold text, all in ATTR_NORMAL.
  ::testing::AssertionResult shows(int col, int row, const std::string& text) const {
    std::string got;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Cell& cell = screen.at(col + static_cast<int>(i), row);
      got.push_back(static_cast<char>(cell.ch));
      if (cell.attr != ATTR_NORMAL) {
        return ::testing::AssertionFailure() << "attribute " << int{cell.attr} << " at col "
                                             << col + static_cast<int>(i) << " row " << row;
      }
    }
    if (got == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << col << "," << row << ") shows \"" << got << "\", not \"" << text << "\"";
  }

  // The marker row from first to last column: blanks, and the marker at `markers`.
  ::testing::AssertionResult markers_at(int row, int first, int last,
                                        const std::vector<int>& markers) const {
    std::string expected(static_cast<std::size_t>(last - first + 1), ' ');
    for (int col : markers) expected[static_cast<std::size_t>(col - first)] = '\x18';
    return shows(first, row, expected);
  }

  RadioState radio = reported();
  Screen screen;
};

TEST_F(StatusPanel, ActiveFunctionFollowsTheOperatingFrequency) {
  struct Case {
    uint8_t function;
    double vfo_a, vfo_b, memory;
    const char* function_text;
  } cases[] = {
      {0, 14.195, 2.0, 3.0, "VFO A "},
      {1, 1.0, 14.195, 3.0, "VFO B "},
      {2, 1.0, 2.0, 14.195, "Memory"},
      {3, 1.0, 2.0, 3.0, "Memory"},  // the field keeps the earlier drawing's text
      {255, 1.0, 2.0, 3.0, "Memory"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int{k.function});
    paint_template(screen);
    radio = reported();
    radio.vfo_a_mhz = 1.0;
    radio.vfo_b_mhz = 2.0;
    radio.function_select = 2;
    radio.operating_mhz = 3.0;
    follow_operating_frequency(radio);  // as every redraw of the program is preceded
    draw_status(radio, screen);

    radio.function_select = k.function;
    radio.operating_mhz = 14.195;
    follow_operating_frequency(radio);
    draw_status(radio, screen);
    EXPECT_EQ(radio.vfo_a_mhz, k.vfo_a);
    EXPECT_EQ(radio.vfo_b_mhz, k.vfo_b);
    EXPECT_EQ(radio.memory_mhz, k.memory);
    EXPECT_EQ(radio.operating_mhz, 14.195);
    EXPECT_TRUE(shows(12, 9, k.function_text));
    EXPECT_TRUE(shows(33, 9, "14.19500"));
    EXPECT_TRUE(shows(3, 1, k.function == 0 ? "14.19500" : " 1.00000"));
    EXPECT_TRUE(shows(21, 1, k.function == 1 ? "14.19500" : " 2.00000"));
    EXPECT_TRUE(shows(51, 1, k.function == 2 ? "14.19500" : " 3.00000"));
  }
}

TEST_F(StatusPanel, FrequencyTexts) {
  struct Case {
    float mhz;
    const char* text;
  } cases[] = {
      {7.05f, " 7.05000"},
      {0.0f, " 0.00000"},
      {29.99999f, "29.99999"},
      {0.0001f, " 0.00010"},
      {0.015625f, " 0.01562"},  // exactly halfway: to the even digit, as printf rounds
      {123.456f, "123.4560"},   // above 100 MHz fewer decimals, so that the text fits its field
      {1296.2f, "1296.200"},
      {std::numeric_limits<float>::quiet_NaN(), "     nan"},
      {FLT_MAX, "340282346638528859811704183484516925440"},  // no decimals, and still too long
  };
  radio.function_select = 3;
  for (const Case& k : cases) {
    radio.vfo_a_mhz = k.mhz;
    radio.operating_mhz = k.mhz;
    draw_status(radio, screen);
    // A long text stays whole only up to the next field to its right, which is drawn later.
    const std::string text = k.text;
    EXPECT_TRUE(shows(3, 1, text.substr(0, 18)));
    EXPECT_TRUE(shows(33, 9, text.substr(0, 19)));
  }
}

TEST_F(StatusPanel, BandMarker) {
  struct Case {
    std::vector<int16_t> bands;  // drawn one after the other
    std::vector<int> markers;
  } cases[] = {
      {{0}, {3}}, {{5}, {13}},      {{14}, {31}},  {{30}, {63}},   {{-1}, {}},
      {{31}, {}}, {{30, 29}, {61}}, {{0, -1}, {}}, {{-32768}, {}}, {{32767}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.bands));
    paint_template(screen);
    draw_each(&RadioState::band_index, k.bands);
    EXPECT_TRUE(markers_at(6, 3, 63, k.markers));
    EXPECT_EQ(screen.at(2, 6), (Cell{' ', 0x0F})) << "the image's cell left of the blank";
    EXPECT_EQ(screen.at(64, 6), (Cell{' ', 0x0F})) << "the image's cell right of the blank";
  }
}

TEST_F(StatusPanel, RitOffsetAndMarker) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> offsets;  // drawn one after the other
    const char* text;
    std::vector<int> markers;
  } cases[] = {
      {{0.15f}, "+0.15", {55}},      {{-0.15f}, "-0.15", {53}},
      {{0.05f}, "+0.05", {54}},      {{-0.05f}, "-0.05", {54}},
      {{0.0f}, "+0.00", {54}},       {{0.1f}, "+0.10", {55}},
      {{0.7f}, "+0.70", {60}},  // the float nearest 0.7 lies just below it
      {{2.0f}, "+2.00", {74}},       {{-2.0f}, "-2.00", {34}},
      {{2.01f}, "+2.01", {}},        {{-2.01f}, "-2.01", {}},
      {{2.0f, 1.0f}, "+1.00", {64}}, {{-1.5f, 3.0f}, "+3.00", {}},
      {{12.5f}, "+12.50", {}},  // a longer text runs into "KHz"
      {{0.0f, nan}, "+nan", {}},     {{-0.0f}, "-0.00", {54}},
      {{-0.004f}, "-0.00", {54}},  // printf's sign of a zero
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.offsets));
    paint_template(screen);
    draw_each(&RadioState::rit_khz, k.offsets);
    EXPECT_TRUE(shows(57, 9, k.text));
    EXPECT_TRUE(markers_at(14, 34, 74, k.markers));
  }
}

// Every digit the radio model names shows by its name; a reported digit it does not name (0 is
// no mode) shows as unknown, never as the mode drawn before it.
TEST_F(StatusPanel, ModeField) {
  struct Case {
    Dialect dialect;
    std::vector<uint8_t> modes;  // drawn one after the other
    const char* text;
  } cases[] = {
      {Dialect::classic, {1}, "LSB"},      {Dialect::classic, {2}, "USB"},
      {Dialect::classic, {3}, " CW"},      {Dialect::classic, {4}, " FM"},
      {Dialect::classic, {5}, " AM"},      {Dialect::classic, {6}, "FSK"},
      {Dialect::classic, {3, 0}, "???"},   {Dialect::classic, {6, 7}, "???"},
      {Dialect::classic, {1, 255}, "???"}, {Dialect::newer, {7}, "CWR"},
      {Dialect::newer, {9}, "FSR"},        {Dialect::newer, {13}, "DTU"},
      {Dialect::newer, {12}, "DTL"},       {Dialect::newer, {10}, "PSK"},
      {Dialect::newer, {6, 8}, "???"},     {Dialect::newer, {2, MODE_NOT_A_DIGIT}, "???"},
  };
  for (const Case& k : cases) {
    paint_template(screen);
    radio.dialect = k.dialect;
    draw_each(&RadioState::mode, k.modes);
    EXPECT_TRUE(shows(72, 1, k.text)) << ::testing::PrintToString(k.modes);
  }
}

TEST_F(StatusPanel, FlagFieldsShowOnOnlyForExactlyOne) {
  struct Field {
    uint8_t RadioState::*flag;
    int col, row;
    const char* on;
    const char* off;
  } fields[] = {
      {&RadioState::xit_on, 75, 4, " ON", "OFF"},    {&RadioState::lock_on, 75, 6, " ON", "OFF"},
      {&RadioState::rit_on, 52, 9, " ON", "OFF"},    {&RadioState::scan_on, 74, 9, " ON", "OFF"},
      {&RadioState::split_on, 19, 12, " ON", "OFF"}, {&RadioState::receiving, 6, 12, "RX", "TX"},
  };
  for (const Field& f : fields) {
    for (uint8_t value : {1, 0, 2, 17, 255}) {
      radio = reported();
      radio.*f.flag = value;
      draw_status(radio, screen);
      EXPECT_TRUE(shows(f.col, f.row, value == 1 ? f.on : f.off)) << "value " << +value;
    }
  }
}

TEST_F(StatusPanel, MemoryChannel) {
  struct Case {
    uint8_t channel;
    const char* text;
  } cases[] = {{5, "  5"}, {0, "  0"}, {42, " 42"}, {255, "255"}};
  for (const Case& k : cases) {
    radio.memory_channel = k.channel;
    draw_status(radio, screen);
    EXPECT_TRUE(shows(45, 1, k.text));
  }
}

// Every cell outside the fields keeps the painted image; the fields are all bright white.
TEST_F(StatusPanel, WritesOnlyItsFields) {
  struct Span {
    int col, row, len;
  } const spans[] = {
      {3, 1, 8},  {21, 1, 8}, {51, 1, 8},  {33, 9, 8}, {12, 9, 6},   {75, 4, 3},
      {75, 6, 3}, {3, 6, 61}, {57, 9, 5},  {52, 9, 3}, {34, 14, 41}, {72, 1, 3},
      {45, 1, 3}, {74, 9, 3}, {19, 12, 3}, {6, 12, 2},
  };
  const Screen painted = screen;
  radio.operating_mhz = 14.195;
  radio.function_select = 1;
  radio.mode = 2;
  radio.band_index = 14;
  radio.rit_khz = -0.5f;
  draw_status(radio, screen);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      bool in_field = false;
      for (const Span& s : spans) in_field |= row == s.row && col >= s.col && col < s.col + s.len;
      if (in_field) {
        EXPECT_EQ(screen.at(col, row).attr, ATTR_NORMAL) << col << "," << row;
      } else {
        EXPECT_EQ(screen.at(col, row), painted.at(col, row)) << col << "," << row;
      }
    }
  }
}

// Drawing only what changed leaves every cell as the whole drawing does: random states one after
// another (each field often unchanged, now and then unreported, NaN, -0 or out of range), with
// other writes now and then into the rows the fields stand in, and the screen repainted or
// replaced by a copy.
TEST(StatusPanelChanges, DrawingWhatChangedLeavesTheCellsOfAWholeDrawing) {
  std::mt19937 random(27);
  const auto pick = [&](auto const& values) {
    return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
  };
  const auto often = [&] { return std::uniform_int_distribution<int>(0, 2)(random) == 0; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double mhz[] = {0.0, -0.0, 7.1, 14.195, 14.19501, 99.999995, 145.0, 1296.0, 1e9, nan};
  const float khz[] = {0.0f,   -0.0f, 0.05f,
                       -0.15f, 1.99f, 2.0f,
                       -2.0f,  2.5f,  std::numeric_limits<float>::quiet_NaN()};
  const int16_t bands[] = {-1, 0, 7, 14, 30, 31};
  const uint8_t flags[] = {0, 1, 2};
  const uint8_t functions[] = {0, 1, 2, 3};
  Screen whole;
  Screen changed;
  paint_template(whole);
  paint_template(changed);
  StatusDrawn drawn;
  RadioState radio;
  for (int step = 0; step < 3000; ++step) {
    if (often()) radio.known ^= static_cast<uint16_t>(1u << (random() % 14));
    if (often()) radio.vfo_a_mhz = pick(mhz);
    if (often()) radio.vfo_b_mhz = pick(mhz);
    if (often()) radio.memory_mhz = pick(mhz);
    if (often()) radio.operating_mhz = pick(mhz);
    if (often()) radio.band_index = pick(bands);
    if (often()) radio.rit_khz = pick(khz);
    if (often()) radio.rit_on = pick(flags);
    if (often()) radio.mode = static_cast<uint8_t>(random() % 12);
    if (often()) radio.memory_channel = static_cast<uint8_t>(random() % 256);
    if (often()) radio.scan_on = pick(flags);
    if (often()) radio.split_on = pick(flags);
    if (often()) radio.receiving = pick(flags);
    if (often()) radio.xit_on = pick(flags);
    if (often()) radio.lock_on = pick(flags);
    if (often()) radio.function_select = pick(functions);
    if (often()) radio.dialect = random() % 2 == 0 ? Dialect::classic : Dialect::newer;
    switch (random() % 16) {
      case 0: {  // another writer, over a row the fields stand in
        const int16_t row = pick(std::array<int16_t, 5>{1, 6, 9, 12, 14});
        const auto col = static_cast<int16_t>(random() % 78);
        put_text(whole, col, row, "#@", 0x1E);
        put_text(changed, col, row, "#@", 0x1E);
        break;
      }
      case 1:
        paint_template(whole);
        paint_template(changed);
        break;
      case 2:
        changed = Screen(changed);
        break;
      default:
        break;
    }
    draw_status(radio, whole);
    draw_status(radio, changed, drawn);
    ASSERT_TRUE(changed.cells() == whole.cells()) << "step " << step;
  }
}

// Until the radio has reported a field it shows the image's placeholder in the image's colour
// (never "TX", " AM" or 0.00000), and no marker stands on a scale; each report reveals its own
// field and no other.
TEST_F(StatusPanel, FieldsNotReportedShowTheImagesPlaceholders) {
  const Screen painted = screen;
  RadioState start;  // as start-up leaves it: receiving 17, mode 5, nothing reported
  start.receiving = 17;
  start.mode = 5;
  start.band_index = 14;
  radio = start;
  draw_status(radio, screen);
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col)
      EXPECT_EQ(screen.at(col, row).ch, painted.at(col, row).ch) << col << "," << row;
  }
  EXPECT_EQ(screen.at(6, 12), painted.at(6, 12)) << "the State field keeps the image's colour";

  struct Case {
    uint16_t known;
    int col, row;
    const char* text;
  } cases[] = {
      {KNOWN_VFO_A, 3, 1, " 7.05000"},   {KNOWN_VFO_B, 21, 1, " 7.05000"},
      {KNOWN_MEMORY, 51, 1, " 7.05000"}, {KNOWN_OPERATING, 33, 9, " 7.05000"},
      {KNOWN_FUNCTION, 12, 9, "VFO A "}, {KNOWN_MODE, 72, 1, " AM"},
      {KNOWN_CHANNEL, 45, 1, "  0"},     {KNOWN_RIT_OFFSET, 57, 9, "+0.00"},
      {KNOWN_RIT_ON, 52, 9, "OFF"},      {KNOWN_XIT, 75, 4, "OFF"},
      {KNOWN_LOCK, 75, 6, "OFF"},        {KNOWN_SCAN, 74, 9, "OFF"},
      {KNOWN_SPLIT, 19, 12, "OFF"},      {KNOWN_RX_TX, 6, 12, "TX"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    paint_template(screen);
    radio = start;
    radio.vfo_a_mhz = radio.vfo_b_mhz = radio.memory_mhz = radio.operating_mhz = 7.05;
    radio.known = k.known;
    draw_status(radio, screen);
    EXPECT_TRUE(shows(k.col, k.row, k.text));
    int changed = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      for (int col = 0; col < SCREEN_COLS; ++col)
        changed += screen.at(col, row).ch != painted.at(col, row).ch ? 1 : 0;
    }
    const int marker = k.known == KNOWN_OPERATING || k.known == KNOWN_RIT_OFFSET ? 1 : 0;
    EXPECT_LE(changed, static_cast<int>(std::string(k.text).size()) + marker)
        << "characters changed outside the field";
  }
}

}  // namespace
}  // namespace hf

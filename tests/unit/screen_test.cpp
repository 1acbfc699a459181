// The screen model: text writing with wrap and clipping, the painted panel against its golden
// files, and the two cursor operations.
#include "base/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "console/panel_image.h"

namespace hf {
namespace {

// The cell that stands for "not written". Tests fill the screen with it first, so a write that
// strays or a cell that is skipped shows up in a comparison.
constexpr Cell SENTINEL{'.', 0x07};

Screen filled_screen() {
  Screen screen;
  // Turns a linear index into column and row: 250 becomes column 250 % 80 = 10, row 250 / 80 = 3.
  for (int i = 0; i < SCREEN_CELLS; ++i) screen.at(i % SCREEN_COLS, i / SCREEN_COLS) = SENTINEL;
  return screen;
}

TEST(PutText, WritesConsecutiveCellsAndClipsAtTheScreenEdges) {
  // Positions count linearly as row * 80 + col, and only indices 0 to 1999 exist. Column 79 of row
  // -1 is index -1, so of "ab" the a is dropped and the b lands in cell 0. Row 30 starts at 2400,
  // so nothing is written.
  struct Case {
    const char* name;
    int16_t col, row;
    const char* text;
    int16_t attr;
    int first_index;      // the first cell expected to change
    const char* written;  // the characters expected from there on
    // The attribute argument is 16 bits wide but a cell keeps its low byte: 0x18C is stored as
    // 0x8C and -1 as 0xFF. Where nothing is written, this value goes unused.
    uint8_t stored_attr;
  } cases[] = {
      {"plain", 10, 3, "abc", 15, 250, "abc", 15},
      {"wraps onto the next row", 78, 9, "WXYZ", 15, 798, "WXYZ", 15},
      {"empty text", 10, 10, "", 15, 810, "", 0},
      {"only the low byte", 0, 0, "x", 0x18C, 0, "x", 0x8C},
      {"negative attribute", 5, 0, "y", -1, 5, "y", 0xFF},
      {"last cell", 79, 24, "z", 15, 1999, "z", 15},
      {"clipped past the last cell", 78, 24, "abcd", 15, 1998, "ab", 15},
      {"clipped before the first cell", -2, 0, "abcd", 15, 0, "cd", 15},
      {"negative row", 79, -1, "ab", 15, 0, "b", 15},
      {"far below the screen", 0, 30, "abc", 15, 0, "", 0},
      {"largest position", 32767, 32767, "abc", 15, 0, "", 0},
      {"far above the screen", -32768, -32768, "abc", 15, 0, "", 0},
  };
  for (const Case& k : cases) {
    // Both screens start out identical and the expected one is edited cell by cell, so comparing
    // all cells also catches a write outside the intended range.
    Screen screen = filled_screen();
    Screen expected = filled_screen();
    for (int i = 0; k.written[i] != '\0'; ++i) {
      const int index = k.first_index + i;
      expected.at(index % SCREEN_COLS, index / SCREEN_COLS) =
          Cell{static_cast<uint8_t>(k.written[i]), k.stored_attr};
    }
    put_text(screen, k.col, k.row, k.text, k.attr);
    EXPECT_TRUE(screen.cells() == expected.cells()) << k.name;
  }
}

// Where char is signed, 0xB3 in a string literal is -77, so these cases check that control codes
// and high bytes arrive as the same unsigned values.
TEST(PutText, StoresCodePage437BytesUnchanged) {
  Screen screen = filled_screen();
  put_text(screen, 0, 0, "\x18\xB3\xFF", 15);
  EXPECT_EQ(screen.at(0, 0), (Cell{0x18, 15}));
  EXPECT_EQ(screen.at(1, 0), (Cell{0xB3, 15}));
  EXPECT_EQ(screen.at(2, 0), (Cell{0xFF, 15}));
}

std::string golden_path(const char* name) {
  const char* source = std::getenv("HFPANEL_SOURCE_DIR");
  // The environment variable, if set and not empty, wins over the path compiled in through
  // __FILE__. If that path is relative, it resolves only from a matching working directory.
  if (source != nullptr && *source != '\0') return std::string(source) + "/tests/golden/" + name;
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../golden/" + name;
}

// A file that cannot be opened yields an empty string, not an error, so callers must check for
// empty before comparing. Binary mode keeps the bytes free of newline translation.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A cell's character as UTF-8: the panel's box codes as the lines they show, printable ASCII as
// itself, and anything else as a visible escape so that a wrong byte shows in the diff.
std::string shown_as(uint8_t ch) {
  switch (ch) {
    case 0xB3:
      return "│";
    case 0xB4:
      return "┤";
    case 0xBF:
      return "┐";
    case 0xC0:
      return "└";
    case 0xC1:
      return "┴";
    case 0xC2:
      return "┬";
    case 0xC3:
      return "├";
    case 0xC4:
      return "─";
    case 0xD9:
      return "┘";
    case 0xDA:
      return "┌";
  }
  if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
  // An escape such as \x1B takes four characters and the terminating NUL.
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", ch);
  return escape;
}

// Rows 0-23 of the screen as golden text: one line per row, of characters or of attribute digits.
std::string panel_rows(const Screen& screen, bool attributes) {
  std::string text;
  for (int row = 0; row < PANEL_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      const Cell& cell = screen.at(col, row);
      if (attributes) {
        char digit[4];
        // There is no padding or separator: an attribute above 0x0F prints two digits, such as 1F,
        // which lengthens the line and so fails the comparison.
        std::snprintf(digit, sizeof digit, "%X", cell.attr);
        text += digit;
      } else {
        text += shown_as(cell.ch);
      }
    }
    text += '\n';
  }
  return text;
}

class PaintTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filling before painting matters: a cell that paint_template left alone would keep the
    // sentinel's dot and attribute 7 instead of the panel's own content.
    screen = filled_screen();
    paint_template(screen);
  }
  Screen screen;
};

TEST_F(PaintTemplate, CharactersMatchTheGoldenImage) {
  const std::string golden = read_file(golden_path("panel_image.txt"));
  // Stops here with the path when the golden file is missing or empty, rather than reporting the
  // whole panel as a difference.
  ASSERT_FALSE(golden.empty()) << golden_path("panel_image.txt");
  EXPECT_EQ(panel_rows(screen, false), golden);
}

// One hexadecimal digit per cell; the last cell of row 23, which the image holds no colour for,
// is kept as invisible as the rest of that row.
TEST_F(PaintTemplate, AttributesMatchTheGoldenImage) {
  const std::string golden = read_file(golden_path("panel_attributes.txt"));
  ASSERT_FALSE(golden.empty()) << golden_path("panel_attributes.txt");
  EXPECT_EQ(panel_rows(screen, true), golden);
}

// The golden text ends at row 23, so row 24 is checked here. Attribute 0x00 is black on black,
// which hides whatever the prompt row holds.
TEST_F(PaintTemplate, PromptRowIsInvisibleAndBottomRowBlank) {
  for (int col = 0; col < SCREEN_COLS; ++col) {
    EXPECT_EQ(screen.at(col, 23), (Cell{' ', 0x00})) << "row 23 col " << col;
    EXPECT_EQ(screen.at(col, 24), (Cell{' ', ATTR_NORMAL})) << "row 24 col " << col;
  }
}

TEST_F(PaintTemplate, IrregularDetailsAreKept) {
  // Each text covers consecutive cells that share one attribute: the three bytes at column 3 of
  // row 5 check columns 3, 4 and 5.
  struct Case {
    int col, row;
    const char* text;  // as code page 437
    uint8_t attr;
  } cases[] = {
      {52, 11, "RIT ", 0x0F},
      {56, 11, "\xB3", 0x02},  // │ after the title, not ├
      {13, 18, "Dn-UP", 0x0E},
      {14, 17, "Dn-Up", 0x0E},
      {3, 5, "\xC3\xC4\xC1", 0x0F},  // the band scale starts ├─┴
      {63, 5, "\xB4", 0x0F},
      {6, 0, "VFO A", 0x0F},
      {52, 9, "---  -.-- ", 0x0F},
      {0, 18, " ", 0x0E},  // rows 18 and 19 begin yellow, row 17 green
      {0, 17, " ", 0x02},
  };
  for (const Case& k : cases) {
    for (int i = 0; k.text[i] != '\0'; ++i) {
      const Cell& cell = screen.at(k.col + i, k.row);
      EXPECT_EQ(cell.ch, static_cast<uint8_t>(k.text[i])) << k.text << " at " << k.col + i;
      EXPECT_EQ(cell.attr, k.attr) << k.text << " at " << k.col + i;
    }
  }
}

TEST(PanelImage, OutsideTheImageIsBlank) {
  // One step past each edge, as column and row: the last valid column is 79 and the last image row
  // is 23. Lookups there must give a blank with attribute 0.
  const int outside[][2] = {{-1, 0}, {80, 0}, {0, -1}, {0, 24}};
  for (const auto& p : outside) {
    EXPECT_EQ(panel_char(p[0], p[1]), ' ');
    EXPECT_EQ(panel_attr(p[0], p[1]), 0);
  }
}

TEST(Cursor, SetCursorMode) {
  // Mode 0 hides the cursor and 1 makes it a block, whatever it was before; the other modes tried,
  // 2, -1 and 256, leave the shape alone.
  struct Case {
    CursorShape before;
    int16_t mode;
    CursorShape after;
  } cases[] = {
      {CursorShape::underline, 0, CursorShape::hidden},
      {CursorShape::visible_block, 0, CursorShape::hidden},
      {CursorShape::hidden, 1, CursorShape::visible_block},
      {CursorShape::underline, 1, CursorShape::visible_block},
      {CursorShape::hidden, 2, CursorShape::hidden},
      {CursorShape::underline, 2, CursorShape::underline},
      {CursorShape::visible_block, -1, CursorShape::visible_block},
      {CursorShape::hidden, 256, CursorShape::hidden},
  };
  for (const Case& k : cases) {
    Screen screen;
    screen.cursor = k.before;
    // A position other than the origin, so that a mode change which reset it to 0 would be
    // noticed.
    screen.cursor_col = 7;
    screen.cursor_row = 8;
    set_cursor_mode(screen, k.mode);
    EXPECT_EQ(screen.cursor, k.after) << "mode " << k.mode;
    EXPECT_EQ(screen.cursor_col, 7);
    EXPECT_EQ(screen.cursor_row, 8);
  }
}

TEST(Cursor, PlacePromptCursorShowsAnUnderlineThere) {
  // Neither starting shape is the underline, so the shape seen afterwards must come from the call.
  for (CursorShape before : {CursorShape::hidden, CursorShape::visible_block}) {
    Screen screen = filled_screen();
    screen.cursor = before;
    place_prompt_cursor(screen, 24, 23);
    EXPECT_EQ(screen.cursor, CursorShape::underline);
    EXPECT_EQ(screen.cursor_col, 24);
    EXPECT_EQ(screen.cursor_row, 23);
    EXPECT_TRUE(screen.cells() == filled_screen().cells()) << "no cell changes";
  }
}

}  // namespace
}  // namespace hf

// The built-in panel image: its rows written with the box-drawing characters they show, turned into
// code page 437 cells at compile time, and its colours as runs of columns per row.
#include "console/panel_image.h"

#include <array>
#include <cstddef>

#include "base/screen.h"

namespace hf {
namespace {

// The image is as wide as the screen, so paint_template can walk SCREEN_COLS columns without
// leaving it. The row texts and the runs are written for 80 columns; with any other SCREEN_COLS,
// the check on rows 0-16 stops the build.
constexpr int IMAGE_COLS = SCREEN_COLS;

// Rows shorter than 80 characters are completed with spaces. The irregular details are meant:
// row 11 has │ after "RIT" where the other titles have ├, and row 18 reads "Dn-UP".
constexpr const char8_t* image_rows[PANEL_ROWS] = {
    u8"┌──┤  VFO A  ├───┐┌──┤  VFO B  ├───┐┌─────────┤ Memory ├──────────┐┌─┤ Mode ├──┐",
    u8"│  --.----- MHz  ││  --.----- MHz  ││ Chan = --- = --.----- MHz   ││    ---    │",
    u8"└────────────────┘└────────────────┘└─────────────────────────────┘└───────────┘",
    u8"┌────────────────────────────┤ Band ├─────────────────────────────┐┌───────────┐",
    u8"│  0         5        10        15        20        25        30  ││  XIT  --- │",
    u8"│  ├─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┤  │├───────────┤",
    u8"│                                                                 ││  Lock --- │",
    u8"└─────────────────────────────────────────────────────────────────┘└───────────┘",
    u8"┌──────────────────┬──────────────────────────┬────────────────────┬───────────┐",
    u8"│  Function ------ │ Frequency = --.----- MHz │ RIT ---  -.-- KHz  │ Scan ---  │",
    u8"└──────────────────┴──────────────────────────┴────────────────────┴───────────┘",
    u8"┌─┤ State ├─┐ ┌─┤ Split ├─┐  ┌────────────────────┤ RIT │──────────────────────┐",
    u8"│     --    │ │    ---    │  │   -2        -1         0         1         2    │",
    u8"└───────────┘ └───────────┘  │    ├─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┤    │",
    u8"┌─────┤ Time ( GMT ) ├─────┐ │                                                 │",
    u8"│                          │ │                                                 │",
    u8"└──────────────────────────┘ └─────────────────────────────────────────────────┘",
    u8" F1,F2 - Freq Dn-Up   F7  - Set VFO A    A  - Sel VFO A    P  - Split On/Off",
    u8" F3,F4 - RIT Dn-UP    F8  - Set VFO B    B  - Sel VFO B",
    u8" F5    - RIT On/Off   F9  - Mem Chan     M  - Sel Memory   Up Arrow / Dn Arrow",
    u8" F6    - XIT On/Off   F10 - Exit         O  - Sel Mode        Band Select",
    u8"",
    u8"",
    u8"",
};

// The rows that end in a frame character must be written out to their full width.
constexpr int FULL_WIDTH_ROWS = 17;

// Pairs a Unicode character as typed in image_rows with the byte the screen cell holds. A frame
// character used in a row needs its entry in box_codes, or the build stops.
struct BoxCode {
  char32_t shown;
  uint8_t cp437;
};

constexpr BoxCode box_codes[] = {
    {U'│', 0xB3}, {U'┤', 0xB4}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┴', 0xC1},
    {U'┬', 0xC2}, {U'├', 0xC3}, {U'─', 0xC4}, {U'┘', 0xD9}, {U'┌', 0xDA},
};

// One row turned into cells; `valid` is false for a character the image may not hold.
struct DecodedRow {
  // Always IMAGE_COLS cells; length tells how many of them came from the text, the rest being
  // padding.
  std::array<uint8_t, IMAGE_COLS> chars{};
  int length = 0;
  bool valid = true;
};

// Linear search, run only while compiling. The result is int so that -1 stays distinct from every
// code 0-255.
constexpr int box_code_of(char32_t shown) {
  for (const BoxCode& b : box_codes) {
    if (b.shown == shown) return b.cp437;
  }
  return -1;
}

// The next character of a UTF-8 row as code page 437, or -1; advances `i` past it.
constexpr int next_cp437(const char8_t* text, std::size_t& i) {
  const unsigned lead = text[i];
  // Within this range ASCII and code page 437 agree, so the byte passes unchanged. The range ends
  // at 'z': a row holding one of { | } ~ is rejected.
  if (lead >= 0x20 && lead <= 0x7A) {
    ++i;
    return static_cast<int>(lead);
  }
  // 0xE2 leads the three-byte sequences of U+2000 to U+2FFF, where the box-drawing characters lie.
  // Testing the two following bytes in order keeps a cut-off sequence from being read past the
  // terminating NUL. On this return i has not moved, so the caller must stop.
  if (lead != 0xE2 || text[i + 1] == 0 || text[i + 2] == 0) return -1;
  // Joins 4 + 6 + 6 payload bits. For │, the bytes E2 94 82 give 0x2000 | 0x500 | 0x02 = 0x2502,
  // which box_codes turns into 0xB3.
  const char32_t shown =
      ((lead & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
  i += 3;
  return box_code_of(shown);
}

// Decodes one row into a full set of cells, counting characters and not bytes: a frame character
// takes three bytes of text but one column.
constexpr DecodedRow decode_row(const char8_t* text) {
  DecodedRow row;
  // Filling first is what pads a short row; the loop below overwrites only the columns the text
  // reaches.
  row.chars.fill(' ');
  std::size_t i = 0;
  while (text[i] != 0) {
    const int code = next_cp437(text, i);
    // The length test comes before the store, so an 81st character makes the row invalid instead
    // of being written past the array. A row of exactly 80 passes, since the loop ends at its NUL.
    if (code < 0 || row.length == IMAGE_COLS) {
      row.valid = false;
      break;
    }
    row.chars[static_cast<std::size_t>(row.length++)] = static_cast<uint8_t>(code);
  }
  return row;
}

using CharImage = std::array<std::array<uint8_t, IMAGE_COLS>, PANEL_ROWS>;

struct CharImageBuild {
  CharImage chars{};
  bool valid = true;
};

// Decodes all rows and gathers their checks into one flag, so a single static_assert can cover the
// whole image. The flag does not tell which row failed.
constexpr CharImageBuild build_chars() {
  CharImageBuild image;
  for (int r = 0; r < PANEL_ROWS; ++r) {
    const DecodedRow row = decode_row(image_rows[r]);
    // A frame row one character short would pull its right edge inward, so rows 0-16 must reach
    // column 79 themselves; from row 17 on, padding is accepted.
    const bool full = r >= FULL_WIDTH_ROWS || row.length == IMAGE_COLS;
    image.valid = image.valid && row.valid && full;
    image.chars[static_cast<std::size_t>(r)] = row.chars;
  }
  return image;
}

constexpr CharImageBuild char_build = build_chars();
static_assert(char_build.valid,
              "every image row holds at most 80 known characters; rows 0-16 exactly 80");
constexpr CharImage image_chars = char_build.chars;

// Colours: green frames, bright green for rows 8-10, bright white titles and labels, bright cyan
// placeholders, yellow key meanings; row 23 (the prompt row) invisible.
constexpr uint8_t GREEN = 0x02;
// In a text-mode attribute the low four bits are the foreground and 0x08 is its intensity: 0x02 |
// 0x08 = 0x0A.
constexpr uint8_t BRIGHT_GREEN = 0x0A;
constexpr uint8_t CYAN = 0x0B;
constexpr uint8_t YELLOW = 0x0E;
constexpr uint8_t WHITE = 0x0F;
// Foreground and background are both black. Text put on the prompt row shows because put_text is
// given an attribute of its own there.
constexpr uint8_t BLACK = 0x00;

// A stretch of one row in one colour; first and last are both included, so a single cell has first
// == last.
struct AttrRun {
  uint8_t row;
  uint8_t first;
  uint8_t last;
  uint8_t attr;
};

// Moving a boundary means editing both neighbours: if {0, 0, 5} ended at 6, the next run would
// have to start at 7. The checks do not compare colours with characters, so a title moved in
// image_rows needs its run moved by hand; the "VFO A" of row 0 starts at column 6, as its white
// run does.
constexpr AttrRun attr_runs[] = {
    {0, 0, 5, GREEN},
    {0, 6, 12, WHITE},
    {0, 13, 23, GREEN},
    {0, 24, 30, WHITE},
    {0, 31, 47, GREEN},
    {0, 48, 54, WHITE},
    {0, 55, 70, GREEN},
    {0, 71, 75, WHITE},
    {0, 76, 79, GREEN},
    {1, 0, 11, GREEN},
    {1, 12, 16, CYAN},
    {1, 17, 29, GREEN},
    {1, 30, 34, CYAN},
    {1, 35, 37, GREEN},
    {1, 38, 65, CYAN},
    {1, 66, 79, GREEN},
    {2, 0, 79, GREEN},
    {3, 0, 30, GREEN},
    {3, 31, 35, WHITE},
    {3, 36, 79, GREEN},
    {4, 0, 2, GREEN},
    {4, 3, 65, WHITE},
    {4, 66, 69, GREEN},
    {4, 70, 78, CYAN},
    {4, 79, 79, GREEN},
    {5, 0, 2, GREEN},
    {5, 3, 65, WHITE},
    {5, 66, 79, GREEN},
    {6, 0, 0, GREEN},
    {6, 1, 65, WHITE},
    {6, 66, 69, GREEN},
    {6, 70, 78, CYAN},
    {6, 79, 79, GREEN},
    {7, 0, 79, GREEN},
    {8, 0, 79, BRIGHT_GREEN},
    {9, 0, 2, BRIGHT_GREEN},
    {9, 3, 18, CYAN},
    {9, 19, 20, BRIGHT_GREEN},
    {9, 21, 45, CYAN},
    {9, 46, 47, BRIGHT_GREEN},
    {9, 48, 51, CYAN},
    {9, 52, 61, WHITE},
    {9, 62, 66, CYAN},
    {9, 67, 68, BRIGHT_GREEN},
    {9, 69, 73, CYAN},
    {9, 74, 78, WHITE},
    {9, 79, 79, BRIGHT_GREEN},
    {10, 0, 79, BRIGHT_GREEN},
    {11, 0, 3, GREEN},
    {11, 4, 9, WHITE},
    {11, 10, 17, GREEN},
    {11, 18, 23, WHITE},
    {11, 24, 51, GREEN},
    {11, 52, 55, WHITE},
    {11, 56, 79, GREEN},
    {12, 0, 32, GREEN},
    {12, 33, 78, WHITE},
    {12, 79, 79, GREEN},
    {13, 0, 33, GREEN},
    {13, 34, 78, WHITE},
    {13, 79, 79, GREEN},
    {14, 0, 7, GREEN},
    {14, 8, 20, WHITE},
    {14, 21, 29, GREEN},
    {14, 30, 78, WHITE},
    {14, 79, 79, GREEN},
    {15, 0, 0, GREEN},
    {15, 1, 26, WHITE},
    {15, 27, 29, GREEN},
    {15, 30, 78, WHITE},
    {15, 79, 79, GREEN},
    {16, 0, 79, GREEN},
    {17, 0, 0, GREEN},
    {17, 1, 6, WHITE},
    {17, 7, 21, YELLOW},
    {17, 22, 25, WHITE},
    {17, 26, 40, YELLOW},
    {17, 41, 43, WHITE},
    {17, 44, 58, YELLOW},
    {17, 59, 61, WHITE},
    {17, 62, 75, YELLOW},
    {17, 76, 79, WHITE},
    {18, 0, 0, YELLOW},
    {18, 1, 6, WHITE},
    {18, 7, 21, YELLOW},
    {18, 22, 25, WHITE},
    {18, 26, 40, YELLOW},
    {18, 41, 43, WHITE},
    {18, 44, 54, YELLOW},
    {18, 55, 79, WHITE},
    {19, 0, 0, YELLOW},
    {19, 1, 6, WHITE},
    {19, 7, 21, YELLOW},
    {19, 22, 25, WHITE},
    {19, 26, 40, YELLOW},
    {19, 41, 43, WHITE},
    {19, 44, 58, YELLOW},
    {19, 59, 79, WHITE},
    {20, 0, 6, WHITE},
    {20, 7, 21, YELLOW},
    {20, 22, 25, WHITE},
    {20, 26, 31, YELLOW},
    {20, 32, 43, WHITE},
    {20, 44, 53, YELLOW},
    {20, 54, 61, WHITE},
    {20, 62, 72, YELLOW},
    {20, 73, 79, WHITE},
    {21, 0, 79, WHITE},
    {22, 0, 79, WHITE},
    // The image holds no colour for the last cell of row 23; it is as invisible as the rest.
    {23, 0, 79, BLACK},
};

using AttrImage = std::array<std::array<uint8_t, IMAGE_COLS>, PANEL_ROWS>;

struct AttrImageBuild {
  AttrImage attrs{};
  bool valid = true;
};

// Lays the runs down; valid only if they cover every cell exactly once, in row-major order.
constexpr AttrImageBuild build_attrs() {
  AttrImageBuild image;
  // The first cell not yet coloured, counted row by row. After {0, 76, 79} it is 80, just where
  // {1, 0, 11} starts: 1 * 80 + 0.
  int next_cell = 0;
  for (const AttrRun& run : attr_runs) {
    const int start = run.row * IMAGE_COLS + run.first;
    // Comparing start with next_cell catches a gap, an overlap and a wrong order alike.
    image.valid = image.valid && run.row < PANEL_ROWS && run.first <= run.last &&
                  run.last < IMAGE_COLS && start == next_cell;
    // Leaves before the store below, which would otherwise index attrs with an unchecked row or
    // column.
    if (!image.valid) break;
    for (int col = run.first; col <= run.last; ++col) {
      image.attrs[run.row][static_cast<std::size_t>(col)] = run.attr;
    }
    next_cell = run.row * IMAGE_COLS + run.last + 1;
  }
  // Catches runs missing at the end, which no later run would reveal: the last must finish at 24 *
  // 80 = 1920.
  image.valid = image.valid && next_cell == PANEL_ROWS * IMAGE_COLS;
  return image;
}

constexpr AttrImageBuild attr_build = build_attrs();
static_assert(attr_build.valid, "the colour runs cover every cell of the image once, in order");
constexpr AttrImage image_attrs = attr_build.attrs;

// Tests the signed values before the callers cast them to size_t, where a negative one would
// become a huge index.
constexpr bool in_image(int col, int row) {
  return col >= 0 && col < IMAGE_COLS && row >= 0 && row < PANEL_ROWS;
}

}  // namespace

// A plain table lookup, as the decoding was done at compile time. The status panel also reads it,
// with panel_attr, to restore the placeholder of a field not yet known, so a changed placeholder
// here changes there too.
uint8_t panel_char(int col, int row) {
  if (!in_image(col, row)) return ' ';
  return image_chars[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

uint8_t panel_attr(int col, int row) {
  if (!in_image(col, row)) return 0;
  return image_attrs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// Overwrites whatever the panel rows held, drawn field values included, so the status has to be
// drawn after it.
void paint_template(Screen& screen) {
  for (int row = 0; row < PANEL_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      screen.at(col, row) = Cell{panel_char(col, row), panel_attr(col, row)};
    }
  }
  // The last screen row lies below the image, where panel_attr would give 0, black on black; it
  // gets spaces in a visible attribute instead.
  for (int col = 0; col < SCREEN_COLS; ++col) {
    screen.at(col, SCREEN_ROWS - 1) = Cell{' ', ATTR_NORMAL};
  }
}

}  // namespace hf

// The renderer: what a terminal shows (the previous screen, with its pen and cursor), the next
// screen and the terminal's capabilities in; the bytes that bring the terminal from one to the
// other out. Pure: it writes nothing and asks no terminal database; a front end hands it the
// capabilities (CursesTerminal takes them from terminfo) and sends the bytes. Tests give it
// capabilities of their own and read the bytes, with no pty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/screen.h"

namespace hf {

// The least terminal height the panel is shown on: row 24's messages move up onto the prompt row.
constexpr int MIN_ROWS = SCREEN_ROWS - 1;

// How an attribute byte is shown: colour numbers (ANSI order, 8..15 the bright ones), and bold
// where the terminal has fewer than 16 colours and shows the bright foregrounds as bold.
struct CellStyle {
  int fg = 0;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style of attribute `attr` on a terminal with `colours` colours.
CellStyle cell_style(uint8_t attr, int colours);

// What a terminal of `rows` rows shows on its row `screen_row`: the model row of the same number,
// except on a terminal of 24 rows, whose last row shows the messages of model row 24 while the
// prompt row 23 is blank (no prompt, nor what one left). -1 for a row the panel does not use.
int model_row_shown(const Screen& screen, int rows, int screen_row);

// A capability's bytes with its padding marks ($<5>) taken out; nothing for nullptr.
void append_capability(std::string& out, const char* cap);

// What the terminal can do. Each string is a capability as terminfo has it, nullptr where the
// terminal lacks it; the parameterised ones (cup, cuf, setaf, setab, Ss) are expanded by expand.
struct TerminalCaps {
  const char *cup = nullptr, *cuf = nullptr, *cuf1 = nullptr, *clear = nullptr, *sgr0 = nullptr;
  const char *bold = nullptr, *blink = nullptr, *rev = nullptr, *setaf = nullptr, *setab = nullptr;
  const char *civis = nullptr, *cnorm = nullptr, *cvvis = nullptr, *smacs = nullptr;
  const char *rmacs = nullptr, *ss = nullptr;
  // A parameterised capability with its arguments filled in (terminfo's tiparm); the text stays
  // valid until the next call.
  const char* (*expand)(const char* cap, int a, int b) = nullptr;
  int colours = 0;  // 0: no colour
  bool utf8 = false;
  char acs[128] = {};  // the terminal's character for each VT100 line-drawing letter, or 0
};

// What the terminal's pen is set to.
struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool line_drawing = false;
};

// What the terminal shows, as far as the renderer knows: its cells by terminal row, its pen and
// its cursor. Unknown (valid, pen_known, at_known, cursor_known false) after start-up and after
// anything else wrote to the terminal.
struct ShownScreen {
  std::array<Cell, SCREEN_CELLS> cells{};
  bool valid = false;
  // The screen last drawn (its id, the terminal's rows then, each model row's count of writes):
  // drawing the same screen again compares only the rows written since.
  uint64_t drawn_id = 0;
  int drawn_rows = 0;
  std::array<uint32_t, SCREEN_ROWS> rows_written{};
  uint8_t last_attr = 0;  // of the cell written last
  Pen pen;
  bool pen_known = false;
  int at_row = 0;  // the terminal's cursor, when at_known
  int at_col = 0;
  bool at_known = false;
  bool cursor_known = false;
  CursorShape shape = CursorShape::hidden;
  bool shape_sent = false;  // an exact cursor shape (Ss) was set: Se gives the terminal's back
  // The capabilities' texts, each expanded once (they do not change while a terminal is open, and
  // do not depend on what it shows): the cursor address of each panel cell, the colours.
  std::array<std::string, SCREEN_CELLS> cup_at;
  std::array<std::string, 256> setaf_of;
  std::array<std::string, 256> setab_of;

  // Nothing on the terminal can be trusted any more.
  void forget();
};

// Appends to out what brings a terminal of rows x cols that shows `shown` to `next`: every cell
// that changed on its first min(rows, SCREEN_ROWS) rows, the pen they need and the cursor; shown
// becomes what the terminal shows then. An unchanged screen costs no byte.
void render_screen(ShownScreen& shown, const Screen& next, const TerminalCaps& caps, int rows,
                   int cols, std::string& out);
// Appends the bytes that clear the terminal with a plain pen; shown knows that much afterwards.
void render_clear(ShownScreen& shown, const TerminalCaps& caps, std::string& out);
// Appends the cheapest move of the cursor to (row, col) on a terminal cols wide.
void render_move(ShownScreen& shown, const TerminalCaps& caps, int row, int col, std::string& out);

}  // namespace hf

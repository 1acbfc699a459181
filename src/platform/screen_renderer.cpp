// The renderer's rules: a shadow of the cells last sent and of the terminal's pen and cursor keeps
// an unchanged screen at zero bytes and a clock tick at a cursor move and its digits.
#include "platform/screen_renderer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/cp437.h"

namespace hf {
namespace {

constexpr int DECSCUSR_BLINKING_BLOCK = 1;  // the PC's text cursor blinks
constexpr int DECSCUSR_BLINKING_UNDERLINE = 3;

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) in ANSI numbers.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The UTF-8 bytes of c (below U+10000) into text; returns how many.
size_t utf8_of(char32_t c, char* text) {
  if (c < 0x80) {
    text[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  text[0] = static_cast<char>(0xE0 | (c >> 12));
  text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  text[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// One call's work: the shadow it updates, the capabilities, the terminal's width, the bytes.
struct Drawing {
  ShownScreen& s;
  const TerminalCaps& cap;
  int term_cols;
  std::string& out;
  std::string other_address{};

  void append_expanded(const char* c, int a, int b = 0) {
    if (c != nullptr && cap.expand != nullptr) append_capability(out, cap.expand(c, a, b));
  }
  void draw_cells(const Screen& next, int rows);
  void put_cell(int col, int row, Cell cell);
  void move_to(int row, int col);
  // The expanded cursor address of a cell: made once for a panel cell, each time for another.
  const std::string& address_of_cell(int row, int col);
  void append_colour(std::array<std::string, 256>& made, const char* text_of, int number);
  void set_pen(const Pen& want);
  void update_cursor(const Screen& next, int rows);
  void apply_cursor_shape(CursorShape shape);
};

// A short gap of unchanged cells in the pen just used is written again rather than stepped over:
// that costs no more bytes than a cursor move.
void Drawing::draw_cells(const Screen& next, int rows) {
  constexpr int MAX_GAP = 3;
  const bool drawn_before = s.valid && s.drawn_id == next.id() && s.drawn_rows == rows;
  const auto unwritten = [&](int model_row) {
    return next.rows_written(model_row) == s.rows_written[static_cast<size_t>(model_row)];
  };
  for (int row = 0; row < rows; ++row) {
    // A terminal row that may show either of two model rows is passed over when neither changed.
    const bool either = rows < SCREEN_ROWS && row == MIN_ROWS - 1;
    if (drawn_before && unwritten(row) && (!either || unwritten(SCREEN_ROWS - 1))) continue;
    const int from = model_row_shown(next, rows, row);
    // A row that shows what it should is passed over whole.
    static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);
    if (s.valid && std::memcmp(&next.at(0, from), &s.cells[static_cast<size_t>(row * SCREEN_COLS)],
                               SCREEN_COLS * sizeof(Cell)) == 0)
      continue;
    for (int col = 0; col < SCREEN_COLS; ++col) {
      // Within a row that changed, four cells at a time are passed over while they are the same.
      constexpr int GROUP = 4;
      static_assert(SCREEN_COLS % GROUP == 0);
      while (s.valid && col % GROUP == 0 && col < SCREEN_COLS &&
             std::memcmp(&next.at(col, from),
                         &s.cells[static_cast<size_t>(row * SCREEN_COLS + col)],
                         GROUP * sizeof(Cell)) == 0)
        col += GROUP;
      if (col >= SCREEN_COLS) break;
      const Cell& cell = next.at(col, from);
      Cell& was = s.cells[static_cast<size_t>(row * SCREEN_COLS + col)];
      if (s.valid && was == cell) continue;
      if (s.at_known && s.at_row == row && col > s.at_col && col - s.at_col <= MAX_GAP) {
        bool same_pen = true;
        for (int g = s.at_col; g < col && same_pen; ++g) {
          const Cell& gap = next.at(g, from);
          same_pen = gap.attr == s.last_attr && gap.ch < 0x80 && gap.ch >= 0x20;
        }
        for (int g = s.at_col; same_pen && g < col; ++g) put_cell(g, row, next.at(g, from));
      }
      put_cell(col, row, cell);
      was = cell;
    }
  }
  s.valid = true;
  s.drawn_id = next.id();
  s.drawn_rows = rows;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    s.rows_written[static_cast<size_t>(row)] = next.rows_written(row);
}

void Drawing::put_cell(int col, int row, Cell cell) {
  const CellStyle style = cell_style(cell.attr, cap.colours);
  Pen want;
  want.bold = style.bold;
  want.blink = style.blink;
  if (cap.colours > 0) {
    want.fg = style.fg;
    want.bg = style.bg;
  } else {
    // Without colour: a background shows as reverse video, foreground = background as blank.
    want.reverse = (cell.attr & 0x70) != 0;
    if ((cell.attr & 0x0F) == ((cell.attr >> 4) & 7)) cell.ch = ' ';
  }
  char text[4];
  size_t length = 1;
  if (cap.utf8) {
    length = utf8_of(cp437_to_unicode(cell.ch), text);
  } else if (const char line = cp437_line_drawing(cell.ch); line != 0) {
    const char mapped = cap.acs[static_cast<unsigned char>(line)];
    want.line_drawing = mapped != 0;
    text[0] = mapped != 0 ? mapped : line == 'q' ? '-' : line == 'x' ? '|' : '+';
  } else {
    text[0] = cp437_to_ascii(cell.ch);
  }
  move_to(row, col);
  set_pen(want);
  out.append(text, length);
  s.last_attr = cell.attr;
  // Past the last column the cursor's place depends on the terminal's margin rules.
  s.at_known = col + 1 < SCREEN_COLS && col + 1 < term_cols;
  s.at_col = col + 1;
}

void Drawing::move_to(int row, int col) {
  if (s.at_known && s.at_row == row && s.at_col == col) return;
  const std::string& move = address_of_cell(row, col);
  std::string right;
  if (s.at_known && s.at_row == row && col > s.at_col) {
    if (col - s.at_col == 1 && cap.cuf1 != nullptr) {
      append_capability(right, cap.cuf1);
    } else if (cap.cuf != nullptr && cap.expand != nullptr) {
      append_capability(right, cap.expand(cap.cuf, col - s.at_col, 0));
    }
  }
  if (!right.empty() && right.size() < move.size())
    out += right;
  else
    out += move;
  s.at_row = row;
  s.at_col = col;
  s.at_known = true;
}

const std::string& Drawing::address_of_cell(int row, int col) {
  const bool cell = row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
  std::string& made = cell ? s.cup_at[static_cast<size_t>(row * SCREEN_COLS + col)] : other_address;
  if ((!cell || made.empty()) && cap.cup != nullptr && cap.expand != nullptr) {
    made.clear();
    append_capability(made, cap.expand(cap.cup, row, col));
  }
  return made;
}

void Drawing::append_colour(std::array<std::string, 256>& made, const char* text_of, int number) {
  if (text_of == nullptr || cap.expand == nullptr) return;
  if (number < 0 || number >= static_cast<int>(made.size())) {
    append_capability(out, cap.expand(text_of, number, 0));
    return;
  }
  std::string& text = made[static_cast<size_t>(number)];
  if (text.empty()) append_capability(text, cap.expand(text_of, number, 0));
  out += text;
}

void Drawing::set_pen(const Pen& want) {
  Pen& pen = s.pen;
  if (!s.pen_known || (pen.bold && !want.bold) || (pen.blink && !want.blink) ||
      (pen.reverse && !want.reverse)) {
    if (!s.pen_known || pen.line_drawing) append_capability(out, cap.rmacs);
    append_capability(out, cap.sgr0);
    pen = Pen{};
    s.pen_known = true;
  }
  if (want.line_drawing != pen.line_drawing)
    append_capability(out, want.line_drawing ? cap.smacs : cap.rmacs);
  if (want.bold && !pen.bold) append_capability(out, cap.bold);
  if (want.blink && !pen.blink) append_capability(out, cap.blink);
  if (want.reverse && !pen.reverse) append_capability(out, cap.rev);
  if (want.fg >= 0 && want.fg != pen.fg) append_colour(s.setaf_of, cap.setaf, want.fg);
  if (want.bg >= 0 && want.bg != pen.bg) append_colour(s.setab_of, cap.setab, want.bg);
  pen = want;
}

// A hidden cursor's place does not matter: it stays wherever drawing ended, which saves the
// cursor moves of every clock tick.
void Drawing::update_cursor(const Screen& next, int rows) {
  if (!s.cursor_known || next.cursor != s.shape) apply_cursor_shape(next.cursor);
  s.cursor_known = true;
  s.shape = next.cursor;
  s.shape_sent = s.shape_sent || (cap.ss != nullptr && next.cursor != CursorShape::hidden);
  if (next.cursor == CursorShape::hidden) return;
  const int col = std::clamp(next.cursor_col, 0, SCREEN_COLS - 1);
  const int row = std::clamp(next.cursor_row, 0, rows - 1);
  move_to(row, col);
}

// Hidden: civis. Underline: the normal cursor; block: the very visible one (a block on the
// Linux console). Where terminfo has the Ss capability the exact shape is set as well.
void Drawing::apply_cursor_shape(CursorShape shape) {
  switch (shape) {
    case CursorShape::hidden:
      append_capability(out, cap.civis);
      break;
    case CursorShape::underline:
      append_capability(out, cap.cnorm);
      append_expanded(cap.ss, DECSCUSR_BLINKING_UNDERLINE);
      break;
    case CursorShape::visible_block:
      append_capability(out, cap.cvvis != nullptr ? cap.cvvis : cap.cnorm);
      append_expanded(cap.ss, DECSCUSR_BLINKING_BLOCK);
      break;
  }
}

}  // namespace

CellStyle cell_style(uint8_t attr, int colours) {
  const int fg = attr & 0x0F;
  const bool bright = (fg & 8) != 0;
  CellStyle s;
  s.fg = ANSI_OF_PC[fg & 7];
  s.bg = ANSI_OF_PC[(attr >> 4) & 7];
  s.blink = (attr & 0x80) != 0;
  if (bright && colours >= 16) {
    s.fg += 8;
  } else {
    s.bold = bright;
  }
  return s;
}

int model_row_shown(const Screen& screen, int rows, int screen_row) {
  if (screen_row < 0 || screen_row >= std::min(rows, SCREEN_ROWS)) return -1;
  if (rows >= SCREEN_ROWS || screen_row < MIN_ROWS - 1) return screen_row;
  for (int col = 0; col < SCREEN_COLS; ++col) {
    const Cell& c = screen.at(col, MIN_ROWS - 1);
    if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) return MIN_ROWS - 1;
  }
  return SCREEN_ROWS - 1;
}

void append_capability(std::string& out, const char* cap) {
  if (cap == nullptr) return;
  for (const char* p = cap; *p != '\0'; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr) {
      p = end;
      continue;
    }
    out.push_back(*p);
  }
}

void ShownScreen::forget() {
  valid = false;
  pen_known = false;
  at_known = false;
  cursor_known = false;
}

void render_screen(ShownScreen& shown, const Screen& next, const TerminalCaps& caps, int rows,
                   int cols, std::string& out) {
  Drawing drawing{shown, caps, cols, out};
  const int shown_rows = std::min(rows, SCREEN_ROWS);
  drawing.draw_cells(next, shown_rows);
  drawing.update_cursor(next, shown_rows);
}

void render_clear(ShownScreen& shown, const TerminalCaps& caps, std::string& out) {
  shown.forget();
  if (shown.pen.line_drawing) append_capability(out, caps.rmacs);
  append_capability(out, caps.sgr0);
  shown.pen = Pen{};
  shown.pen_known = true;
  append_capability(out, caps.clear);
}

void render_move(ShownScreen& shown, const TerminalCaps& caps, int row, int col, std::string& out) {
  Drawing drawing{shown, caps, SCREEN_COLS, out};
  drawing.move_to(row, col);
}

}  // namespace hf

// Writing into the screen model: texts at a cell index, and the cursor's shape and position.
// Every cell index is checked, so nothing is ever written outside the 2000 cells.
#include "base/screen.h"

#include <atomic>

namespace hf {
uint64_t Screen::new_id() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Screen::Screen(const Screen& other)
    : cursor(other.cursor),
      cursor_col(other.cursor_col),
      cursor_row(other.cursor_row),
      cells_(other.cells_),
      id_(new_id()) {}

Screen& Screen::operator=(const Screen& other) {
  if (this == &other) return *this;
  cursor = other.cursor;
  cursor_col = other.cursor_col;
  cursor_row = other.cursor_row;
  cells_ = other.cells_;
  rows_written_ = {};
  id_ = new_id();
  return *this;
}

void put_text(Screen& screen, int16_t column, int16_t row, const char* text, int16_t attribute) {
  const auto attr = static_cast<uint8_t>(attribute & 0xFF);
  int index = column + SCREEN_COLS * row;
  for (const char* p = text; *p != '\0' && index < SCREEN_CELLS; ++p, ++index) {
    if (index >= 0) screen.store(index, Cell{static_cast<uint8_t>(*p), attr});
  }
}

void set_cursor_mode(Screen& screen, int16_t mode) {
  if (mode == 0) screen.cursor = CursorShape::hidden;
  if (mode == 1) screen.cursor = CursorShape::visible_block;
}

void place_prompt_cursor(Screen& screen, int16_t column, int16_t row) {
  screen.cursor_col = column;
  screen.cursor_row = row;
  screen.cursor = CursorShape::underline;
}

}  // namespace hf

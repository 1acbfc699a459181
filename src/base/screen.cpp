// Writing into the screen model: texts at a cell index, and the cursor's shape and position.
// Every cell index is checked, so nothing is ever written outside the 2000 cells.
#include "base/screen.h"

namespace hf {
namespace {

void store_cell(Screen& screen, int index, uint8_t ch, uint8_t attr) {
  screen.cells[static_cast<std::size_t>(index)] = Cell{ch, attr};
}

}  // namespace

void put_text(Screen& screen, int16_t column, int16_t row, const char* text, int16_t attribute) {
  const auto attr = static_cast<uint8_t>(attribute & 0xFF);
  int index = column + SCREEN_COLS * row;
  for (const char* p = text; *p != '\0' && index < SCREEN_CELLS; ++p, ++index) {
    if (index >= 0) store_cell(screen, index, static_cast<uint8_t>(*p), attr);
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

// The text screen as a value: 80x25 cells of (code page 437 character, attribute) plus the cursor.
// Everything the panel shows is written here through put_text; only the platform renderer turns
// the model into terminal output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hf {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_CELLS = SCREEN_COLS * SCREEN_ROWS;

constexpr uint8_t ATTR_NORMAL = 15;   // bright white on black
constexpr uint8_t ATTR_ACTIVE = 140;  // blinking bright red on black

struct Cell {
  uint8_t ch = 0;    // code page 437
  uint8_t attr = 0;  // low nibble foreground, bits 4-6 background, bit 7 blink
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : uint8_t { visible_block, hidden, underline };

struct Screen {
  std::array<Cell, SCREEN_CELLS> cells{};
  CursorShape cursor = CursorShape::underline;  // the console's own cursor until start-up hides it
  int cursor_col = 0;
  int cursor_row = 0;

  Cell& at(int col, int row) { return cells[static_cast<std::size_t>(col + SCREEN_COLS * row)]; }
  const Cell& at(int col, int row) const {
    return cells[static_cast<std::size_t>(col + SCREEN_COLS * row)];
  }
};

// Writes text from cell column + 80 * row on, wrapping past column 79 onto the next row. Only the
// attribute's low byte is stored. Cells outside the screen are never written.
void put_text(Screen& screen, int16_t column, int16_t row, const char* text, int16_t attribute);

// 0 hides the cursor, 1 shows it as a block; any other value changes nothing.
void set_cursor_mode(Screen& screen, int16_t mode);

// Moves the cursor to (column, row) and shows it as an underline.
void place_prompt_cursor(Screen& screen, int16_t column, int16_t row);

}  // namespace hf

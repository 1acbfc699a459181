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

// The cells are written only through at(), store(), put_text and the other functions here, and
// each of them marks the row it changes (at() marks its row whatever is written through it): a
// renderer that drew this screen before compares only the rows marked since (rows_written and id),
// not all 2000 cells. A copy, or a screen assigned to, is a new screen.
class Screen {
 public:
  Screen() : id_(new_id()) {}
  Screen(const Screen& other);
  Screen& operator=(const Screen& other);

  CursorShape cursor = CursorShape::underline;  // the console's own cursor until start-up hides it
  int cursor_col = 0;
  int cursor_row = 0;

  Cell& at(int col, int row) {
    ++rows_written_[static_cast<std::size_t>(row)];
    return cells_[static_cast<std::size_t>(col + SCREEN_COLS * row)];
  }
  const Cell& at(int col, int row) const {
    return cells_[static_cast<std::size_t>(col + SCREEN_COLS * row)];
  }
  const std::array<Cell, SCREEN_CELLS>& cells() const { return cells_; }

  // Unique to this screen while it lives: no other screen (even one made later at the same
  // address) has the same id.
  uint64_t id() const { return id_; }
  // How many writes row `row` has had: a row whose count is what it was is unchanged since.
  uint32_t rows_written(int row) const { return rows_written_[static_cast<std::size_t>(row)]; }

  // Stores cell `index` (0..1999); a cell given the value it has already is not counted a write.
  void store(int index, Cell cell) {
    Cell& was = cells_[static_cast<std::size_t>(index)];
    if (was == cell) return;
    was = cell;
    ++rows_written_[static_cast<std::size_t>(index / SCREEN_COLS)];
  }

 private:
  static uint64_t new_id();

  std::array<Cell, SCREEN_CELLS> cells_{};
  std::array<uint32_t, SCREEN_ROWS> rows_written_{};
  uint64_t id_;
};

// Writes text from cell column + 80 * row on, wrapping past column 79 onto the next row. Only the
// attribute's low byte is stored. Cells outside the screen are never written.
void put_text(Screen& screen, int16_t column, int16_t row, const char* text, int16_t attribute);

// 0 hides the cursor, 1 shows it as a block; any other value changes nothing.
void set_cursor_mode(Screen& screen, int16_t mode);

// Moves the cursor to (column, row) and shows it as an underline.
void place_prompt_cursor(Screen& screen, int16_t column, int16_t row);

}  // namespace hf

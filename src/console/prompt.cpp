// The row-23 prompts: the questions with their cursor columns and blanking widths, and the line
// editor that echoes typed bytes from the cursor on.
#include "console/prompt.h"

#include <algorithm>
#include <cstring>

#include "base/key_codes.h"

namespace hf {
namespace {

struct Question {
  PromptKind kind;
  const char* text;
  int16_t cursor_col;
  int16_t blank_length;  // spaces written over the row afterwards
};

constexpr Question questions[] = {
    {PromptKind::vfo_a_frequency, "VFO A: What Frequency? ", 24, 49},
    {PromptKind::vfo_b_frequency, "VFO B: What Frequency? ", 24, 54},
    {PromptKind::memory_channel, "SET MEM CHANNEL: Which one? ", 28, 65},
    {PromptKind::copy_which_vfo, "COPY MEM-->VFO X: Which VFO? (A or B) ", 38, 41},
    {PromptKind::copy_memory_to_a, "COPY MEM-->VFO X: Which Memory? ", 32, 41},
    {PromptKind::copy_memory_to_b, "COPY MEM-->VFO X: Which Memory? ", 32, 41},
};

const Question* question_of(PromptKind kind) {
  for (const Question& q : questions)
    if (q.kind == kind) return &q;
  return nullptr;
}

// The echo of the character at index i of the line: one cell from start_col on, none past the
// row's end. The cursor follows the line but stays on the row.
void echo_at(Screen& screen, int start_col, size_t i, uint8_t ch) {
  const int col = start_col + static_cast<int>(i);
  if (col < SCREEN_COLS) {
    const char text[2] = {static_cast<char>(ch), '\0'};
    put_text(screen, static_cast<int16_t>(col), PROMPT_ROW, text, ATTR_NORMAL);
  }
}

void move_line_cursor(Screen& screen, int start_col, size_t length) {
  const int col = start_col + static_cast<int>(length);
  screen.cursor_col = col < SCREEN_COLS ? col : SCREEN_COLS - 1;
}

// Applies one typed byte to the line: a printable byte while there is room, or an erase.
void edit_line(PromptLine& p, uint8_t byte, Screen& screen) {
  if (byte == PC_BACKSPACE || byte == PC_DELETE) {
    if (p.length == 0) return;
    echo_at(screen, p.start_col, --p.length, ' ');
  } else if (byte >= 0x20 && p.length + 1 < sizeof p.text) {
    echo_at(screen, p.start_col, p.length, byte);
    p.text[p.length++] = static_cast<char>(byte);
    if (p.length > p.widest) p.widest = p.length;
  } else {
    return;  // a control byte, or the line is full
  }
  p.text[p.length] = '\0';
  move_line_cursor(screen, p.start_col, p.length);
}

}  // namespace

void open_prompt(PromptLine& prompt, PromptKind kind, Screen& screen) {
  const Question* q = question_of(kind);
  if (q == nullptr) return;
  prompt = PromptLine{};
  prompt.kind = kind;
  prompt.start_col = q->cursor_col;
  put_text(screen, 0, PROMPT_ROW, q->text, ATTR_NORMAL);
  place_prompt_cursor(screen, q->cursor_col, PROMPT_ROW);
}

PromptStep feed_prompt(PromptLine& prompt, uint8_t byte, Screen& screen) {
  if (prompt.kind == PromptKind::copy_which_vfo) {  // any key answers
    if (byte == PC_ESCAPE) return PromptStep::cancelled;
    // An extended key answers as a whole: its scan code must not reach the dispatcher after the
    // prompt, where Alt+F5..F9 (108..112) would act as the letters l..p.
    if (byte == PC_EXTENDED && !prompt.skipping_scan_code) {
      prompt.skipping_scan_code = true;
      return PromptStep::typing;
    }
    if (prompt.skipping_scan_code) byte = PC_EXTENDED;
    prompt.text[0] = static_cast<char>(byte);
    prompt.text[1] = '\0';
    prompt.length = 1;
    return PromptStep::entered;
  }
  if (prompt.skipping_scan_code) {  // a function or cursor key has no place in a line
    prompt.skipping_scan_code = false;
    return PromptStep::typing;
  }
  if (byte == PC_ENTER) return PromptStep::entered;
  if (byte == PC_ESCAPE) return PromptStep::cancelled;
  if (byte == PC_EXTENDED) {
    prompt.skipping_scan_code = true;
    return PromptStep::typing;
  }
  edit_line(prompt, byte, screen);
  return PromptStep::typing;
}

bool paste_into_prompt(PromptLine& prompt, std::string_view text, Screen& screen) {
  const Question* q = question_of(prompt.kind);
  if (q == nullptr || prompt.kind == PromptKind::copy_which_vfo) return false;
  const auto field = static_cast<size_t>(q->blank_length - q->cursor_col);
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\r' || byte == '\n' || prompt.length >= field) break;
    if (byte >= 0x20 && byte < 0x7F) edit_line(prompt, byte, screen);
  }
  return true;
}

void close_prompt(PromptLine& prompt, Screen& screen) {
  if (const Question* q = question_of(prompt.kind)) {
    // A long answer's echo goes beyond the question's blanking width: it goes too.
    const size_t echoed = static_cast<size_t>(prompt.start_col) + prompt.widest;
    const size_t width =
        std::min<size_t>(SCREEN_COLS, std::max(static_cast<size_t>(q->blank_length), echoed));
    char spaces[SCREEN_COLS + 1];
    std::memset(spaces, ' ', width);
    spaces[width] = '\0';
    put_text(screen, 0, PROMPT_ROW, spaces, ATTR_NORMAL);
  }
  prompt.kind = PromptKind::none;
}

}  // namespace hf

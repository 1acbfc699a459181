// The row-23 prompts as a state of the main loop: the question is shown, then each key byte the
// operator types is fed to the line editor, which echoes it, until Enter, Escape or (for the
// one-key question of a memory copy) any key ends the prompt. Nothing here waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/effects.h"
#include "base/panel_layout.h"
#include "base/screen.h"

namespace hf {

constexpr int16_t PROMPT_ROW = place_of(PanelField::prompt).row;
constexpr size_t PROMPT_LINE_SIZE = 255;  // 254 characters and the NUL

struct PromptLine {
  PromptKind kind = PromptKind::none;  // none: no prompt is open
  char text[PROMPT_LINE_SIZE] = {};    // NUL-terminated
  size_t length = 0;
  size_t widest = 0;  // the longest the line has been: its echo reaches that far
  int start_col = 0;
  bool skipping_scan_code = false;  // a 0 came: the next byte is an extended key's scan code
};

enum class PromptStep : uint8_t {
  typing,     // the prompt stays open
  entered,    // Enter ended a line, or the one-key question got its key; text holds the answer
  cancelled,  // Escape
};

inline bool prompt_open(const PromptLine& prompt) {
  return prompt.kind != PromptKind::none;
}

// Shows the question of kind on row 23 and puts the cursor where the answer goes.
void open_prompt(PromptLine& prompt, PromptKind kind, Screen& screen);

// Applies one typed key byte: echo and Backspace on the line, a function or cursor key ignored.
PromptStep feed_prompt(PromptLine& prompt, uint8_t byte, Screen& screen);

// Puts pasted text into the open prompt's line as if typed, but only its first line and only up
// to the end of the prompt's field (the part of row 23 blanked afterwards); control bytes and
// characters beyond ASCII are left out, and nothing of it ends the prompt. False, with nothing
// taken, when no prompt that reads a line is open (the one-key question takes no paste).
bool paste_into_prompt(PromptLine& prompt, std::string_view text, Screen& screen);

// Blanks the question's part of row 23, and as much more as the answer's echo took, and closes
// the prompt.
void close_prompt(PromptLine& prompt, Screen& screen);

}  // namespace hf

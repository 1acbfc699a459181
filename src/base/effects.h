// What a reply or a keystroke makes happen beyond the state it changed: the commands to send, the
// parts of the panel to redraw, a prompt to open, the end of the program. The reply parser and the
// key dispatcher return this; the controller applies it, in this order: commands, titles, status,
// prompt, end.
#pragma once

#include <cstdint>
#include <string>

#include "base/command_codes.h"

namespace hf {

// The row-23 prompts. A copy from memory asks two questions; the VFO answered to the first one is
// carried by the kind of the second.
enum class PromptKind : uint8_t {
  none,
  vfo_a_frequency,   // F7
  vfo_b_frequency,   // F8
  memory_channel,    // F9
  copy_which_vfo,    // Alt+F7, first question: one key, A or B
  copy_memory_to_a,  // Alt+F7, second question, after A
  copy_memory_to_b,  // Alt+F7, second question, after B
};

struct Effects {
  CommandList commands;
  bool redraw_titles = false;  // the row-0 titles, marking the radio's function_select
  bool redraw_status = false;  // every variable field of the panel
  PromptKind open_prompt = PromptKind::none;
  bool end_program = false;
  // A few seconds' message for row 24 ("not available", a refused frequency); empty for none.
  std::string notice;
  // An information reply no layout of the dialect fits was dropped (row 24 says so once).
  bool unplaced_information = false;
  // The first two characters of the reply that was applied ("FR", "?"), for the dialect probe.
  char reply_code[3] = {};
};

}  // namespace hf

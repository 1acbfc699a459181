// The command encoder: every outgoing command is named by its code and turned into the exact
// text the transceiver reads.
#pragma once

#include <cstdint>

#include "base/command_codes.h"

namespace hf {

// The text of one command, NUL-terminated; empty for a code that is never sent.
struct CommandText {
  char text[256];
  bool empty() const { return text[0] == '\0'; }
};

// Composes the command text for (code, value, number); an empty text for codes 6, 12 and codes
// outside 0-22.
CommandText command_text(CommandCode code, int16_t value, double number);

}  // namespace hf

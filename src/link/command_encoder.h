// The command encoder: every outgoing command is named by its code and turned into the exact
// text the transceiver reads.
#pragma once

#include <cstdint>

#include "base/command_codes.h"
#include "base/radio_model.h"

namespace hf {

// The text of one command, NUL-terminated; empty for a code that is never sent.
struct CommandText {
  char text[256];
  bool empty() const { return text[0] == '\0'; }
};

// Composes the command text for (code, value, number) in model's dialect; an empty text for a code
// the dialect does not have.
CommandText command_text(const RadioModel& model, CommandCode code, int16_t value, double number);
// The same without a copy where none is needed, for the way out of every command: the text of a
// command without arguments is the model's own, one with arguments is composed into buffer;
// nullptr for a code the dialect does not have.
// (The part of a command with arguments, out of line.)
const char* compose_arguments(const CommandForm& form, int16_t value, double number,
                              CommandText& buffer);
inline const char* compose_command(const RadioModel& model, CommandCode code, int16_t value,
                                   double number, CommandText& buffer) {
  const auto index = static_cast<uint16_t>(code);  // command_form, inline on the way out
  if (index >= model.commands.size()) return nullptr;
  const CommandForm& form = model.commands[index];
  if (form.encoding == Encoding::bare) return form.text;
  return compose_arguments(form, value, number, buffer);
}
// The same in the classic dialect (which has no ID, MW, FR or FT).
CommandText command_text(CommandCode code, int16_t value, double number);

}  // namespace hf

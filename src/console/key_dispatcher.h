// The keyboard command dispatcher: performs one keystroke taken from key_ring on the radio state
// it is handed and returns what else must happen (the command to send, the redraw, a prompt to
// open, the end of the program); and turns the answer to a prompt into the same.
#pragma once

#include <cstdint>

#include "base/byte_ring.h"
#include "base/effects.h"
#include "base/radio_state.h"
#include "console/prompt.h"

namespace hf {

// Takes one keystroke (one byte, or the 0 and scan code of an extended key) out of key_ring.
// Precondition: ring_count(key_ring) >= 1.
Effects dispatch_keystroke(ByteRing& key_ring, RadioState& radio);

// The outcome of a prompt of kind that ended with step, answer being the typed line (or the one
// key of the VFO question). Nothing is sent for Escape, an empty line, a line without a number, a
// negative frequency or a channel out of range; a comma in a frequency is its decimal point.
Effects answer_prompt(PromptKind kind, PromptStep step, const char* answer, RadioState& radio,
                      uint8_t& copy_target);

}  // namespace hf

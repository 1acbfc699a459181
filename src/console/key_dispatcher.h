// The keyboard command dispatcher: one keystroke from key_ring per call, with its prompts on
// row 23.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hf {

struct Controller;

// Precondition: ring_count(key_ring) >= 1.
void handle_key(Controller& c);

// Reads a typed line with echo from the prompt cursor; returns false when the program is to end
// (a termination signal) before the line was complete. line holds at most size-1 characters.
bool read_prompt_line(Controller& c, char* line, size_t size);

// Reads one key byte without echo; false when the program is to end first.
bool read_prompt_key(Controller& c, uint8_t& key);

}  // namespace hf

// The reply parser: applies one reply (as the receive path, base/receive_path.h, hands it out) to
// the radio state it is handed and returns what else must happen (the commands that finish a
// memory-to-VFO copy, the parts of the panel to redraw). It draws nothing and sends nothing itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/effects.h"
#include "base/radio_state.h"

namespace hf {

// Converts length characters at text (NULs included) as the classic atof does (see
// base/number_text.h); scale 1 divides by 1e6, scale 0 by 1e3, any other scale leaves the number
// as converted.
double parse_number_field(const char* text, int16_t scale, int16_t length);

// Applies one reply, its text without the ";", to radio and copy_target. A reply longer than 255
// characters changes nothing.
Effects parse_reply(std::string_view reply, RadioState& radio, uint8_t& copy_target);

}  // namespace hf

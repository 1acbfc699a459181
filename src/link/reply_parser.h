// The reply parser: takes one ";"-terminated reply out of rx_ring and applies it to the radio
// state, the row-0 titles and the panel, and completes a memory-to-VFO copy.
#pragma once

#include <cstdint>

namespace hf {

struct Controller;

// Converts length characters at text (NULs included) like atof; scale 1 divides by 1e6, scale 0
// by 1e3, any other scale leaves the number as converted.
double parse_number_field(const char* text, int16_t scale, int16_t length);

// Precondition: pending_replies >= 1.
void handle_reply(Controller& c);

// When rx_ring holds 255 bytes and no complete reply, no reply can ever complete: discards them
// so that later replies are received again. Returns true when it discarded.
bool discard_deaf_ring(Controller& c);

}  // namespace hf

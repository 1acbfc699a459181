// The reply parser: takes one ";"-terminated reply out of rx_ring, applies it to the radio state
// it is handed and returns what else must happen (the commands that finish a memory-to-VFO copy,
// the parts of the panel to redraw). It draws nothing and sends nothing itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/byte_ring.h"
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

// What the main loop keeps between replies: set when bytes of an overlong reply were discarded,
// so that the rest of it, up to its ";", is dropped as well.
struct ReplyStream {
  bool dropping_overlong_reply = false;
};

// Takes the bytes of the next reply out of rx_ring, up to and including its ";", and applies it.
// Precondition: rx_ring holds a ";" (the caller counts it off its pending replies).
Effects take_reply(ByteRing& rx_ring, ReplyStream& stream, RadioState& radio, uint8_t& copy_target);

// When rx_ring holds 255 bytes and no ";", no reply can ever complete: discards them so that
// later replies are received again. Returns true when it discarded.
bool discard_deaf_ring(ByteRing& rx_ring, ReplyStream& stream);

}  // namespace hf

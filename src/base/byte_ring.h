// A 256-slot byte queue holding at most 255 bytes, with 8-bit indices that wrap by themselves.
#pragma once

#include <cstdint>

namespace hf {

struct ByteRing {
  uint8_t data[256] = {};
  uint8_t head = 0;   // next byte to take
  uint8_t tail = 0;   // next free slot
  uint8_t count = 0;  // bytes held
};

constexpr int RING_CAPACITY = 255;

// Sets head, tail and count to 0; the slots keep their contents.
void ring_clear(ByteRing& ring);

// Stores one byte and returns 0, or returns 1 and changes nothing when the ring holds 255 bytes.
int16_t ring_put(ByteRing& ring, uint8_t byte);

// Takes the oldest byte and sets empty to 0, or returns 0 with empty set to 1 when there is none.
uint8_t ring_get(ByteRing& ring, int16_t& empty);

int16_t ring_count(const ByteRing& ring);

}  // namespace hf

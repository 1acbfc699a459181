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

// The operations are inline: the receive path and the key ring use them for every byte.

// Sets head, tail and count to 0; the slots keep their contents.
inline void ring_clear(ByteRing& ring) {
  ring.head = 0;
  ring.tail = 0;
  ring.count = 0;
}

// Stores one byte and returns 0, or returns 1 and changes nothing when the ring holds 255 bytes.
inline int16_t ring_put(ByteRing& ring, uint8_t byte) {
  if (ring.count >= RING_CAPACITY) return 1;
  ring.data[ring.tail] = byte;
  ring.tail = static_cast<uint8_t>(ring.tail + 1);
  ++ring.count;
  return 0;
}

// Takes the oldest byte and sets empty to 0, or returns 0 with empty set to 1 when there is none.
inline uint8_t ring_get(ByteRing& ring, int16_t& empty) {
  if (ring.count == 0) {
    empty = 1;
    return 0;
  }
  empty = 0;
  const uint8_t byte = ring.data[ring.head];
  ring.head = static_cast<uint8_t>(ring.head + 1);
  --ring.count;
  return byte;
}

inline int16_t ring_count(const ByteRing& ring) {
  return ring.count;
}

}  // namespace hf

// The ring operations: each is constant time and never waits.
#include "base/byte_ring.h"

namespace hf {

// Keeps bytes in arrival order: ring_put writes at tail, ring_get takes from head, and both
// indices wrap from 255 to 0 in their uint8_t casts, while count decides when a put or a get is
// refused.
void ring_clear(ByteRing& ring) {
  ring.head = 0;
  ring.tail = 0;
  ring.count = 0;
}

int16_t ring_put(ByteRing& ring, uint8_t byte) {
  if (ring.count >= RING_CAPACITY) return 1;
  ring.data[ring.tail] = byte;
  ring.tail = static_cast<uint8_t>(ring.tail + 1);
  ++ring.count;
  return 0;
}

uint8_t ring_get(ByteRing& ring, int16_t& empty) {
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

int16_t ring_count(const ByteRing& ring) {
  return ring.count;
}

}  // namespace hf

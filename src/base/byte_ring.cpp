// The ring operations. The store into a slot happens before the release increment of count, and
// the consumer's acquire load of count happens before it reads the slot, so the two sides need no
// lock. Every operation is constant time and never waits.
#include "base/byte_ring.h"

namespace hf {

void ring_clear(ByteRing& ring) {
  ring.head = 0;
  ring.tail = 0;
  ring.count.store(0, std::memory_order_release);
}

int16_t ring_put(ByteRing& ring, uint8_t byte) {
  if (ring.count.load(std::memory_order_acquire) >= RING_CAPACITY) return 1;
  ring.data[ring.tail] = byte;
  ring.tail = static_cast<uint8_t>(ring.tail + 1);
  ring.count.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

uint8_t ring_get(ByteRing& ring, int16_t& empty) {
  if (ring.count.load(std::memory_order_acquire) == 0) {
    empty = 1;
    return 0;
  }
  empty = 0;
  const uint8_t byte = ring.data[ring.head];
  ring.head = static_cast<uint8_t>(ring.head + 1);
  ring.count.fetch_sub(1, std::memory_order_acq_rel);
  return byte;
}

int16_t ring_count(const ByteRing& ring) {
  return ring.count.load(std::memory_order_acquire);
}

bool receive_byte(ByteRing& rx_ring, std::atomic<int16_t>& pending_replies, uint8_t byte) {
  // ring_put stores the byte before its release increment of the count; the ";" is counted after.
  if (ring_put(rx_ring, byte) != 0) return false;
  if (byte == ';') pending_replies.fetch_add(1, std::memory_order_release);
  return true;
}

}  // namespace hf

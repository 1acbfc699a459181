// A 256-slot byte queue holding at most 255 bytes, with 8-bit indices that wrap by themselves.
// One producer and one consumer may use a ring from two threads: head belongs to the consumer,
// tail to the producer, and count is atomic so that a byte is visible before the count covering it.
#pragma once

#include <atomic>
#include <cstdint>

namespace hf {

struct ByteRing {
  uint8_t data[256] = {};
  uint8_t head = 0;  // next byte to take; written by the consumer only
  uint8_t tail = 0;  // next free slot; written by the producer only
  std::atomic<uint8_t> count{0};
};

constexpr int RING_CAPACITY = 255;

// Sets head, tail and count to 0; the slots keep their contents. Only while no other thread uses
// the ring.
void ring_clear(ByteRing& ring);

// Stores one byte and returns 0, or returns 1 and changes nothing when the ring holds 255 bytes.
int16_t ring_put(ByteRing& ring, uint8_t byte);

// Takes the oldest byte and sets empty to 0, or returns 0 with empty set to 1 when there is none.
uint8_t ring_get(ByteRing& ring, int16_t& empty);

int16_t ring_count(const ByteRing& ring);

// The receive step of rx_ring: stores byte at tail, then counts it, then counts a ";" in
// pending_replies. Returns false (and changes nothing) when the ring already holds 255 bytes.
bool receive_byte(ByteRing& rx_ring, std::atomic<int16_t>& pending_replies, uint8_t byte);

}  // namespace hf

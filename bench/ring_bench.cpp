// The byte ring under the receive step's load: one byte in and out, a full ring filled and
// drained, and the receive step itself with its ";" count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/byte_ring.h"
#include "base/receive_path.h"
#include "platform/serial_link.h"
#include "sim/transceiver.h"

namespace hf {
namespace {

void BM_RingPutGet(benchmark::State& state) {
  ByteRing ring;
  uint8_t byte = 0;
  int16_t empty = 0;
  for (auto _ : state) {
    ring_put(ring, byte++);
    benchmark::DoNotOptimize(ring_get(ring, empty));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPutGet);

// 255 puts, then 255 takes: the most the ring ever holds.
void BM_RingFillDrain(benchmark::State& state) {
  ByteRing ring;
  int16_t empty = 0;
  for (auto _ : state) {
    for (int i = 0; i < RING_CAPACITY; ++i) ring_put(ring, static_cast<uint8_t>(i));
    unsigned sum = 0;
    for (int i = 0; i < RING_CAPACITY; ++i) sum += ring_get(ring, empty);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * RING_CAPACITY);
}
BENCHMARK(BM_RingFillDrain);

// A put into a full ring is refused; the serial link meets this while the main loop is behind.
void BM_RingPutFull(benchmark::State& state) {
  ByteRing ring;
  for (int i = 0; i < RING_CAPACITY; ++i) ring_put(ring, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(ring_put(ring, 'y'));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPutFull);

// The receive path's step for the bytes of one information reply, then the consumer's takes.
void BM_ReceiveByteReply(benchmark::State& state) {
  const std::string reply = sim::information_reply(sim::factory_state());
  const int length = static_cast<int>(reply.size());
  ReceivePath path;
  int16_t empty = 0;
  for (auto _ : state) {
    for (int i = 0; i < length; ++i) receive_byte(path, static_cast<uint8_t>(reply[i]));
    for (int i = 0; i < length; ++i) benchmark::DoNotOptimize(ring_get(path.rx_ring, empty));
    path.pending_replies = 0;
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_ReceiveByteReply);

}  // namespace
}  // namespace hf

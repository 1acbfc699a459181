// The rigctld protocol's work per client line: a read answered from the state, a set turned into
// a radio command, and the whole opening sequence of Hamlib's NET rigctl client.
#include <benchmark/benchmark.h>

#include <string>

#include "net/rigctl_protocol.h"

namespace hf {
namespace {

RadioState some_radio() {
  RadioState r;
  r.vfo_a_mhz = 14.074;
  r.vfo_b_mhz = 7.05;
  r.mode = 2;
  r.receiving = 1;
  return r;
}

void run_lines(benchmark::State& state, const std::string& lines) {
  const RadioState radio = some_radio();
  net::RigctlHub hub;
  hub.open(1);
  int64_t now = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const net::SessionOutput out = hub.receive(1, lines, radio, now += 10'000);
    bytes += out.answer.size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
}

void BM_RigctlReadFrequency(benchmark::State& state) {
  run_lines(state, "f\n");
}
BENCHMARK(BM_RigctlReadFrequency);

void BM_RigctlSetFrequency(benchmark::State& state) {
  run_lines(state, "F 14074055\n");
}
BENCHMARK(BM_RigctlSetFrequency);

void BM_RigctlOpeningSequence(benchmark::State& state) {
  run_lines(state, "\\chk_vfo\n\\dump_state\nv\nf\nV VFOB\nf\nV VFOA\ns\nm\n");
}
BENCHMARK(BM_RigctlOpeningSequence);

}  // namespace
}  // namespace hf

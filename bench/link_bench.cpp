// The link's main-thread work: composing commands, and applying an information reply with the
// panel redraw that follows it, alone and as a whole pass of the main loop.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/unit/fakes.h"
#include "console/status_panel.h"
#include "core/controller.h"
#include "link/command_encoder.h"
#include "link/reply_parser.h"
#include "sim/transceiver.h"

namespace hf {
namespace {

// Takes a command text and keeps only its length, so that composing is all that is measured.
class CountingSink final : public CommandSink {
 public:
  void send_text(const char* text) override { bytes += std::strlen(text); }
  std::size_t bytes = 0;
};

void BM_SendCommandFrequency(benchmark::State& state) {
  CountingSink sink;
  double mhz = 14.195;
  for (auto _ : state) {
    send_command(sink, CMD_FA, 1, mhz);
    mhz += 0.00001;
  }
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommandFrequency);

void BM_SendCommandChannel(benchmark::State& state) {
  CountingSink sink;
  int16_t channel = 0;
  for (auto _ : state) {
    send_command(sink, CMD_MC, channel, 0.0);
    channel = static_cast<int16_t>((channel + 1) % 100);
  }
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommandChannel);

void BM_SendCommandBare(benchmark::State& state) {
  CountingSink sink;
  for (auto _ : state) send_command(sink, CMD_UP, 0, 0.0);
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommandBare);

// Information replies on 64 different frequencies and offsets, so that each redraw has new
// digits to write, as while the operator tunes.
std::vector<std::string> tuning_replies() {
  std::vector<std::string> replies;
  sim::TransceiverState s = sim::factory_state();
  for (int i = 0; i < 64; ++i) {
    s.vfo_a_hz = 14'000'000 + static_cast<uint32_t>(i) * 1'010;
    s.offset_hz = (i % 41 - 20) * 10;
    s.rit_on = i % 2 == 1;
    replies.push_back(sim::information_reply(s));
  }
  return replies;
}

// handle_reply of one information reply: the bytes taken from rx_ring, the fields applied, the
// row-0 titles and every status field redrawn into the screen model. The reply is put into the
// ring outside the timing, as the serial link does it.
void BM_HandleInformationReply(benchmark::State& state) {
  testing::Rig rig;
  start_up(rig.c);
  const std::vector<std::string> replies = tuning_replies();
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.receive(replies[next]);
    next = (next + 1) % replies.size();
    state.ResumeTiming();
    handle_reply(rig.c);
  }
  benchmark::DoNotOptimize(rig.c.radio.operating_mhz);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleInformationReply);

// The same without pausing the timer: the ring filled as the serial link would plus the
// reply applied. PauseTiming costs far more than a reply, so this is the figure for replies a
// second that the main thread can take.
void BM_ReceiveAndHandleInformationReply(benchmark::State& state) {
  testing::Rig rig;
  start_up(rig.c);
  const std::vector<std::string> replies = tuning_replies();
  std::size_t next = 0;
  for (auto _ : state) {
    rig.receive(replies[next]);
    next = (next + 1) % replies.size();
    handle_reply(rig.c);
  }
  benchmark::DoNotOptimize(rig.c.radio.operating_mhz);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveAndHandleInformationReply);

// draw_status alone: the eighteen fields of the panel.
void BM_DrawStatus(benchmark::State& state) {
  testing::Rig rig;
  start_up(rig.c);
  rig.c.radio.operating_mhz = 14.195;
  rig.c.radio.rit_khz = 0.15f;
  for (auto _ : state) {
    draw_status(rig.c.radio, rig.c.screen);
    rig.c.radio.operating_mhz += 0.00001;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawStatus);

// A whole pass of the main loop with one reply waiting: the reply, then the status message check
// and the clock line, as during a flood of replies.
void BM_MainLoopPassWithReply(benchmark::State& state) {
  testing::Rig rig;
  start_up(rig.c);
  rig.clock.now.tm_year = 90;
  rig.clock.now.tm_mday = 1;
  const std::vector<std::string> replies = tuning_replies();
  std::size_t next = 0;
  for (auto _ : state) {
    rig.receive(replies[next]);
    next = (next + 1) % replies.size();
    benchmark::DoNotOptimize(main_loop_pass(rig.c));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopPassWithReply);

}  // namespace
}  // namespace hf

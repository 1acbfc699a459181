// Paced sending through the main loop, with the real serial link on a pty and the real wait:
// how long a reply takes to reach the screen on a quiet line and while an FA command is going out,
// and how long an FA takes against its line time (its last byte's character time counted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/unit/paced_rig.h"
#include "link/command_encoder.h"

namespace hf {
namespace {

using testing::ms_between;
using testing::PacedRig;
using testing::Steady;

const double CHARACTER_MS = 10 * SerialLink::pacing_unit_ns(LineSettings{}) / 1e6;
constexpr size_t FA_BYTES = 14;  // FA00014195000;

// Each reply names another VFO B frequency, so that the panel changes every time.
std::string fb_reply(int i) {
  return i % 2 == 0 ? "FB00007050000;" : "FB00007060000;";
}
float fb_mhz(int i) {
  return i % 2 == 0 ? 7.05f : 7.06f;
}

// The median and the largest of the iterations' times, as counters beside the mean.
void report_spread(benchmark::State& state, std::vector<double> us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["max_us"] = us.back();
}

// Notes when the panel was brought up to date with the reply's frequency in it.
struct Shown {
  void watch(PacedRig& rig, float mhz) {
    seen = false;
    rig.terminal.on_present = [&rig, this, mhz] {
      if (seen || rig.c->radio.vfo_b_mhz != mhz) return;
      at = Steady::now();
      seen = true;
    };
  }
  bool seen = false;
  Steady::time_point at;
};

// The radio answers once three bytes of the FA have arrived; the time is from its write to the
// present that shows it.
void BM_ReplyToScreenWhileSending(benchmark::State& state) {
  PacedRig rig;
  if (!rig.ready) return state.SkipWithError("no pty");
  rig.radio.start_reading();
  Shown shown;
  std::vector<double> us;
  int i = 0;
  for (auto _ : state) {
    rig.radio.expect(fb_reply(i), 3);
    shown.watch(rig, fb_mhz(i++));
    send_command(rig.c->serial, CMD_FA, 1, 14.195);
    if (!rig.run_until([&] { return shown.seen && rig.radio.count() >= FA_BYTES; }))
      return state.SkipWithError("no reply shown");
    us.push_back(ms_between(rig.radio.answered_at, shown.at) * 1e3);
    state.SetIterationTime(us.back() / 1e6);
  }
  report_spread(state, us);
}
BENCHMARK(BM_ReplyToScreenWhileSending)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

void BM_ReplyToScreenQuietLine(benchmark::State& state) {
  PacedRig rig;
  if (!rig.ready) return state.SkipWithError("no pty");
  rig.radio.start_reading();
  Shown shown;
  std::vector<double> us;
  int i = 0;
  for (auto _ : state) {
    const std::string reply = fb_reply(i);
    shown.watch(rig, fb_mhz(i++));
    const auto written = Steady::now();
    if (write(rig.radio.master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
      return state.SkipWithError("write failed");
    if (!rig.run_until([&] { return shown.seen; })) return state.SkipWithError("no reply shown");
    us.push_back(ms_between(written, shown.at) * 1e3);
    state.SetIterationTime(us.back() / 1e6);
  }
  report_spread(state, us);
}
BENCHMARK(BM_ReplyToScreenQuietLine)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

// The time is from the first byte's arrival to the last one's, plus the last one's character
// time; over_line_pct is its mean excess over the line time of 14 characters.
void BM_FaCommandAgainstLineTime(benchmark::State& state) {
  PacedRig rig;
  if (!rig.ready) return state.SkipWithError("no pty");
  rig.radio.start_reading();
  double total_ms = 0.0;
  for (auto _ : state) {
    rig.radio.expect("", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a quiet line: the first byte goes
                                                                // at once
    send_command(rig.c->serial, CMD_FA, 1, 14.195);
    if (!rig.run_until([&] { return rig.radio.count() >= FA_BYTES; }))
      return state.SkipWithError("the command did not arrive");
    double command_ms = CHARACTER_MS;
    {
      std::lock_guard<std::mutex> lock(rig.radio.mutex);
      command_ms += ms_between(rig.radio.arrivals.front(), rig.radio.arrivals.back());
    }
    total_ms += command_ms;
    state.SetIterationTime(command_ms / 1e3);
  }
  const double line_ms = CHARACTER_MS * FA_BYTES;
  state.counters["line_ms"] = line_ms;
  state.counters["over_line_pct"] =
      100.0 * (total_ms / static_cast<double>(state.iterations()) - line_ms) / line_ms;
}
BENCHMARK(BM_FaCommandAgainstLineTime)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hf

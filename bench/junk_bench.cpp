// Noise on the line: junk without a ";" at a hundred times the line's rate (48 000 bytes a second
// against 480 at 4800 baud), then one valid reply. Measured is the time from the reply's last
// byte entering the device to the reply being applied, through the real serial link on a pty,
// read as the main loop's wait reads it, and the main loop's reply stage. The
// flood case writes its junk as fast as the pty takes it and counts from the first junk byte.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "../tests/unit/fakes.h"
#include "link/reply_parser.h"
#include "platform/serial_link.h"

namespace hf {
namespace {

using BenchClock = std::chrono::steady_clock;

constexpr int JUNK_BYTES_PER_S = 48'000;
constexpr int CHUNK_BYTES = JUNK_BYTES_PER_S / 1000;  // one millisecond of junk

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, 100);
    }
  }
}

// state.range(0): milliseconds of junk before the reply at 100 times the line rate; with
// state.range(1) set, that much junk is written as fast as the pty takes it instead (noise over a
// fast link), and the time counted is from the first junk byte to the reply applied.
void BM_ReplyAfterJunk(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  char pattern[] = "/tmp/hf-junk-bench-XXXXXX";
  const std::string lock_dir = mkdtemp(pattern);
  testing::Rig rig;
  SerialLinkConfig config{name, "/dev/hf-none"};
  config.open_com2 = false;
  config.lock_dir = lock_dir;
  SerialLink link(rig.c.receive, config);
  link.init_serial_ports();
  link.hook_serial_vectors();
  link.enable_serial_irqs();

  std::atomic<bool> stop{false};
  std::atomic<int64_t> applied_ns{0};
  std::thread main_loop([&] {
    float seen = 0.0f;
    while (!stop) {
      link.serve(100);
      while (rig.c.receive.pending_replies > 0) handle_reply(rig.c);
      discard_deaf_ring(rig.c);
      if (rig.c.radio.vfo_a_mhz != seen) {
        seen = rig.c.radio.vfo_a_mhz;
        applied_ns = BenchClock::now().time_since_epoch().count();
      }
    }
  });

  const std::string chunk = [] {
    std::string c;
    for (int i = 0; i < CHUNK_BYTES; ++i)
      c.push_back(static_cast<char>("\x80\xff\r\nNOISE"[i % 9]));
    return c;
  }();
  const bool flood = state.range(1) != 0;
  std::string burst;
  for (int64_t ms = 0; flood && ms < state.range(0); ++ms) burst += chunk;
  uint32_t hz = 14'000'000;
  for (auto _ : state) {
    const auto start = BenchClock::now();
    applied_ns = 0;
    if (flood) write_all(master, burst);
    for (int64_t ms = 0; !flood && ms < state.range(0); ++ms) {
      write_all(master, chunk);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 1));
    }
    ++hz;
    write_all(master, ";FA000" + std::to_string(hz) + ";");
    const auto sent = flood ? start : BenchClock::now();
    while (applied_ns.load() == 0 && BenchClock::now() - sent < std::chrono::seconds(5)) {
      std::this_thread::yield();
    }
    if (applied_ns.load() == 0) {
      state.SkipWithError("the reply after the junk was not applied within 5 s");
      break;
    }
    const int64_t took = applied_ns.load() - sent.time_since_epoch().count();
    state.SetIterationTime(static_cast<double>(took) / 1e9);
  }
  state.counters["junk_bytes"] = static_cast<double>(state.range(0) * CHUNK_BYTES);
  if (flood) {
    state.counters["junk_rate"] = benchmark::Counter(
        static_cast<double>(state.range(0) * CHUNK_BYTES) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
  }
  stop = true;
  main_loop.join();
  link.close_serial_link();
  close(master);
  close(slave);
  std::filesystem::remove_all(lock_dir);
}
BENCHMARK(BM_ReplyAfterJunk)
    ->ArgNames({"ms_at_100x", "flood"})
    ->Args({250, 0})
    ->Args({1000, 0})
    ->Args({20'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);

}  // namespace
}  // namespace hf

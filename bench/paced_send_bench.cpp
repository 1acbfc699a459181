// One FA command sent paced on a pty at each line speed: the time it takes against its line time
// (14 characters of start, 8 data and stop bits), reported as line_time_ratio. Sending queues;
// the time is from send_text until wait_until_sent has written the last byte, plus that byte's
// own character time, as on a real line; each command starts on a quiet line.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/radio_state.h"
#include "platform/serial_link.h"

namespace hf {
namespace {

void BM_SendFaPaced(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  char lock_dir[] = "/tmp/hf-paced-bench-XXXXXX";
  if (mkdtemp(lock_dir) == nullptr) {
    state.SkipWithError("no lock directory");
    return;
  }
  ReceivePath receive;
  SerialLinkConfig config;
  config.com1_device = name;
  config.open_com2 = false;
  config.lock_dir = lock_dir;
  config.line.baud = static_cast<uint32_t>(state.range(0));
  SerialLink link(receive, config);
  link.init_serial_ports();
  const char* command = "FA00014195000;";
  char drained[64];
  double seconds = 0;
  const double character_time = static_cast<double>(character_time_ns(config.line)) * 1e-9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    link.send_text(command);
    link.wait_until_sent();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() +
               character_time;
    state.PauseTiming();
    while (read(master, drained, sizeof drained) == static_cast<ssize_t>(sizeof drained)) {
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * character_time));
    state.ResumeTiming();
  }
  const double line_time = 14.0 * character_time;
  state.counters["line_time_ratio"] = seconds / static_cast<double>(state.iterations()) / line_time;
  link.close_serial_link();
  close(master);
  close(slave);
  std::filesystem::remove_all(lock_dir);
}
BENCHMARK(BM_SendFaPaced)
    ->Arg(1200)
    ->Arg(4800)
    ->Arg(9600)
    ->Arg(38400)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace hf

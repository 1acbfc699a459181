// The ncurses renderer on a real pty: the cost of presenting an unchanged screen, a clock tick,
// a whole-panel repaint, and opening the terminal with its first paint. A thread drains the
// master side and counts the bytes, reported per present.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/radio_state.h"
#include "base/screen.h"
#include "console/panel_image.h"
#include "console/status_panel.h"
#include "platform/curses_terminal.h"

namespace hf {
namespace {

constexpr const char* TERM_TYPE = "xterm-256color";

// A pty of 80x25 whose master side is read empty by a thread, as a terminal emulator would.
class DrainedPty {
 public:
  DrainedPty() {
    winsize ws{SCREEN_ROWS, SCREEN_COLS, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
      master_ = slave_ = -1;
      return;
    }
    reader_ = std::thread([this] { drain(); });
  }
  ~DrainedPty() {
    if (slave_ >= 0) close(slave_);  // the reader sees EIO once no slave descriptor is left
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;

  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

  // The bytes read so far, once the line has stayed quiet for a moment: what has been written
  // into the pty has then all been read.
  uint64_t settled_bytes() const {
    uint64_t seen = bytes_.load();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const uint64_t now = bytes_.load();
      if (now == seen) return now;
      seen = now;
    }
  }

 private:
  void drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      bytes_.fetch_add(static_cast<uint64_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<uint64_t> bytes_{0};
  std::thread reader_;
};

// The picture after start-up: the panel, its fields drawn from a tuned radio, cursor hidden.
Screen start_up_screen() {
  Screen screen;
  paint_template(screen);
  RadioState radio;
  radio.operating_mhz = 14.195;
  radio.vfo_b_mhz = 7.05;
  radio.band_index = 14;
  radio.mode = 2;
  radio.receiving = 1;
  draw_status(radio, screen);
  put_text(screen, 6, 0, "VFO A", ATTR_ACTIVE);
  put_text(screen, 2, 15, "Tue Jan 02 02:00:00 1990", ATTR_NORMAL);
  set_cursor_mode(screen, 0);
  return screen;
}

std::unique_ptr<CursesTerminal> open_terminal(const DrainedPty& pty, benchmark::State& state) {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string error;
  auto terminal = CursesTerminal::open(pty.slave(), pty.slave(), TERM_TYPE, error);
  if (!terminal) state.SkipWithError(("cannot open the terminal: " + error).c_str());
  return terminal;
}

void report_bytes(benchmark::State& state, const DrainedPty& pty, uint64_t before) {
  const uint64_t after = pty.settled_bytes();
  state.counters["bytes_per_present"] =
      benchmark::Counter(static_cast<double>(after - before), benchmark::Counter::kAvgIterations);
}

void BM_PresentUnchanged(benchmark::State& state) {
  DrainedPty pty;
  auto terminal = open_terminal(pty, state);
  if (!terminal) return;
  const Screen screen = start_up_screen();
  terminal->present(screen);
  const uint64_t before = pty.settled_bytes();
  for (auto _ : state) terminal->present(screen);
  report_bytes(state, pty, before);
}
BENCHMARK(BM_PresentUnchanged);

// The clock line's time field: the last `changed` cells before column 21 of row 15 flip
// between two values on every present (1: the seconds digit of a usual tick; 8: hh:mm:ss).
void BM_PresentClockTick(benchmark::State& state) {
  DrainedPty pty;
  auto terminal = open_terminal(pty, state);
  if (!terminal) return;
  Screen screen = start_up_screen();
  terminal->present(screen);
  const int changed = static_cast<int>(state.range(0));
  const std::string even(static_cast<size_t>(changed), '0');
  const std::string odd(static_cast<size_t>(changed), '1');
  const int16_t column = static_cast<int16_t>(21 - changed);
  bool flip = false;
  const uint64_t before = pty.settled_bytes();
  for (auto _ : state) {
    flip = !flip;
    put_text(screen, column, 15, (flip ? odd : even).c_str(), ATTR_NORMAL);
    terminal->present(screen);
  }
  report_bytes(state, pty, before);
}
BENCHMARK(BM_PresentClockTick)->Arg(1)->Arg(8);

// Every cell of the panel changes colour on every present, so all 2000 cells go out again.
void BM_PresentFullRepaint(benchmark::State& state) {
  DrainedPty pty;
  auto terminal = open_terminal(pty, state);
  if (!terminal) return;
  const Screen panel = start_up_screen();
  Screen recoloured = panel;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col)
      recoloured.at(col, row).attr = static_cast<uint8_t>(recoloured.at(col, row).attr ^ 0x01);
  terminal->present(panel);
  bool flip = false;
  const uint64_t before = pty.settled_bytes();
  for (auto _ : state) {
    flip = !flip;
    terminal->present(flip ? recoloured : panel);
  }
  report_bytes(state, pty, before);
}
BENCHMARK(BM_PresentFullRepaint);

// Taking over the terminal and painting the start-up panel on it, then giving it back.
void BM_OpenFirstPaintRestore(benchmark::State& state) {
  DrainedPty pty;
  const Screen screen = start_up_screen();
  const uint64_t before = pty.settled_bytes();
  for (auto _ : state) {
    auto terminal = open_terminal(pty, state);
    if (!terminal) return;
    terminal->present(screen);
    terminal->restore();
  }
  report_bytes(state, pty, before);
}
BENCHMARK(BM_OpenFirstPaintRestore)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hf

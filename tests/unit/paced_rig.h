// A controller with the real serial link on a pty, the real wait and fake terminal and clock, and
// the radio's end of the pty read by a thread that notes when each byte arrives and may answer:
// for the tests and benchmarks of paced sending through the main loop.
#pragma once

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/controller.h"
#include "fakes.h"
#include "platform/posix_event_wait.h"
#include "platform/serial_link.h"
#include "platform/trace.h"

namespace hf::testing {

using Steady = std::chrono::steady_clock;

inline double ms_between(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The radio's side of COM1: a pty master read by a thread that notes when each byte arrived and
// may answer once after a given number of bytes.
struct RadioEnd {
  RadioEnd() {
    char name[128];
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    close(slave);  // the link opens the slave itself
    path = name;
  }
  ~RadioEnd() {
    stop = true;
    if (reader.joinable()) reader.join();
    if (master >= 0) close(master);
  }

  void start_reading() {
    reader = std::thread([this] {
      while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char c;
        if (read(master, &c, 1) != 1) continue;
        const auto at = Steady::now();
        std::lock_guard<std::mutex> lock(mutex);
        bytes.push_back(c);
        arrivals.push_back(at);
        if (!answer.empty() && bytes.size() == answer_after) {
          [[maybe_unused]] ssize_t n = write(master, answer.data(), answer.size());
          answered_at = Steady::now();
          answered = true;
        }
      }
    });
  }

  // Forgets what arrived and answers `text` once `after` bytes have come (none for "").
  void expect(std::string text, size_t after) {
    std::lock_guard<std::mutex> lock(mutex);
    bytes.clear();
    arrivals.clear();
    answer = std::move(text);
    answer_after = after;
    answered = false;
  }

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.size();
  }

  int master = -1;
  std::string path;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::string bytes;
  std::vector<Steady::time_point> arrivals;
  std::string answer;  // written once answer_after bytes have arrived
  size_t answer_after = 0;
  std::atomic<bool> answered{false};
  Steady::time_point answered_at;
};

// The clock's second is far away, so that the waits end for the link's sake.
struct SlowClock : FakeClock {
  int ms_until_next_second() override { return 200; }
};

// Runs a check each time the loop brings the terminal up to date, before it waits.
struct WatchingTerminal : FakeTerminal {
  void present(const Screen& screen) override {
    FakeTerminal::present(screen);
    if (on_present) on_present();
  }
  std::function<void()> on_present;
};

// ready is false when the pty, the pipe or the lock folder could not be made. A trace, when
// given, traces the link and its notices join the wait, as in the program.
struct PacedRig {
  explicit PacedRig(Trace* trace = nullptr) {
    char pattern[] = "/tmp/hf-paced-XXXXXX";
    if (radio.path.empty() || pipe(input) != 0 || mkdtemp(pattern) == nullptr) return;
    lock_dir = pattern;
    SerialLinkConfig config{radio.path, ""};
    config.open_com2 = false;
    config.lock_dir = lock_dir;
    config.trace = trace;
    events = std::make_unique<PosixEventWait>();
    events->watch_terminal(input[0]);
    if (trace != nullptr) events->add_source(trace->notices());
    c = std::make_unique<Controller>(Services{terminal, clock, *events}, [&](ReceivePath& receive) {
      auto link = std::make_unique<SerialLink>(receive, config);
      events->add_source(*link);
      return link;
    });
    start_up(*c);
    ready = true;
  }
  ~PacedRig() {
    c.reset();
    events.reset();
    for (int fd : input)
      if (fd >= 0) close(fd);
    if (!lock_dir.empty()) std::filesystem::remove_all(lock_dir);
  }
  PacedRig(const PacedRig&) = delete;
  PacedRig& operator=(const PacedRig&) = delete;

  // Runs the main loop until done() or the limit; false on the limit.
  template <typename Done>
  bool run_until(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = Steady::now() + limit;
    while (!done()) {
      if (Steady::now() > end || !main_loop_turn(*c)) return false;
    }
    return true;
  }

  RadioEnd radio;
  int input[2] = {-1, -1};
  std::filesystem::path lock_dir;
  WatchingTerminal terminal;
  SlowClock clock;
  std::unique_ptr<PosixEventWait> events;
  std::unique_ptr<Controller> c;
  bool ready = false;
};

}  // namespace hf::testing

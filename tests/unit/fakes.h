// Fakes of the platform interfaces and of the serial driver, so that a test builds a fresh
// Controller with nothing real behind it and reads back what was sent, shown and asked for.
#pragma once

#include <algorithm>
#include <csignal>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/screen.h"
#include "core/controller.h"
#include "io/platform.h"
#include "io/serial_driver.h"

namespace hf::testing {

class FakeTerminal : public Terminal {
 public:
  void present(const Screen& screen) override {
    ++presents;
    shown = screen;
  }
  bool key_waiting() override { return !keys.empty(); }
  uint8_t read_key_byte() override {
    const uint8_t b = keys.front();
    keys.pop_front();
    return b;
  }
  void restore() override { ++restores; }
  // A paste comes after the keys already waiting.
  bool paste_waiting() override { return keys.empty() && !pastes.empty(); }
  std::string take_paste() override {
    std::string text = pastes.front();
    pastes.pop_front();
    return text;
  }

  void type(const std::string& text) { keys.insert(keys.end(), text.begin(), text.end()); }
  void press_extended(uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
  }

  std::deque<uint8_t> keys;
  std::deque<std::string> pastes;
  Screen shown;
  int presents = 0;
  int restores = 0;
};

// Records every driver call in order: "port:N", "init", "hook", "enable", "close", "pace:N", and
// the texts; send_due_bytes and queued_line_ns answer what a test set (nothing queued by
// default). A text sent while the port is away is dropped ("drop:TEXT", not in sent); while
// writes_later is set, a followed text stays queued until the test settles it.
class FakeSerial : public SerialDriver {
 public:
  void select_port(uint8_t selector) override {
    calls.push_back("port:" + std::to_string(selector));
  }
  void init_serial_ports() override { calls.push_back("init"); }
  void hook_serial_vectors() override { calls.push_back("hook"); }
  void enable_serial_irqs() override { calls.push_back("enable"); }
  void close_serial_link() override { calls.push_back("close"); }
  void send_text(const char* text) override {
    ++texts;
    last_dropped = away;
    if (away) {
      dropped.emplace_back(text);
      calls.push_back(std::string("drop:") + text);
      return;
    }
    sent.emplace_back(text);
    calls.push_back(std::string("send:") + text);
  }
  void follow_last_text() override {
    fate = last_dropped ? TextFate::dropped : writes_later ? TextFate::queued : TextFate::written;
  }
  TextFate followed_fate() const override { return fate; }
  void pace_delay(int16_t units) override { calls.push_back("pace:" + std::to_string(units)); }
  int64_t send_due_bytes() override {
    ++due_checks;
    return next_byte_ns;
  }
  int64_t queued_line_ns() const override { return queued_ns; }
  std::string take_status_message() override {
    std::string m;
    if (!messages.empty()) {
      m = messages.front();
      messages.pop_front();
    }
    return m;
  }
  bool take_waiting_bytes() override { return on_take_waiting ? on_take_waiting() : false; }
  bool take_reconnect() override { return std::exchange(reconnected, false); }
  std::string selected_port_description() override { return port_description; }
  void wait_until_sent() override { calls.push_back("wait_until_sent"); }
  uint32_t texts_sent() const override { return texts; }

  std::vector<std::string> calls;
  std::vector<std::string> dropped;
  bool away = false;
  bool writes_later = false;
  TextFate fate = TextFate::written;
  bool last_dropped = false;
  uint32_t texts = 0;
  std::string port_description = "COM1 /dev/ttyS0 at 4800 baud 8N1";
  std::vector<std::string> sent;
  std::deque<std::string> messages;
  std::function<bool()> on_take_waiting;  // a test's bytes that wait in the device
  bool reconnected = false;
  int64_t next_byte_ns = -1;
  int64_t queued_ns = 0;
  int due_checks = 0;
};

class FakeClock : public Clock {
 public:
  std::tm utc_time() override {
    ++reads;
    return now;
  }
  int ms_until_next_second() override { return 1000; }
  int64_t monotonic_ms() override {
    ++mono_reads;
    return mono_ms;
  }

  std::tm now{};
  int64_t mono_ms = 0;
  int reads = 0;       // of utc_time
  int mono_reads = 0;  // of monotonic_ms
};

// A wait runs on_wait with its timeout in whole milliseconds, rounded up, when set (a test may type
// keys or push replies there); otherwise it reports a termination signal, so that a test waiting
// for input it never gets ends instead of hanging.
class FakeEventWait : public EventWait {
 public:
  void wait_ns(int64_t timeout_ns) override {
    ++waits;
    last_timeout_ns = timeout_ns;
    last_timeout_ms = timeout_ns < 0 ? -1 : static_cast<int>((timeout_ns + 999'999) / 1'000'000);
    if (on_wait)
      on_wait(last_timeout_ms);
    else
      signal = SIGHUP;
  }
  int pending_signal() override { return signal; }

  std::function<void(int)> on_wait;
  int signal = 0;
  int waits = 0;
  int last_timeout_ms = 0;
  int64_t last_timeout_ns = 0;
};

class FakeConsole : public Console {
 public:
  void write_text(const char* text) override { output += text; }

  std::string output;
};

// The network server as the rigctld service sees it: events a test queues, what was sent to each
// client, which were closed; a stalled client's queue is full.
class FakeClientServer : public ClientServer {
 public:
  std::vector<ServerEvent> take_events() override { return std::exchange(events, {}); }
  bool send(int client, std::string_view text) override {
    if (stalled.count(client) != 0) return false;
    sent.emplace_back(client, std::string(text));
    return true;
  }
  void close(int client) override { closed.push_back(client); }
  void pause_reading(int client, bool paused) override {
    if (paused)
      this->paused.insert(client);
    else
      this->paused.erase(client);
  }

  std::set<int> paused;  // clients whose sockets are not read
  std::vector<ServerEvent> events;
  std::vector<std::pair<int, std::string>> sent;
  std::vector<int> closed;
  std::set<int> stalled;  // clients whose queue is full
};

// The factory of a controller whose link is a FakeSerial.
inline LinkFactory fake_link() {
  return [](ReceivePath&) { return std::make_unique<FakeSerial>(); };
}

// A Controller wired to fresh fakes; serial is the link the controller owns.
struct Rig {
  FakeTerminal terminal;
  FakeClock clock;
  FakeEventWait events;
  Controller c{Services{terminal, clock, events}, fake_link()};
  FakeSerial& serial = static_cast<FakeSerial&>(c.serial);

  // Hands bytes to the receive path as the serial link hands it what it read from COM1: no more
  // than the path takes now. Returns what it did not take (what stays in the device).
  std::string receive(const std::string& bytes) {
    receive_held_bytes(c.receive);
    const size_t n = std::min(bytes.size(), receive_room(c.receive, 0));
    receive_bytes(c.receive, 0, reinterpret_cast<const uint8_t*>(bytes.data()), n);
    return bytes.substr(n);
  }

  // All of bytes through the receive path, the main loop making room as it does: a reply per
  // pass or, when none is complete, the deaf-ring discard; then every reply left is taken. False
  // when the path stopped taking bytes.
  bool receive_all(std::string bytes) {
    const size_t turns = 4 * bytes.size() + 16;  // far more than a path that works needs
    for (size_t turn = 0; !bytes.empty(); ++turn) {
      if (turn == turns) return false;
      bytes = receive(bytes);
      if (c.receive.pending_replies > 0)
        handle_reply(c);
      else
        discard_deaf_ring(c);
    }
    receive_held_bytes(c.receive);
    while (c.receive.pending_replies > 0) {
      handle_reply(c);
      receive_held_bytes(c.receive);
    }
    return true;
  }

  // Runs the main loop as the program does for as long as a prompt is open: typed bytes go to the
  // prompt, and each wait is the fake's (a test may type there; otherwise a termination signal
  // ends the program).
  void answer_prompts() {
    while (prompt_open(c.prompt) && main_loop_turn(c)) {
    }
  }

  // The text of screen row `row`, columns [col, col+len), as code page 437 bytes.
  std::string row_text(int row, int col = 0, int len = SCREEN_COLS) const {
    std::string s;
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(c.screen.at(col + i, row).ch));
    return s;
  }
};

}  // namespace hf::testing

// The main loop with the real serial link on a pty and the real wait: a reply that comes while a
// command is going out is applied before its last byte has left, a key typed meanwhile is
// dispatched and its command follows, an ending writes out what is queued. The bytes' times on
// the line are checked exactly on a fake clock (PacedLoopOnAFakeClock, and serial_link_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/command_encoder.h"
#include "paced_rig.h"

namespace hf {
namespace {

using std::chrono::milliseconds;
using testing::ms_between;
using testing::Steady;

// The least time between two bytes at the link's default line (4800 baud, 8N1).
const double CHARACTER_MS = 10 * SerialLink::pacing_unit_ns(LineSettings{}) / 1e6;
struct PacedLoop : ::testing::Test, testing::PacedRig {
  void SetUp() override { ASSERT_TRUE(ready); }
};

// The FB reply is written by the radio once three bytes of the FA have arrived: the loop parses
// it and shows it between the bytes that follow. The whole command takes its line time, its
// first byte leaving at once on the quiet line.
TEST_F(PacedLoop, ReplyIsAppliedWhileACommandGoesOut) {
  radio.answer = "FB00007050000;";
  radio.answer_after = 3;
  radio.start_reading();
  Steady::time_point shown_at;
  size_t out_when_shown = 0;
  terminal.on_present = [&] {
    if (out_when_shown != 0 || c->radio.vfo_b_mhz < 7.0) return;
    shown_at = Steady::now();
    out_when_shown = radio.count();
  };
  const std::string fa = "FA00014195000;";
  const auto sent_at = Steady::now();
  send_command(c->serial, CMD_FA, 1, 14.195);
  ASSERT_TRUE(run_until([&] { return radio.count() >= fa.size() && out_when_shown != 0; }));

  ASSERT_TRUE(radio.answered);
  EXPECT_LT(out_when_shown, fa.size()) << "the reply waited for the whole command";
  EXPECT_EQ(radio.bytes, fa);
  // The last byte's own character time counts, as it would on a real line.
  const double command_ms =
      ms_between(radio.arrivals.front(), radio.arrivals.back()) + CHARACTER_MS;
  const double line_ms = CHARACTER_MS * static_cast<double>(fa.size());
  const double first_ms = ms_between(sent_at, radio.arrivals.front());
  const double latency_ms = ms_between(radio.answered_at, shown_at);
  // How soon the first byte leaves a quiet line is the scheduler's rule (paced_queue_test): here
  // it arrives through a pty, whose delivery on a loaded machine can lag by milliseconds, so only
  // a command far longer than its line time counts as a fault.
  EXPECT_LT(command_ms, line_ms * 3) << "the command took far longer than its line time";
  std::printf(
      "first byte after %.3f ms; FA took %.3f ms for a line time of %.3f ms (%+.2f %%); reply "
      "shown %.3f ms after it was written, with %zu of %zu bytes out\n",
      first_ms, command_ms, line_ms, 100.0 * (command_ms - line_ms) / line_ms, latency_ms,
      out_when_shown, fa.size());
}

// A key typed while an FA goes out is dispatched before the FA's last byte has left; its command
// follows the whole FA on the wire, never inside it.
TEST_F(PacedLoop, KeyIsDispatchedWhileACommandGoesOutAndItsCommandFollowsIt) {
  radio.start_reading();
  size_t out_when_dispatched = 0;
  bool typed = false;
  terminal.on_present = [&] {
    const size_t out = radio.count();
    if (!typed && out >= 3) {
      terminal.type("v");  // VR;
      typed = true;
    } else if (typed && out_when_dispatched == 0 && terminal.keys.empty() &&
               ring_count(c->key_ring) == 0) {
      out_when_dispatched = out;
    }
  };
  send_command(c->serial, CMD_FA, 1, 14.195);
  ASSERT_TRUE(run_until([&] { return radio.count() >= 17; }));
  EXPECT_GT(out_when_dispatched, 0u);
  EXPECT_LT(out_when_dispatched, 14u) << "the key waited for the whole command";
  EXPECT_EQ(radio.bytes, "FA00014195000;VR;");
}

// The start-up burst through the main loop with the link on a fake clock: commands in the order
// made, each whole; the loop waits exactly until the next byte's deadline (less the last stretch
// the link waits out itself), one wait a byte: a character time after each byte, and half a
// character time more after each command. Exact, with no allowance for the machine's load.
TEST(PacedLoopOnAFakeClock, BurstBytesLeaveOnTheirDeadlines) {
  constexpr int64_t SPIN_NS = 50'000;  // the link's last stretch before a byte
  const int64_t ch = 10 * SerialLink::pacing_unit_ns(LineSettings{});
  testing::RadioEnd radio;
  ASSERT_FALSE(radio.path.empty());
  char pattern[] = "/tmp/hf-paced-fake-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string lock_dir = pattern;
  int64_t now = 3'000'000'000;
  std::vector<int64_t> waits;
  {
    testing::FakeTerminal terminal;
    testing::FakeClock clock;
    testing::FakeEventWait events;
    events.on_wait = [&](int) {
      waits.push_back(events.last_timeout_ns);
      now += events.last_timeout_ns + SPIN_NS;  // the wait ends on the byte's deadline
    };
    SerialLinkConfig config{radio.path, ""};
    config.open_com2 = false;
    config.lock_dir = lock_dir;
    config.clock_ns = [&now] { return now; };
    Controller c{Services{terminal, clock, events}, [&](ReceivePath& receive) {
                   return std::make_unique<SerialLink>(receive, config);
                 }};
    start_up(c);
    query_radio(c);
    // Until no byte is queued (send_due_bytes writes none before its deadline).
    for (int turn = 0; c.serial.send_due_bytes() >= 0 && turn < 1000; ++turn)
      ASSERT_TRUE(main_loop_turn(c));
    EXPECT_EQ(c.serial.send_due_bytes(), -1);
  }
  std::string bytes;
  char got[64];
  for (ssize_t n; (n = read(radio.master, got, sizeof got)) > 0;) bytes.append(got, n);
  std::filesystem::remove_all(lock_dir);
  EXPECT_EQ(bytes, "AI1;FA;FB;MR0 00;MD0;RC;IF;");
  std::vector<int64_t> expected;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    expected.push_back((bytes[i] == ';' ? ch + ch / 2 : ch) - SPIN_NS);
  EXPECT_EQ(waits, expected);
}

// An ending writes out what is queued before the ports are closed: here the FA still going out,
// then the RX; the ending itself sends while the radio has not said that it receives.
TEST_F(PacedLoop, EndingWritesOutWhatIsQueued) {
  radio.start_reading();
  send_command(c->serial, CMD_FA, 1, 14.195);
  ASSERT_NE(c->radio.receiving, 1);
  const auto at = Steady::now();
  shut_down(*c);
  EXPECT_LT(ms_between(at, Steady::now()), 1000.0);
  const auto end = Steady::now() + milliseconds(2000);
  while (radio.count() < 17 && Steady::now() < end) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(radio.bytes, "FA00014195000;RX;");
}

// More than a second of line time queued: the ending gives up after a second, having written
// what fitted in it, in order; it does not hang on a line that cannot keep up.
TEST_F(PacedLoop, EndingGivesUpAfterASecond) {
  radio.start_reading();
  std::string text;
  for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  c->serial.send_text(text.c_str());
  const auto at = Steady::now();
  shut_down(*c);
  const double took_ms = ms_between(at, Steady::now());
  EXPECT_GE(took_ms, 900.0);
  EXPECT_LT(took_ms, 1500.0);
  const auto end = Steady::now() + milliseconds(2000);
  while (radio.count() < 400 && Steady::now() < end) std::this_thread::sleep_for(milliseconds(1));
  std::lock_guard<std::mutex> lock(radio.mutex);
  EXPECT_GE(radio.bytes.size(), 300u);
  EXPECT_LE(radio.bytes.size(), 1000.0 / CHARACTER_MS + 1);
  EXPECT_EQ(radio.bytes, text.substr(0, radio.bytes.size()));
}

}  // namespace
}  // namespace hf

// The main loop with the real serial link on a pty and the real wait: a command's bytes leave one
// character time apart, measured as they arrive at the pty master, and a reply that comes while
// the command is going out is applied before its last byte has left.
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
// How late a byte may reach the reader after the link wrote it. The pty hands bytes over from a
// kernel worker, and on a loaded machine an arrival now and then comes milliseconds late, with the
// next byte right behind it: one gap looks short, the one before long. Such a delay does not add
// up over the bytes that follow, so every span of bytes is held to its line time less this, and
// the median gap (which a few late arrivals do not move) to its least within READER_MS.
constexpr double ARRIVAL_JITTER_MS = 10.0;
constexpr double READER_MS = 0.25;

struct PacedLoop : ::testing::Test, testing::PacedRig {
  void SetUp() override { ASSERT_TRUE(ready); }

  // Checks the arrivals at the radio against the least gap after each byte (least_ms[i], between
  // byte i and i + 1): every span of bytes lasts at least the sum of its least gaps, less the
  // jitter of one arrival, and the median gap keeps its least one. Returns the shortest gap seen.
  double check_gaps(const std::vector<double>& least_ms) {
    std::lock_guard<std::mutex> lock(radio.mutex);
    const std::vector<Steady::time_point>& at = radio.arrivals;
    EXPECT_EQ(at.size(), least_ms.size() + 1);
    if (at.size() != least_ms.size() + 1) return 0.0;
    std::vector<double> excess;
    double shortest = 1e9;
    for (size_t i = 0; i < least_ms.size(); ++i) {
      excess.push_back(ms_between(at[i], at[i + 1]) - least_ms[i]);
      shortest = std::min(shortest, ms_between(at[i], at[i + 1]));
      double least_span = 0.0;
      for (size_t j = i; j < least_ms.size(); ++j) {
        least_span += least_ms[j];
        EXPECT_GE(ms_between(at[i], at[j + 1]), least_span - ARRIVAL_JITTER_MS)
            << "bytes " << i << " to " << j + 1;
      }
    }
    std::nth_element(excess.begin(), excess.begin() + excess.size() / 2, excess.end());
    EXPECT_GE(excess[excess.size() / 2], -READER_MS) << "the median gap is short";
    return shortest;
  }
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
  const double shortest = check_gaps(std::vector<double>(fa.size() - 1, CHARACTER_MS));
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
      "first byte after %.3f ms; FA took %.3f ms for a line time of %.3f ms (%+.2f %%), shortest "
      "gap seen %.3f ms; reply shown %.3f ms after it was written, with %zu of %zu bytes out\n",
      first_ms, command_ms, line_ms, 100.0 * (command_ms - line_ms) / line_ms, shortest, latency_ms,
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

// The start-up burst: commands in the order made, each whole, the pause after each one on the
// wire as at least half a character time more.
TEST_F(PacedLoop, BurstKeepsItsOrderAndItsPauses) {
  radio.start_reading();
  query_radio(*c);
  const std::string burst = "AI1;FA;FB;MR0 00;MD0;RC;IF;";
  ASSERT_TRUE(run_until([&] { return radio.count() >= burst.size(); }));
  EXPECT_EQ(radio.bytes, burst);
  std::vector<double> least_ms;
  for (size_t i = 0; i + 1 < burst.size(); ++i)
    least_ms.push_back(CHARACTER_MS * (burst[i] == ';' ? 1.5 : 1.0));
  check_gaps(least_ms);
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

// The serial link's output schedule on its own, fed times: when each byte goes, on which port, and
// what a late wake-up, a pause, a quiet line and a port that is gone do to the bytes after it.
#include "platform/paced_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hf {
namespace {

constexpr int64_t C = 1000;  // the character time of these cases

// Something the program does at a time: queue a text for a port, or a pause.
struct Step {
  int64_t at;
  int port;
  std::string text;  // "" for a pause
  int64_t gap = 0;
};

struct Write {
  int64_t at;
  int port;
  char byte;
  bool operator==(const Write& o) const { return at == o.at && port == o.port && byte == o.byte; }
};

std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << w.byte << "@" << w.at << "/" << w.port;
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::map<int, int64_t> late;  // write number -> how late its timer wake-up came
  std::set<int> fails;          // write numbers whose port is gone
  std::vector<Write> expected;
};

// Runs the steps as the link and its main loop do: a text queued writes at once what is due then,
// and otherwise the loop wakes at the next deadline (plus the case's lateness) and writes.
std::vector<Write> run(const Case& c) {
  PacedQueue queue(C);
  std::vector<Write> wire;
  int attempt = 0;
  auto try_write = [&](int64_t now) {
    const PacedByte* byte = queue.due(now);
    if (byte == nullptr) return false;
    if (c.fails.count(attempt++) != 0) {
      queue.drop_text();
    } else {
      wire.push_back({now, byte->port, static_cast<char>(byte->value)});
      queue.wrote(now);
    }
    return true;
  };
  size_t next_step = 0;
  int64_t now = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    const int64_t deadline = queue.next_deadline_ns();
    const int64_t wake =
        deadline == PacedQueue::NONE
            ? PacedQueue::NONE
            : std::max(deadline, now) + (c.late.count(attempt) != 0 ? c.late.at(attempt) : 0);
    if (next_step < c.steps.size() && c.steps[next_step].at <= wake) {
      const Step& step = c.steps[next_step++];
      now = step.at;
      if (step.text.empty())
        queue.add_gap(step.gap);
      else
        queue.add_text(step.port, step.text);
      while (try_write(now)) {
      }
    } else if (wake != PacedQueue::NONE) {
      now = wake;
      EXPECT_TRUE(try_write(now)) << "woken at the deadline with nothing due";
    } else {
      break;
    }
  }
  EXPECT_TRUE(queue.empty());
  return wire;
}

TEST(PacedQueue, WritesEachByteAtItsTime) {
  const Case cases[] = {
      {"idle line: the first byte goes at once, the next a character time later",
       {{5000, 0, "FA;"}},
       {},
       {},
       {{5000, 0, 'F'}, {6000, 0, 'A'}, {7000, 0, ';'}}},
      {"line quiet for a character time or more: at once",
       {{0, 0, "A"}, {1000, 0, "B"}, {3500, 0, "C"}},
       {},
       {},
       {{0, 0, 'A'}, {1000, 0, 'B'}, {3500, 0, 'C'}}},
      {"line still busy: the rest of the character time",
       {{0, 0, "A"}, {300, 0, "B"}},
       {},
       {},
       {{0, 0, 'A'}, {1000, 0, 'B'}}},
      {"chained deadlines: a command takes its line time",
       {{0, 0, "FA00014195000;"}},
       {},
       {},
       {{0, 0, 'F'},
        {1000, 0, 'A'},
        {2000, 0, '0'},
        {3000, 0, '0'},
        {4000, 0, '0'},
        {5000, 0, '1'},
        {6000, 0, '4'},
        {7000, 0, '1'},
        {8000, 0, '9'},
        {9000, 0, '5'},
        {10000, 0, '0'},
        {11000, 0, '0'},
        {12000, 0, '0'},
        {13000, 0, ';'}}},
      {"a late wake-up delays the rest and never shortens the gap after it",
       {{0, 0, "MD1;"}},
       {{1, 300}, {2, 900}},
       {},
       {{0, 0, 'M'}, {1300, 0, 'D'}, {3200, 0, '1'}, {4200, 0, ';'}}},
      {"a pause between commands stays on the line as a gap",
       {{0, 0, "A;"}, {0, 0, "", 500}, {0, 0, "B;"}, {0, 0, "", 500}, {0, 0, "C;"}},
       {},
       {},
       {{0, 0, 'A'},
        {1000, 0, ';'},
        {2500, 0, 'B'},
        {3500, 0, ';'},
        {5000, 0, 'C'},
        {6000, 0, ';'}}},
      {"pauses add up, and count from the last write",
       {{0, 0, "A"}, {0, 0, "", 500}, {0, 0, "", 500}, {200, 0, "B"}},
       {},
       {},
       {{0, 0, 'A'}, {2000, 0, 'B'}}},
      {"a pause on a line quiet long enough costs nothing",
       {{0, 0, "A"}, {0, 0, "", 500}, {9000, 0, "B"}},
       {},
       {},
       {{0, 0, 'A'}, {9000, 0, 'B'}}},
      {"commands go out whole, in the order made, each on the port it was made for",
       {{0, 0, "FA;"}, {100, 1, "MD3;"}, {200, 0, "RX;"}},
       {},
       {},
       {{0, 0, 'F'},
        {1000, 0, 'A'},
        {2000, 0, ';'},
        {3000, 1, 'M'},
        {4000, 1, 'D'},
        {5000, 1, '3'},
        {6000, 1, ';'},
        {7000, 0, 'R'},
        {8000, 0, 'X'},
        {9000, 0, ';'}}},
      {"a port gone mid-command: the rest of it is dropped and costs no line time",
       {{0, 0, "FA;"}, {0, 0, "", 500}, {0, 0, "MD1;"}},
       {},
       {1},
       {{0, 0, 'F'}, {1500, 0, 'M'}, {2500, 0, 'D'}, {3500, 0, '1'}, {4500, 0, ';'}}},
      {"a dropped command keeps the pause before the next",
       {{0, 0, "A"}, {0, 0, "", 500}, {0, 0, "XY"}, {0, 0, "B"}},
       {},
       {1},
       {{0, 0, 'A'}, {1500, 0, 'B'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c), c.expected);
  }
}

TEST(PacedQueue, TellsTheDeadlineAndTheLineTimeQueued) {
  PacedQueue queue(C);
  EXPECT_EQ(queue.next_deadline_ns(), PacedQueue::NONE);
  EXPECT_EQ(queue.due(0), nullptr);
  queue.add_text(0, "");
  EXPECT_TRUE(queue.empty()) << "an empty text queues nothing";
  queue.add_text(0, "FA;");
  queue.add_gap(500);
  queue.add_gap(-7);  // no negative pause
  EXPECT_EQ(queue.queued_line_ns(), 3 * C + 500);
  ASSERT_NE(queue.due(40), nullptr);
  EXPECT_TRUE(queue.due(40)->starts_text);
  queue.wrote(40);
  EXPECT_EQ(queue.next_deadline_ns(), 40 + C);
  EXPECT_EQ(queue.due(40 + C - 1), nullptr);
  ASSERT_NE(queue.due(40 + C), nullptr);
  EXPECT_FALSE(queue.due(40 + C)->starts_text);
  EXPECT_EQ(queue.queued_line_ns(), 2 * C + 500);
  queue.clear();
  EXPECT_EQ(queue.queued_line_ns(), 0);
  queue.add_text(1, "B");
  EXPECT_EQ(queue.next_deadline_ns(), 40 + C) << "a cleared pause is gone";
}

}  // namespace
}  // namespace hf

// The main loop's wait, a reactor over registered sources: each source's descriptors are watched
// and it is served after every wait with its own entries, its timeout shortens the wait, what a
// source leaves ready wakes again, termination signals end up as a pending signal, and a terminal
// that went away ends the wait for good.
#include "platform/posix_event_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "platform/poll_source.h"

namespace hf {
namespace {

using Steady = std::chrono::steady_clock;
constexpr int64_t MS = 1'000'000;

// A source of pipes, each watched for input; records what it was served with.
struct PipeSource : PollSource {
  int poll_fds(pollfd* fds, int max) override {
    int n = 0;
    for (int fd : watched)
      if (n < max) fds[n++] = {fd, POLLIN, 0};
    return n;
  }
  void poll_done(const pollfd* fds, int count) override {
    ++served;
    revents.assign(static_cast<size_t>(count), 0);
    for (int k = 0; k < count; ++k) revents[static_cast<size_t>(k)] = fds[k].revents;
  }
  int64_t poll_timeout_ns() override { return timeout_ns; }

  std::vector<int> watched;
  int64_t timeout_ns = -1;
  int served = 0;
  std::vector<short> revents;
};

struct EventWaitTest : ::testing::Test {
  void SetUp() override {
    for (auto& p : pipes) ASSERT_EQ(pipe(p), 0);
  }
  void TearDown() override {
    for (auto& p : pipes)
      for (int fd : p)
        if (fd >= 0) close(fd);
  }
  // How long a wait of timeout_ns took.
  static Steady::duration timed(PosixEventWait& events, int64_t timeout_ns) {
    const auto at = Steady::now();
    events.wait_ns(timeout_ns);
    return Steady::now() - at;
  }
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

// Two sources, three descriptors: each source is handed the entries it gave, whatever came
// before it, and is served after every wait, a timeout included.
TEST_F(EventWaitTest, EachSourceIsServedWithItsOwnEntries) {
  PipeSource first;
  PipeSource second;
  first.watched = {pipes[0][0]};
  second.watched = {pipes[1][0], pipes[2][0]};
  PosixEventWait events;
  events.add_source(first);
  events.add_source(second);

  events.wait_ns(5 * MS);
  EXPECT_EQ(first.served, 1);
  EXPECT_EQ(second.served, 1);
  EXPECT_EQ(second.revents, (std::vector<short>{0, 0})) << "served on a timeout too";

  ASSERT_EQ(write(pipes[2][1], "x", 1), 1);
  EXPECT_LT(timed(events, 2000 * MS), std::chrono::seconds(1));
  EXPECT_EQ(first.revents, std::vector<short>{0});
  ASSERT_EQ(second.revents.size(), 2u);
  EXPECT_EQ(second.revents[0], 0);
  EXPECT_TRUE(second.revents[1] & POLLIN);
  EXPECT_LT(timed(events, 2000 * MS), std::chrono::seconds(1))
      << "what a source leaves ready wakes the next wait too";

  events.remove_source(second);
  char c;
  ASSERT_EQ(read(pipes[2][0], &c, 1), 1);
  ASSERT_EQ(write(pipes[1][1], "x", 1), 1);
  events.wait_ns(5 * MS);
  EXPECT_EQ(second.served, 3) << "a removed source is no longer served";
  EXPECT_EQ(first.served, 4);
}

TEST_F(EventWaitTest, ASourcesTimeoutShortensTheWait) {
  PipeSource source;
  PosixEventWait events;
  events.add_source(source);
  source.timeout_ns = 5 * MS;
  EXPECT_LT(timed(events, 2000 * MS), std::chrono::seconds(1));
  source.timeout_ns = 0;
  EXPECT_LT(timed(events, -1), std::chrono::seconds(1)) << "0: at once, even with no timeout";
  EXPECT_EQ(source.served, 2);
}

// A descriptor source's callback runs only when its descriptor is ready.
TEST_F(EventWaitTest, DescriptorSourceCallsBackWithTheRevents) {
  short seen = 0;
  int calls = 0;
  DescriptorSource wake(pipes[0][0], [&](short revents) {
    ++calls;
    seen = revents;
    char buf[8];
    [[maybe_unused]] ssize_t n = read(pipes[0][0], buf, sizeof buf);
  });
  PosixEventWait events;
  events.add_source(wake);
  events.wait_ns(1 * MS);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(write(pipes[0][1], "ab", 2), 2);
  events.wait_ns(1000 * MS);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen & POLLIN);
  events.wait_ns(1 * MS);
  EXPECT_EQ(calls, 1) << "drained by the callback";
}

TEST_F(EventWaitTest, TerminationSignalIsKeptAndWakes) {
  {
    PosixEventWait events;
    raise(SIGTERM);
    EXPECT_LT(timed(events, -1), std::chrono::seconds(1));
    EXPECT_EQ(events.pending_signal(), SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(events.pending_signal(), SIGTERM) << "the first signal decides the exit code";
  }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handlers found are put back";
}

// Beyond the usual four: each signal that would end the program by default ends it through the
// loop instead, SIGPIPE too.
TEST_F(EventWaitTest, EverySignalThatWouldEndTheProgramIsKept) {
  for (const int sig :
       {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(sig);
    PosixEventWait events;
    raise(sig);
    EXPECT_LT(timed(events, -1), std::chrono::seconds(1));
    EXPECT_EQ(events.pending_signal(), sig);
  }
}

// A continue (after a stop the program never saw, as SIGSTOP is) gives the terminal back and
// takes it again, on the main thread, once; an ordinary wake-up does neither.
TEST_F(EventWaitTest, ContinueTakesTheTerminalAgain) {
  PosixEventWait events;
  events.watch_terminal(pipes[0][0]);
  std::string calls;
  events.set_job_control([&] { calls += "back "; }, [&] { calls += "again "; });
  ASSERT_EQ(write(pipes[0][1], "k", 1), 1);
  events.wait_ns(1000 * MS);
  EXPECT_EQ(calls, "");
  raise(SIGCONT);
  events.wait_ns(1000 * MS);
  EXPECT_EQ(calls, "back again ");
  EXPECT_EQ(events.pending_signal(), 0) << "a continue is no reason to end";
  EXPECT_EQ(calls, "back again ");
}

TEST_F(EventWaitTest, TerminalThatWentAwayCountsAsAHangUp) {
  PosixEventWait events;
  events.watch_terminal(pipes[0][0]);
  ASSERT_EQ(write(pipes[0][1], "k", 1), 1);
  events.wait_ns(1000 * MS);
  EXPECT_EQ(events.pending_signal(), 0) << "a key is no hang-up";
  close(pipes[0][1]);
  pipes[0][1] = -1;
  events.wait_ns(1000 * MS);
  EXPECT_EQ(events.pending_signal(), SIGHUP);
}

}  // namespace
}  // namespace hf

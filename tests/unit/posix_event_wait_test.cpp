// The main loop's wait: what wakes it, that it drains the link's wake-up, that termination
// signals end up as a pending signal, and that a terminal that went away ends the wait for good.
#include "platform/posix_event_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "platform/poll_source.h"
#include "platform/waker.h"

namespace hf {
namespace {

struct EventWaitTest : ::testing::Test {
  void SetUp() override { ASSERT_EQ(pipe(input), 0); }
  void TearDown() override {
    close(input[0]);
    if (input[1] >= 0) close(input[1]);
  }
  int input[2] = {-1, -1};
  Waker link;
};

TEST_F(EventWaitTest, WakesForInputLinkAndTimeout) {
  PosixEventWait events(input[0], link.fd());
  EXPECT_EQ(events.wait(10), unsigned{WAKE_TIMEOUT});

  ASSERT_EQ(write(input[1], "k", 1), 1);
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_KEY});
  char c;
  ASSERT_EQ(read(input[0], &c, 1), 1);

  link.wake();
  link.wake();
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_LINK});
  EXPECT_EQ(events.wait(10), unsigned{WAKE_TIMEOUT}) << "the link's wake-up was drained";
  EXPECT_EQ(events.pending_signal(), 0);
}

TEST_F(EventWaitTest, TheNetworkServersDescriptorWakesAndIsLeftToItsOwner) {
  int net[2];
  ASSERT_EQ(pipe(net), 0);
  PosixEventWait events(input[0], link.fd());
  events.watch_net_fd(net[0]);
  EXPECT_EQ(events.wait(10), unsigned{WAKE_TIMEOUT});
  ASSERT_EQ(write(net[1], "x", 1), 1);
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_NET});
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_NET}) << "only the owner takes what is ready";
  char c;
  ASSERT_EQ(read(net[0], &c, 1), 1);
  EXPECT_EQ(events.wait(10), unsigned{WAKE_TIMEOUT});
  close(net[0]);
  close(net[1]);
}

// The serial link's ports join the wait through a PollSource: it is served after every wait,
// with the revents of its own entries, and its timeout shortens the wait.
struct PipeSource : PollSource {
  int poll_fds(pollfd* fds, int max) override {
    if (max < 1) return 0;
    fds[0] = {fd, POLLIN, 0};
    return 1;
  }
  void poll_done(const pollfd* fds, int count) override {
    ++served;
    last_revents = count == 1 ? fds[0].revents : -1;
  }
  int64_t poll_timeout_ns() override { return timeout_ns; }

  int fd = -1;
  int64_t timeout_ns = -1;
  int served = 0;
  short last_revents = 0;
};

TEST_F(EventWaitTest, APollSourceIsWatchedServedAndTimed) {
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  PipeSource source;
  source.fd = line[0];
  PosixEventWait events(input[0], link.fd());
  events.watch_source(&source);

  source.timeout_ns = 5'000'000;
  const auto at = std::chrono::steady_clock::now();
  EXPECT_EQ(events.wait(2000), unsigned{WAKE_TIMEOUT}) << "the source's timeout ends the wait";
  EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::seconds(1));
  EXPECT_EQ(source.served, 1) << "served on a timeout too (a retry falls due)";
  EXPECT_EQ(source.last_revents, 0);

  source.timeout_ns = -1;
  ASSERT_EQ(write(line[1], "FA;", 3), 3);
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_LINK});
  EXPECT_EQ(source.served, 2);
  EXPECT_TRUE(source.last_revents & POLLIN);

  ASSERT_EQ(write(input[1], "k", 1), 1);
  EXPECT_EQ(events.wait(1000), unsigned{WAKE_KEY | WAKE_LINK}) << "the line's bytes were left";
  close(line[0]);
  close(line[1]);
}

TEST_F(EventWaitTest, TerminationSignalIsKeptAndWakes) {
  {
    PosixEventWait events(input[0], link.fd());
    raise(SIGTERM);
    EXPECT_EQ(events.wait(1000) & WAKE_SIGNAL, unsigned{WAKE_SIGNAL});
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
    PosixEventWait events(input[0], link.fd());
    raise(sig);
    EXPECT_EQ(events.wait(1000) & WAKE_SIGNAL, unsigned{WAKE_SIGNAL});
    EXPECT_EQ(events.pending_signal(), sig);
  }
}

// A continue (after a stop the program never saw, as SIGSTOP is) gives the terminal back and
// takes it again, on the main thread, once; an ordinary wake-up does neither.
TEST_F(EventWaitTest, ContinueTakesTheTerminalAgain) {
  PosixEventWait events(input[0], link.fd());
  std::string calls;
  events.set_job_control([&] { calls += "back "; }, [&] { calls += "again "; });
  link.wake();
  events.wait(1000);
  EXPECT_EQ(calls, "");
  raise(SIGCONT);
  events.wait(1000);
  EXPECT_EQ(calls, "back again ");
  EXPECT_EQ(events.pending_signal(), 0) << "a continue is no reason to end";
  EXPECT_EQ(calls, "back again ");
}

TEST_F(EventWaitTest, TerminalThatWentAwayCountsAsAHangUp) {
  PosixEventWait events(input[0], link.fd());
  close(input[1]);
  input[1] = -1;
  EXPECT_EQ(events.wait(1000) & WAKE_SIGNAL, unsigned{WAKE_SIGNAL});
  EXPECT_EQ(events.pending_signal(), SIGHUP);
}

}  // namespace
}  // namespace hf

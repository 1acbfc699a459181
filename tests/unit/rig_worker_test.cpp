// The rig-control link's worker with a fake backend: requests carried out in order off the main
// thread, reports handed back through the eventfd, polls at the interval of a fake clock, a radio
// that stops answering timed, and an ending that does not wait for a call that never returns.
#include "platform/rig_worker.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/monotonic.h"

namespace hf {
namespace {

// Records the requests it is given; a test may hold every call at a gate, make the radio
// silent, or fail the open.
struct FakeBackendState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RigRequest> performed;
  bool gate_open = true;
  bool entered_call = false;
  bool silent = false;
  std::atomic<bool> fail_open{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> abandoned{false};
};

class FakeBackend : public RigBackend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeBackendState> s) : s_(std::move(s)) {}
  bool open(std::string& error) override {
    if (s_->fail_open) error = "no such port";
    return !s_->fail_open;
  }
  RigAbilities abilities() override {
    RigAbilities a;
    a.set_freq = true;
    return a;
  }
  RigReport perform(const RigRequest& request) override {
    std::unique_lock<std::mutex> lock(s_->mutex);
    s_->entered_call = true;
    s_->changed.notify_all();
    s_->changed.wait(lock, [&] { return s_->gate_open; });
    s_->performed.push_back(request);
    RigReport report;
    report.answered = !s_->silent;
    if (request.op == RigOp::read_state && !s_->silent) report.freq_hz = 7'074'000;
    return report;
  }
  void close() override { s_->closed = true; }
  void abandon() override { s_->abandoned = true; }
  std::string description() const override { return "COM1 fake"; }

 private:
  std::shared_ptr<FakeBackendState> s_;
};

struct WorkerRig {
  explicit WorkerRig(int poll_ms = 500,
                     std::shared_ptr<FakeBackendState> state = std::make_shared<FakeBackendState>())
      : backend(std::move(state)) {
    RigWorkerConfig config;
    config.poll_ms = poll_ms;
    config.reopen_ms = 50;
    link = std::make_unique<RigWorkerLink>(std::make_unique<FakeBackend>(backend), config,
                                           [this] { return now_ms.load(); });
  }

  // Waits on the link's descriptor, as the main loop's wait does, and serves it, until the
  // reports taken satisfy done (or 5 s pass).
  bool serve_until(const std::function<bool()>& done) {
    const int64_t deadline = monotonic_ms() + 5000;
    while (!done()) {
      if (monotonic_ms() > deadline) return false;
      pollfd fd{};
      const int n = link->poll_fds(&fd, 1);
      poll(&fd, static_cast<nfds_t>(n), 50);
      link->poll_done(&fd, n);
      for (RigReport& r : link->take_reports()) reports.push_back(std::move(r));
    }
    return true;
  }
  bool serve_until_reports(std::size_t count) {
    return serve_until([&] { return reports.size() >= count; });
  }

  std::shared_ptr<FakeBackendState> backend;
  std::atomic<int64_t> now_ms{1000};
  std::unique_ptr<RigWorkerLink> link;
  std::vector<RigReport> reports;
};

RigRequest set_freq(int64_t hz) {
  RigRequest r;
  r.op = RigOp::set_freq;
  r.vfo = RigVfo::a;
  r.hz = hz;
  return r;
}

TEST(RigWorker, CarriesOutRequestsInOrderAndReadsTheStateAfterAChange) {
  WorkerRig rig;
  rig.link->init_serial_ports();
  // The open is followed by a read at once.
  ASSERT_TRUE(rig.serve_until_reports(1));
  EXPECT_TRUE(rig.link->abilities().known);
  EXPECT_TRUE(rig.link->abilities().set_freq);
  ASSERT_EQ(rig.reports[0].op, RigOp::read_state);
  EXPECT_EQ(rig.reports[0].freq_hz, 7'074'000);

  rig.link->submit(set_freq(14'000'000));
  rig.link->submit(set_freq(14'100'000));
  ASSERT_TRUE(rig.serve_until_reports(4));
  EXPECT_EQ(rig.reports[1].op, RigOp::set_freq);
  EXPECT_EQ(rig.reports[2].op, RigOp::set_freq);
  EXPECT_EQ(rig.reports[3].op, RigOp::read_state);  // what the radio made of them
  std::lock_guard<std::mutex> lock(rig.backend->mutex);
  ASSERT_EQ(rig.backend->performed.size(), 4u);
  EXPECT_EQ(rig.backend->performed[1].hz, 14'000'000);
  EXPECT_EQ(rig.backend->performed[2].hz, 14'100'000);
}

TEST(RigWorker, PollsAtTheIntervalOfItsClockAndOnlyOneAtATime) {
  WorkerRig rig(500);
  rig.link->init_serial_ports();
  ASSERT_TRUE(rig.serve_until_reports(1));
  EXPECT_EQ(rig.link->poll_timeout_ns(), 500'000'000);
  rig.now_ms = 1499;
  rig.link->take_reports();
  EXPECT_EQ(rig.link->requests_outstanding(), 0u);
  EXPECT_EQ(rig.link->poll_timeout_ns(), 1'000'000);

  {
    std::lock_guard<std::mutex> lock(rig.backend->mutex);
    rig.backend->gate_open = false;  // the poll stays out
  }
  rig.now_ms = 1500;
  rig.link->take_reports();
  rig.now_ms = 2600;
  rig.link->take_reports();  // a turn long after asks no second poll while one is out
  EXPECT_EQ(rig.link->requests_outstanding(), 1u);
  EXPECT_EQ(rig.link->poll_timeout_ns(), -1);
  {
    std::lock_guard<std::mutex> lock(rig.backend->mutex);
    rig.backend->gate_open = true;
  }
  rig.backend->changed.notify_all();
  rig.now_ms = 1600;
  ASSERT_TRUE(rig.serve_until_reports(2));
  EXPECT_EQ(rig.reports[1].op, RigOp::read_state);
  // The next one is due an interval after this one was asked.
  EXPECT_EQ(rig.link->poll_timeout_ns(), 400'000'000);
}

TEST(RigWorker, PollIntervalZeroReadsOnlyAtTheStartAndAfterAChange) {
  WorkerRig rig(0);
  rig.link->init_serial_ports();
  ASSERT_TRUE(rig.serve_until_reports(1));
  rig.now_ms = 100'000;
  rig.link->take_reports();
  EXPECT_EQ(rig.link->requests_outstanding(), 0u);
  EXPECT_EQ(rig.link->poll_timeout_ns(), -1);
  rig.link->submit(set_freq(3'500'000));
  ASSERT_TRUE(rig.serve_until_reports(3));
  EXPECT_EQ(rig.reports[2].op, RigOp::read_state);
}

TEST(RigWorker, ASilentRadioIsUnansweredSinceItWasFirstAsked) {
  WorkerRig rig;
  {
    std::lock_guard<std::mutex> lock(rig.backend->mutex);
    rig.backend->gate_open = false;
  }
  rig.now_ms = 2000;
  rig.link->init_serial_ports();
  // The first read is held in the library: submitting and serving never wait for it.
  const int64_t before = monotonic_ms();
  rig.serve_until([&] { return rig.link->requests_outstanding() == 1; });
  rig.link->submit(set_freq(7'000'000));
  EXPECT_LT(monotonic_ms() - before, 1000);
  EXPECT_EQ(rig.link->unanswered_since_ms(), 2000);

  // It comes back without an answer: still unanswered since then, after the report too.
  {
    std::lock_guard<std::mutex> lock(rig.backend->mutex);
    rig.backend->silent = true;
    rig.backend->gate_open = true;
  }
  rig.backend->changed.notify_all();
  rig.now_ms = 5000;
  ASSERT_TRUE(rig.serve_until_reports(2));
  EXPECT_FALSE(rig.reports[0].answered);
  EXPECT_EQ(rig.link->unanswered_since_ms(), 2000);

  // An answer, at the next poll, ends it.
  {
    std::lock_guard<std::mutex> lock(rig.backend->mutex);
    rig.backend->silent = false;
  }
  rig.now_ms = 10'000;
  ASSERT_TRUE(rig.serve_until([&] { return !rig.reports.empty() && rig.reports.back().answered; }));
  rig.serve_until([&] { return rig.link->requests_outstanding() == 0; });
  EXPECT_EQ(rig.link->unanswered_since_ms(), -1);
}

TEST(RigWorker, EndingDoesNotWaitForACallThatNeverReturns) {
  auto state = std::make_shared<FakeBackendState>();
  state->gate_open = false;
  auto rig = std::make_unique<WorkerRig>(500, state);
  rig->link->init_serial_ports();
  rig->serve_until([&] { return rig->link->requests_outstanding() == 1; });  // the first read
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->changed.wait_for(lock, std::chrono::seconds(5),
                                        [&] { return state->entered_call; }));
  }
  RigRequest ptt_off;
  ptt_off.op = RigOp::set_ptt;
  rig->link->submit(ptt_off);
  const int64_t before = monotonic_ms();
  rig->link->wait_until_sent();
  rig->link->close_serial_link();
  rig.reset();
  EXPECT_LT(monotonic_ms() - before, 1000);
  EXPECT_FALSE(state->closed);
  EXPECT_TRUE(state->abandoned) << "what must not outlive the program is let go at once";
  // Let go, the worker finishes the call and ends on its own.
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->gate_open = true;
  }
  state->changed.notify_all();
}

TEST(RigWorker, EndingSendsWhatIsQueuedThenLetsGoOfTheRadio) {
  WorkerRig rig;
  rig.link->init_serial_ports();
  ASSERT_TRUE(rig.serve_until_reports(1));
  RigRequest ptt_off;
  ptt_off.op = RigOp::set_ptt;
  rig.link->submit(ptt_off);
  rig.link->wait_until_sent();
  rig.link->close_serial_link();
  EXPECT_TRUE(rig.backend->closed);
  EXPECT_FALSE(rig.backend->abandoned);
  std::lock_guard<std::mutex> lock(rig.backend->mutex);
  ASSERT_FALSE(rig.backend->performed.empty());
  EXPECT_EQ(rig.backend->performed.back().op, RigOp::set_ptt);
}

TEST(RigWorker, ARadioThatCannotBeOpenedIsToldAndNothingIsSent) {
  auto state = std::make_shared<FakeBackendState>();
  state->fail_open = true;
  WorkerRig rig(500, state);
  rig.link->init_serial_ports();
  std::string message;
  ASSERT_TRUE(rig.serve_until([&] {
    message = rig.link->take_status_message();
    return !message.empty();
  }));
  EXPECT_EQ(message, "cannot open the radio: no such port (COM1 fake)");
  // Meanwhile a request finds no radio: unanswered, not waiting, and nothing reaches the backend.
  rig.link->submit(set_freq(7'000'000));
  ASSERT_TRUE(rig.serve_until_reports(1));
  EXPECT_FALSE(rig.reports[0].answered);
  EXPECT_FALSE(rig.link->abilities().known);
  EXPECT_EQ(rig.link->selected_port_description(), "");  // the reason stays on row 24
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_TRUE(state->performed.empty());
    state->fail_open = false;  // the radio is switched on: the next try opens it
  }
  ASSERT_TRUE(rig.serve_until([&] { return rig.link->abilities().known; }));
  EXPECT_EQ(rig.link->selected_port_description(), "COM1 fake");
}

// The trace's own messages (its file failing) reach row 24 through this link too, as through the
// serial link: the main loop asks only the link in use.
TEST(RigWorker, PassesOnTheTracesMessages) {
  Trace trace;
  std::string error;
  ASSERT_TRUE(trace.open("/dev/full", error)) << error;
  RigWorkerConfig config;
  config.trace = &trace;
  auto backend = std::make_shared<FakeBackendState>();
  RigWorkerLink link(std::make_unique<FakeBackend>(backend), config, [] { return int64_t{1000}; });
  trace.sent("COM1", "FA;");
  pollfd notice{};
  ASSERT_EQ(trace.notices().poll_fds(&notice, 1), 1);
  ASSERT_EQ(poll(&notice, 1, 5000), 1) << "no notice of the failing file";
  trace.notices().poll_done(&notice, 1);
  EXPECT_EQ(link.take_status_message(), "Trace file: No space left on device, lines held back");
  EXPECT_EQ(link.take_status_message(), "");
}

}  // namespace
}  // namespace hf

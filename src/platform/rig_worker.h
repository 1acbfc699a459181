// The link to a radio through a rig-control library (--rig-model). The library's calls block
// (serial timeouts, retries), so they run on a worker thread of their own: the main loop queues
// requests and never waits; the worker carries them out one at a time, in order, and hands each
// report back through an eventfd that the main loop's wait watches. The worker also reads the
// whole state every poll interval. What the library is, is the backend's business (hamlib_rig.h);
// unit tests drive the worker with a fake backend.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rig_link.h"
#include "io/serial_driver.h"
#include "platform/poll_source.h"
#include "platform/trace.h"
#include "platform/waker.h"

namespace hf {

// The radio behind the library. Every call but description() is made on the worker thread, one
// at a time; each may block as long as the library takes.
class RigBackend {
 public:
  virtual ~RigBackend() = default;
  // Opens the radio; false with the reason in error.
  virtual bool open(std::string& error) = 0;
  // What the open radio can do.
  virtual RigAbilities abilities() = 0;
  // Carries out one request (read_state: one poll) and says what came of it.
  virtual RigReport perform(const RigRequest& request) = 0;
  virtual void close() = 0;
  // Called on the main thread when an ending leaves the worker behind in a call that does not
  // come back: lets go at once of what must not outlive the program (a device's lock file). The
  // worker may be inside the backend meanwhile, and may later call close() as well.
  virtual void abandon() {}
  // The radio and its port for row 24 ("COM1 /dev/ttyUSB0 at 19200 baud 8N1, Hamlib model 1").
  virtual std::string description() const = 0;
};

struct RigWorkerConfig {
  int poll_ms = 500;  // the state is read this often (0: only at start and after a change)
  // How long an ending waits for the worker: for what is queued to go out (a transmitter switched
  // off), then for the library to let go of the radio. A worker stuck in a call beyond that is
  // left behind; the program ends anyway.
  int64_t drain_ms = 500;
  int64_t join_ms = 200;
  int64_t reopen_ms = 2000;  // a radio that could not be opened is tried again this often
  // The trace (--trace), whose own messages (lines lost, its file failing) reach row 24 through
  // this link as they do through the serial link; null without one.
  Trace* trace = nullptr;
};

class RigWorkerLink final : public SerialDriver, public PollSource, public RigPort {
 public:
  // now_ms: the clock the poll interval and the unanswered time are kept by.
  RigWorkerLink(std::unique_ptr<RigBackend> backend, RigWorkerConfig config,
                std::function<int64_t()> now_ms);
  ~RigWorkerLink() override;
  RigWorkerLink(const RigWorkerLink&) = delete;
  RigWorkerLink& operator=(const RigWorkerLink&) = delete;

  // SerialDriver: init starts the worker, which opens the radio; close ends it.
  // The port was chosen when the backend was made.
  void select_port(uint8_t) override {}
  void init_serial_ports() override;
  void hook_serial_vectors() override {}
  void enable_serial_irqs() override {}
  void close_serial_link() override;
  void send_text(const char*) override {}  // command texts have no meaning on this link
  void pace_delay(int16_t) override {}
  int64_t queued_line_ns() const override;
  std::string take_status_message() override;
  std::string selected_port_description() override;
  void wait_until_sent() override;
  uint32_t texts_sent() const override { return 0; }

  // PollSource: the worker's eventfd; the poll interval as the timeout.
  int poll_fds(pollfd* fds, int max) override;
  void poll_done(const pollfd* fds, int count) override;
  int64_t poll_timeout_ns() override;

  // RigPort.
  void submit(const RigRequest& request) override;
  std::vector<RigReport> take_reports() override;
  bool reports_waiting() const override;
  const RigAbilities& abilities() const override { return abilities_; }
  int64_t unanswered_since_ms() const override;

  // Requests queued or being carried out.
  std::size_t requests_outstanding() const { return submitted_.size(); }

 private:
  struct Shared;
  static void run_worker(Shared& shared, int64_t retry_ms);
  void collect();
  void poll_if_due();

  RigWorkerConfig config_;
  std::function<int64_t()> now_ms_;
  std::shared_ptr<Shared> shared_;  // also held by the worker, which may outlive the link
  std::thread worker_;
  bool started_ = false;
  bool closed_ = false;
  bool drained_ = false;  // waited for the queue, and nothing queued since
  // Main thread only.
  RigAbilities abilities_;
  std::string description_;
  std::deque<RigReport> reports_;
  std::deque<std::pair<RigOp, int64_t>> submitted_;  // what is outstanding, and when it was asked
  int64_t failing_since_ms_ = -1;
  int64_t next_poll_ms_ = 0;
  bool read_wanted_ = true;  // a read is due at once (start, after a set)
  std::string status_message_;
  bool open_failed_ = false;
};

}  // namespace hf

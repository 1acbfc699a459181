// The worker thread of the rig-control link and its two queues. Everything the two threads share
// is in Shared, under its one mutex; the worker holds Shared too, so that a worker left behind in
// a call that never returns (an ending does not wait for it) still has what it touches.
#include "platform/rig_worker.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace hf {

struct RigWorkerLink::Shared {
  explicit Shared(std::unique_ptr<RigBackend> b) : backend(std::move(b)) {}
  std::unique_ptr<RigBackend> backend;
  std::mutex mutex;
  std::condition_variable work;  // the worker waits here for requests or the stop
  std::condition_variable idle;  // an ending waits here for the queue to empty
  std::deque<RigRequest> requests;
  std::deque<RigReport> reports;
  bool busy = false;  // a request is being carried out
  bool stop = false;
  bool opened = false;
  bool finished = false;  // the worker let go of the radio and ends
  std::string open_error;
  RigAbilities abilities;
  Waker waker;
};

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
// On the line a request takes a few characters each way at the least: counted so, a long queue
// holds the keys and the clients' sets as a backed-up serial line does.
constexpr int64_t REQUEST_LINE_NS = 25 * NS_PER_MS;

bool is_set(RigOp op) {
  return op != RigOp::read_state;
}

}  // namespace

RigWorkerLink::RigWorkerLink(std::unique_ptr<RigBackend> backend, RigWorkerConfig config,
                             std::function<int64_t()> now_ms)
    : config_(config), now_ms_(std::move(now_ms)) {
  description_ = backend->description();
  shared_ = std::make_shared<Shared>(std::move(backend));
}

RigWorkerLink::~RigWorkerLink() {
  close_serial_link();
}

void RigWorkerLink::init_serial_ports() {
  if (started_) return;
  started_ = true;
  std::shared_ptr<Shared> s = shared_;
  worker_ = std::thread([s, retry_ms = config_.reopen_ms] { run_worker(*s, retry_ms); });
}

// The worker: opens the radio (again every retry_ms while that fails; what is asked meanwhile
// finds no radio that answers), then carries out the requests one at a time until stopped.
void RigWorkerLink::run_worker(Shared& s, int64_t retry_ms) {
  std::unique_lock<std::mutex> lock(s.mutex);
  std::string last_error;
  while (!s.stop && !s.opened) {
    lock.unlock();
    std::string error;
    const bool opened = s.backend->open(error);
    RigAbilities abilities;
    if (opened) abilities = s.backend->abilities();
    abilities.known = opened;
    lock.lock();
    s.opened = opened;
    s.abilities = abilities;
    if (!opened && error != last_error) s.open_error = last_error = error;
    s.waker.wake();
    if (opened) break;
    // Until the next try: each request is answered at once, as by a radio that is not there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(retry_ms);
    while (!s.stop) {
      while (!s.requests.empty()) {
        RigReport report;
        report.op = s.requests.front().op;
        s.requests.pop_front();
        s.reports.push_back(std::move(report));
        s.waker.wake();
      }
      s.idle.notify_all();
      if (s.work.wait_until(lock, until) == std::cv_status::timeout) break;
    }
  }
  while (s.opened) {
    s.work.wait(lock, [&] { return s.stop || !s.requests.empty(); });
    if (s.requests.empty()) break;  // stopped with nothing left
    const RigRequest request = s.requests.front();
    s.requests.pop_front();
    s.busy = true;
    lock.unlock();
    RigReport report = s.backend->perform(request);
    report.op = request.op;
    lock.lock();
    s.busy = false;
    s.reports.push_back(std::move(report));
    s.waker.wake();
    if (s.requests.empty()) s.idle.notify_all();
  }
  const bool close = s.opened;
  lock.unlock();
  if (close) s.backend->close();
  lock.lock();
  s.finished = true;
  s.idle.notify_all();
}

void RigWorkerLink::submit(const RigRequest& request) {
  if (!started_ || closed_) return;
  // A poll already waiting covers the one asked now.
  if (request.op == RigOp::read_state)
    for (const auto& [op, when] : submitted_)
      if (op == RigOp::read_state) return;
  submitted_.emplace_back(request.op, now_ms_());
  drained_ = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->requests.push_back(request);
  }
  shared_->work.notify_one();
}

// The worker's reports and its open's outcome, moved to the main thread's side.
void RigWorkerLink::collect() {
  std::deque<RigReport> fresh;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    fresh.swap(shared_->reports);
    if (!abilities_.known && shared_->abilities.known) abilities_ = shared_->abilities;
    if (!shared_->open_error.empty()) {
      status_message_ = "cannot open the radio: " + shared_->open_error + " (" + description_ + ")";
      shared_->open_error.clear();
      open_failed_ = true;
    }
  }
  const int64_t now = now_ms_();
  for (RigReport& report : fresh) {
    int64_t asked = now;
    if (!submitted_.empty()) {
      asked = submitted_.front().second;
      submitted_.pop_front();
    }
    if (report.answered) {
      failing_since_ms_ = -1;
    } else if (failing_since_ms_ < 0 && report.refused.empty()) {
      failing_since_ms_ = asked;
    }
    if (report.op == RigOp::read_state) {
      next_poll_ms_ = std::max(asked + config_.poll_ms, now);
    } else {
      read_wanted_ = true;  // the panel shows what the radio made of the change
    }
    reports_.push_back(std::move(report));
  }
}

void RigWorkerLink::poll_if_due() {
  if (!abilities_.known || closed_) return;
  for (const auto& entry : submitted_)
    if (entry.first == RigOp::read_state) return;
  // Sets still on their way: the read comes after them.
  if (!submitted_.empty() && read_wanted_) return;
  const bool interval_due = config_.poll_ms > 0 && now_ms_() >= next_poll_ms_;
  if (!read_wanted_ && !interval_due) return;
  read_wanted_ = false;
  submit(RigRequest{});
}

std::vector<RigReport> RigWorkerLink::take_reports() {
  collect();
  poll_if_due();
  std::vector<RigReport> out(std::make_move_iterator(reports_.begin()),
                             std::make_move_iterator(reports_.end()));
  reports_.clear();
  return out;
}

bool RigWorkerLink::reports_waiting() const {
  if (!reports_.empty()) return true;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return !shared_->reports.empty() || (!abilities_.known && shared_->abilities.known) ||
         !shared_->open_error.empty();
}

int64_t RigWorkerLink::unanswered_since_ms() const {
  if (failing_since_ms_ >= 0) return failing_since_ms_;
  return submitted_.empty() ? -1 : submitted_.front().second;
}

int RigWorkerLink::poll_fds(pollfd* fds, int max) {
  if (max < 1) return 0;
  fds[0] = pollfd{shared_->waker.fd(), POLLIN, 0};
  return 1;
}

void RigWorkerLink::poll_done(const pollfd* fds, int count) {
  if (count >= 1 && fds[0].revents != 0) shared_->waker.drain();
  collect();
  poll_if_due();
}

int64_t RigWorkerLink::poll_timeout_ns() {
  if (!abilities_.known || closed_ || config_.poll_ms <= 0) return -1;
  for (const auto& entry : submitted_)
    if (entry.first == RigOp::read_state) return -1;
  return std::max<int64_t>(0, next_poll_ms_ - now_ms_()) * NS_PER_MS;
}

int64_t RigWorkerLink::queued_line_ns() const {
  return static_cast<int64_t>(submitted_.size()) * REQUEST_LINE_NS;
}

std::string RigWorkerLink::take_status_message() {
  collect();
  if (status_message_.empty() && config_.trace != nullptr)
    return config_.trace->take_status_message();
  return std::exchange(status_message_, std::string());
}

// "" while the radio could not be opened: row 24 says why, not that it does not answer.
std::string RigWorkerLink::selected_port_description() {
  return open_failed_ && !abilities_.known ? std::string() : description_;
}

void RigWorkerLink::wait_until_sent() {
  if (!started_ || closed_) return;
  collect();
  drained_ = true;  // an ending waits once, however it ends
  // A radio that is not open yet takes nothing: there is nothing to wait for.
  if (!abilities_.known) return;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  // Polls still queued are dropped: only the changes asked for matter now.
  std::erase_if(shared_->requests, [](const RigRequest& r) { return !is_set(r.op); });
  shared_->idle.wait_for(lock, std::chrono::milliseconds(config_.drain_ms), [&] {
    return shared_->finished || (shared_->requests.empty() && !shared_->busy);
  });
}

void RigWorkerLink::close_serial_link() {
  if (!started_ || closed_) return;
  if (!drained_) wait_until_sent();
  closed_ = true;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->requests.clear();
  shared_->stop = true;
  shared_->work.notify_all();
  const bool done = shared_->idle.wait_for(lock, std::chrono::milliseconds(config_.join_ms),
                                           [&] { return shared_->finished; });
  lock.unlock();
  if (done) {
    worker_.join();
  } else {
    // Stuck in the library: it keeps what it holds, the program goes on, and only what must not
    // outlive the program is let go now.
    shared_->backend->abandon();
    worker_.detach();
  }
}

}  // namespace hf

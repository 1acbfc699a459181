// PosixEventWait and the signal plumbing. While the main loop waits, the handlers only store the
// signal number and write a byte into a pipe; the main thread does the rest when ppoll() returns.
// Before that, and on a crash, a handler puts the terminal back and lets the signal kill.
#include "platform/posix_event_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/monotonic.h"

namespace hf {
namespace {

// Every signal whose default action ends the process, apart from the crashes below: each ends the
// program through the main loop's shutdown, with the terminal and the ports given back. The
// real-time signals (which also end a process by default) are added at run time.
constexpr int fixed_termination_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                             SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU, SIGXFSZ,
                                             SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int MAX_SIGNALS = 96;

struct SignalList {
  int signals[MAX_SIGNALS];
  size_t count = 0;
};

SignalList make_termination_signals() {
  SignalList list;
  for (int sig : fixed_termination_signals) list.signals[list.count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && list.count < MAX_SIGNALS; ++sig)
    list.signals[list.count++] = sig;
  return list;
}

const SignalList& termination_signals() {
  static const SignalList list = make_termination_signals();
  return list;
}
constexpr unsigned long TIMER_SLACK_NS = 1'000;

// Signal handlers can reach nothing else: these are the only statics of the program's state.
volatile sig_atomic_t received_signal = 0;
int signal_pipe[2] = {-1, -1};
struct sigaction saved_actions[MAX_SIGNALS];
struct sigaction saved_job_actions[2];
constexpr int job_control_signals[] = {SIGTSTP, SIGCONT};
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
void (*crash_restore)() = nullptr;
int early_terminal_fd = -1;
termios early_terminal_modes{};

void on_termination_signal(int sig) {
  const int saved_errno = errno;
  if (received_signal == 0) received_signal = sig;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

// SIGTSTP and SIGCONT: the main thread gives the terminal back and stops, or takes it again.
void on_job_control_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGTSTP) stop_requested = 1;
  if (sig == SIGCONT) continued = 1;
  const char byte = 2;
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void on_crash_signal(int sig) {
  if (crash_restore != nullptr) crash_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_early_termination(int sig) {
  if (early_terminal_fd >= 0) tcsetattr(early_terminal_fd, TCSANOW, &early_terminal_modes);
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t async_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  const SignalList& list = termination_signals();
  for (size_t i = 0; i < list.count; ++i) sigaddset(&set, list.signals[i]);
  for (int sig : job_control_signals) sigaddset(&set, sig);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

PosixEventWait::PosixEventWait() {
  if (pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  signal_source_ = std::make_unique<DescriptorSource>(signal_pipe[0], [](short) {
    char buf[16];
    while (read(signal_pipe[0], buf, sizeof buf) > 0) {
    }
  });
  add_source(*signal_source_);
  received_signal = 0;
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  // SIGPIPE among them: the program's own writes never raise it (sockets are written with
  // MSG_NOSIGNAL, the trace from a thread that blocks it), so one comes only from outside.
  const SignalList& list = termination_signals();
  for (size_t i = 0; i < list.count; ++i) sigaction(list.signals[i], &action, &saved_actions[i]);
  action.sa_handler = on_job_control_signal;
  stop_requested = 0;
  continued = 0;
  for (size_t i = 0; i < std::size(job_control_signals); ++i)
    sigaction(job_control_signals[i], &action, &saved_job_actions[i]);
  // The wait ends at the serial link's byte deadlines: the kernel may add no more than this.
  prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS);
}

PosixEventWait::~PosixEventWait() {
  const SignalList& list = termination_signals();
  for (size_t i = 0; i < list.count; ++i) sigaction(list.signals[i], &saved_actions[i], nullptr);
  for (size_t i = 0; i < std::size(job_control_signals); ++i)
    sigaction(job_control_signals[i], &saved_job_actions[i], nullptr);
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void PosixEventWait::set_job_control(std::function<void()> give_back,
                                     std::function<void()> take_again) {
  give_back_ = std::move(give_back);
  take_again_ = std::move(take_again);
}

// A stop asked for with SIGTSTP: the terminal is given back, then the process stops as SIGTSTP
// would have stopped it. On SIGCONT (after that stop, or after a SIGSTOP from outside, when the
// shell may have set the terminal as it likes) the terminal is given back if it was not, and
// taken again with everything to be drawn anew.
void PosixEventWait::handle_job_control() {
  if (stop_requested != 0) {
    stop_requested = 0;
    if (!given_back_ && give_back_) give_back_();
    given_back_ = true;
    raise(SIGSTOP);
  }
  if (continued != 0) {
    continued = 0;
    if (!given_back_ && give_back_) give_back_();
    if (take_again_) take_again_();
    given_back_ = false;
  }
}

void PosixEventWait::add_source(PollSource& source) {
  sources_.push_back(&source);
  fds_.resize(sources_.size() * PollSource::MAX_FDS);
  counts_.resize(sources_.size());
}

void PosixEventWait::remove_source(PollSource& source) {
  std::erase(sources_, &source);
  counts_.resize(sources_.size());
}

namespace {

// The terminal's input: a hang-up ends the program; after_wait hears after every wait whether
// input was ready (the terminal then reads only when it was).
class TerminalSource final : public PollSource {
 public:
  TerminalSource(int fd, std::function<void(bool)> after_wait)
      : fd_(fd), after_wait_(std::move(after_wait)) {}
  int poll_fds(pollfd* fds, int max) override {
    if (fd_ < 0 || max < 1) return 0;
    fds[0] = {fd_, POLLIN, 0};
    return 1;
  }
  void poll_done(const pollfd* fds, int count) override {
    const short revents = count == 1 ? fds[0].revents : 0;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && received_signal == 0)
      received_signal = SIGHUP;
    if (after_wait_) after_wait_(revents != 0);
  }

 private:
  int fd_;
  std::function<void(bool)> after_wait_;
};

}  // namespace

void PosixEventWait::watch_terminal(int input_fd, std::function<void(bool ready)> after_wait) {
  if (terminal_source_) remove_source(*terminal_source_);
  terminal_source_ = std::make_unique<TerminalSource>(input_fd, std::move(after_wait));
  add_source(*terminal_source_);
}

// Each source's entries follow the ones before it; after the wait each is handed its own slice.
void PosixEventWait::wait_ns(int64_t timeout_ns) {
  handle_job_control();
  nfds_t used = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    counts_[i] = sources_[i]->poll_fds(fds_.data() + used, PollSource::MAX_FDS);
    used += static_cast<nfds_t>(counts_[i]);
    timeout_ns = sooner_timeout_ns(timeout_ns, sources_[i]->poll_timeout_ns());
  }
  const timespec timeout = ns_to_timespec(timeout_ns);
  if (ppoll(fds_.data(), used, timeout_ns < 0 ? nullptr : &timeout, nullptr) < 0) {
    for (nfds_t k = 0; k < used; ++k) fds_[k].revents = 0;
  }
  size_t at = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    sources_[i]->poll_done(fds_.data() + at, counts_[i]);
    at += static_cast<size_t>(counts_[i]);
  }
  handle_job_control();
}

int PosixEventWait::pending_signal() {
  handle_job_control();
  return received_signal;
}

AsyncSignalsBlocked::AsyncSignalsBlocked() {
  const sigset_t set = async_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void install_crash_restore(void (*restore)()) {
  crash_restore = restore;
  struct sigaction action {};
  action.sa_handler = on_crash_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int sig : crash_signals) sigaction(sig, &action, nullptr);
}

void restore_terminal_on_termination(int terminal_fd) {
  if (tcgetattr(terminal_fd, &early_terminal_modes) != 0) return;
  early_terminal_fd = terminal_fd;
  struct sigaction action {};
  action.sa_handler = on_early_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  const SignalList& list = termination_signals();
  for (size_t i = 0; i < list.count; ++i) sigaction(list.signals[i], &action, nullptr);
}

}  // namespace hf

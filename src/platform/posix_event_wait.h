// The main loop's wait on POSIX: ppoll() to the nanosecond, with a small timer slack, on the
// terminal's input, the serial link's wake-up and its ports, and a self-pipe raised by the
// termination signals (every signal whose default action ends the process, SIGPIPE included, apart
// from the crashes) and by job control (SIGTSTP, SIGCONT). Also the last-resort handlers that give
// the terminal back when the program crashes or is ended before its main loop runs.
#pragma once

#include <signal.h>

#include <functional>

#include "io/platform.h"
#include "platform/poll_source.h"

namespace hf {

class PosixEventWait final : public EventWait {
 public:
  // Installs the termination-signal handlers; the destructor puts the old ones back.
  PosixEventWait(int input_fd, int link_fd);
  ~PosixEventWait() override;
  PosixEventWait(const PosixEventWait&) = delete;
  PosixEventWait& operator=(const PosixEventWait&) = delete;

  unsigned wait(int timeout_ms) override;
  unsigned wait_ns(int64_t timeout_ns) override;
  // Also carries out a stop or continue that arrived (see set_job_control), so that a busy loop
  // that never waits still stops.
  int pending_signal() override;
  // One more descriptor to wait on (the network server's); its readiness wakes with WAKE_NET and
  // is left for its owner to take. -1: none.
  void watch_net_fd(int fd) { net_fd_ = fd; }
  // Descriptors of a source served when the wait ends (the serial link's ports), with its
  // timeout; source must outlive every wait (nullptr: none). Their readiness wakes with WAKE_LINK.
  void watch_source(PollSource* source) { source_ = source; }

  // What a stop does before the process stops (give_back: the terminal as the shell wants it)
  // and what a continue does (take_again: the terminal for the panel, drawn anew). Run on the
  // main thread, from wait() and pending_signal().
  void set_job_control(std::function<void()> give_back, std::function<void()> take_again);

 private:
  void handle_job_control();

  int input_fd_;
  int link_fd_;
  int net_fd_ = -1;
  PollSource* source_ = nullptr;
  std::function<void()> give_back_;
  std::function<void()> take_again_;
  bool given_back_ = false;
};

// Blocks the signals the main thread waits for, so that threads started while the guard lives
// (simulated radio, name lookups) never take them; the main thread's mask is put back after.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked();
  ~AsyncSignalsBlocked();
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS: calls restore
// (async-signal-safe), then dies of the same signal.
void install_crash_restore(void (*restore)());

// For the time before the main loop waits (the notice on the plain console may hold the terminal
// in raw mode): a termination signal puts back the modes terminal_fd has now, then the program
// dies of it. PosixEventWait takes these signals over while it lives. Nothing when fd is no tty.
void restore_terminal_on_termination(int terminal_fd);

}  // namespace hf

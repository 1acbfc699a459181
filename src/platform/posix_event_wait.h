// The main loop's wait on POSIX: a small reactor, one ppoll() to the nanosecond, with a small timer
// slack, over the sources registered with it (the terminal's input, the serial link's ports, the
// network server) and a self-pipe raised by the termination signals (every signal whose default
// action ends the process, SIGPIPE included, apart from the crashes) and by job control (SIGTSTP,
// SIGCONT). Also the last-resort handlers that give the terminal back when the program crashes or
// is ended before its main loop runs.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "io/platform.h"
#include "platform/poll_source.h"

namespace hf {

class PosixEventWait final : public EventWait {
 public:
  // Installs the termination-signal handlers; the destructor puts the old ones back. The signal
  // pipe is the first source; every other is registered.
  PosixEventWait();
  ~PosixEventWait() override;
  PosixEventWait(const PosixEventWait&) = delete;
  PosixEventWait& operator=(const PosixEventWait&) = delete;

  // The descriptors of source join every wait from now on, in the order of registration, and it
  // is served after each (see platform/poll_source.h). It must outlive its registration.
  void add_source(PollSource& source);
  void remove_source(PollSource& source);
  // The terminal's input as a source: it wakes the wait, and a terminal that went away (which
  // would make every wait return at once) ends the program as a hang-up does. after_wait, when
  // given, is told after every wait whether the input was ready.
  void watch_terminal(int input_fd, std::function<void(bool ready)> after_wait = {});

  void wait_ns(int64_t timeout_ns) override;
  // Also carries out a stop or continue that arrived (see set_job_control), so that a busy loop
  // that never waits still stops.
  int pending_signal() override;

  // What a stop does before the process stops (give_back: the terminal as the shell wants it)
  // and what a continue does (take_again: the terminal for the panel, drawn anew). Run on the
  // main thread, from wait_ns() and pending_signal().
  void set_job_control(std::function<void()> give_back, std::function<void()> take_again);

 private:
  void handle_job_control();

  std::vector<PollSource*> sources_;
  std::vector<pollfd> fds_;
  std::vector<int> counts_;
  std::unique_ptr<DescriptorSource> signal_source_;
  std::unique_ptr<PollSource> terminal_source_;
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

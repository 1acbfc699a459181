// The main loop's wait on POSIX: ppoll() to the nanosecond, with a small timer slack, on the
// terminal's input, the serial link's wake-up and a
// self-pipe raised by the termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT). Also the
// last-resort handlers that give the terminal back when the program crashes or is ended before
// its main loop runs.
#pragma once

#include <signal.h>

#include "platform/platform.h"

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
  int pending_signal() override;
  // One more descriptor to wait on (the network server's); its readiness wakes with WAKE_NET and
  // is left for its owner to take. -1: none.
  void watch_net_fd(int fd) { net_fd_ = fd; }

 private:
  int input_fd_;
  int link_fd_;
  int net_fd_ = -1;
};

// Blocks the signals the main thread waits for, so that threads started while the guard lives
// (receive thread, simulated radio) never take them; the main thread's mask is put back after.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked();
  ~AsyncSignalsBlocked();
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: calls restore (async-signal-safe), then dies of
// the same signal.
void install_crash_restore(void (*restore)());

// For the time before the main loop waits (the notice on the plain console may hold the terminal
// in raw mode): a termination signal puts back the modes terminal_fd has now, then the program
// dies of it. PosixEventWait takes these signals over while it lives. Nothing when fd is no tty.
void restore_terminal_on_termination(int terminal_fd);

}  // namespace hf

// The main loop's wait on POSIX: poll() on the terminal's input, the serial link's wake-up and a
// self-pipe raised by the termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT). Also the
// last-resort handlers that give the terminal back when the program crashes.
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
  int pending_signal() override;

 private:
  int input_fd_;
  int link_fd_;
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

}  // namespace hf

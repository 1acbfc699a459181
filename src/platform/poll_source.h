// Descriptors that a part of the platform has the main loop's wait watch, and serves on the main
// thread when the wait ends: the serial link reads its devices so, with no thread of its own.
#pragma once

#include <poll.h>

#include <cstdint>

namespace hf {

class PollSource {
 public:
  virtual ~PollSource() = default;
  // Fills at most max entries for the next wait; returns how many.
  virtual int poll_fds(pollfd* fds, int max) = 0;
  // After the wait, with the entries poll_fds gave and their revents (all 0 when none was ready).
  virtual void poll_done(const pollfd* fds, int count) = 0;
  // Nanoseconds until poll_done is due even with nothing ready (-1: never).
  virtual int64_t poll_timeout_ns() = 0;
};

}  // namespace hf

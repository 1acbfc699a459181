// A source of the main loop's wait (platform/posix_event_wait.h): it gives the wait its
// descriptors before each wait and is served on the main thread when the wait ends. The serial
// link's ports, the terminal's input, the network server and the signal pipe are sources.
//
// Adding one: implement PollSource (or use a DescriptorSource for a single descriptor) and
// register it with PosixEventWait::add_source before the main loop runs; it must outlive its
// registration (remove_source ends it). A source that has work without any descriptor being ready
// (a message queued, a retry due) says so with its poll_timeout_ns (0: at once).
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace hf {

class PollSource {
 public:
  // The most descriptors one source may give a wait.
  static constexpr int MAX_FDS = 4;

  virtual ~PollSource() = default;
  // Fills at most max entries for the next wait; returns how many.
  virtual int poll_fds(pollfd* fds, int max) = 0;
  // After the wait, with the entries poll_fds gave and their revents (all 0 when none was ready).
  virtual void poll_done(const pollfd* fds, int count) = 0;
  // Nanoseconds until poll_done is due even with nothing ready (-1: never; 0: at once).
  virtual int64_t poll_timeout_ns() { return -1; }
};

// One descriptor watched for input. on_ready, when given, runs with the revents after a wait in
// which they were not 0: it takes what is ready (drains a wake-up), or leaves it to the owner,
// who takes it in the main loop's pass (the terminal's keys, the network server's clients).
class DescriptorSource final : public PollSource {
 public:
  explicit DescriptorSource(int fd, std::function<void(short revents)> on_ready = {})
      : fd_(fd), on_ready_(std::move(on_ready)) {}
  int poll_fds(pollfd* fds, int max) override {
    if (fd_ < 0 || max < 1) return 0;
    fds[0] = {fd_, POLLIN, 0};
    return 1;
  }
  void poll_done(const pollfd* fds, int count) override {
    if (count == 1 && fds[0].revents != 0 && on_ready_) on_ready_(fds[0].revents);
  }

 private:
  int fd_;
  std::function<void(short)> on_ready_;
};

}  // namespace hf

// A wake-up that one thread raises and another waits on with poll(): an eventfd. Raising it is
// async-signal-safe and never blocks; it stays raised until drained.
#pragma once

namespace hf {

class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  void wake();
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace hf

// eventfd-backed Waker.
#include "platform/waker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace hf {

Waker::Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Waker::~Waker() {
  if (fd_ >= 0) close(fd_);
}

void Waker::wake() {
  const uint64_t one = 1;
  // A full counter (never in practice) or EAGAIN both mean it is already raised.
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void Waker::drain() {
  uint64_t value;
  [[maybe_unused]] ssize_t n = read(fd_, &value, sizeof value);
}

}  // namespace hf

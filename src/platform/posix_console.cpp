// PosixConsole: the raw-mode key read keeps the original terminal modes in a guard, so every way
// out of the read puts them back.
#include "platform/posix_console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/key_decoder.h"

namespace hf {
namespace {

// Raw mode for the lifetime of the guard: no line editing, no echo, no signal keys, bytes as they
// come; output processing is left as it is.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd), active_(tcgetattr(fd, &saved_) == 0) {
    if (!active_) return;
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_;
};

// One read(); 0 at end of input or on an error other than an interruption.
ssize_t read_some(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n > 0 ? n : 0;
  }
}

bool readable_within(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

// The first byte (waiting for it), then whatever follows within `follow_ms`; empty at the end.
std::string read_key_bytes(int fd, int follow_ms) {
  char buf[64];
  std::string bytes;
  ssize_t n = read_some(fd, buf, sizeof buf);
  while (n > 0) {
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() >= 256 || !readable_within(fd, follow_ms)) break;
    n = read_some(fd, buf, sizeof buf);
  }
  return bytes;
}

}  // namespace

void PosixConsole::write_text(const char* text) {
  std::fputs(text, out_);
  std::fflush(out_);
}

uint8_t PosixConsole::read_key_byte() {
  if (isatty(in_fd_)) return read_terminal_key();
  char byte = 0;
  return read_some(in_fd_, &byte, 1) == 1 ? static_cast<uint8_t>(byte) : PC_ENTER;
}

uint8_t PosixConsole::read_terminal_key() {
  const RawMode raw(in_fd_);
  for (;;) {
    const std::string bytes = read_key_bytes(in_fd_, KEY_FOLLOW_MS);
    if (bytes.empty()) return PC_ENTER;
    const std::vector<uint8_t> keys = decode_terminal_bytes(bytes);
    if (keys.empty()) continue;
    leftover_.insert(leftover_.end(), keys.begin() + 1, keys.end());
    return keys.front();
  }
}

std::vector<uint8_t> PosixConsole::take_leftover_key_bytes() {
  std::vector<uint8_t> bytes;
  bytes.swap(leftover_);
  return bytes;
}

}  // namespace hf

// PosixConsole: the raw-mode key read keeps the original terminal modes in a guard, so every way
// out of the read puts them back.
#include "platform/posix_console.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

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

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Nothing before the panel takes pasted text: it is dropped, never taken as keys.
void drop_pastes(KeyDecoder& decoder, std::vector<uint8_t>& keys) {
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == PC_EXTENDED && i + 1 < keys.size()) {
      if (keys[i + 1] == SCAN_PASTE) {
        decoder.take_paste();
      } else {
        kept.push_back(keys[i]);
        kept.push_back(keys[i + 1]);
      }
      ++i;
      continue;
    }
    kept.push_back(keys[i]);
  }
  keys.swap(kept);
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

}  // namespace

void use_environment_locale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

void PosixConsole::write_text(const char* text) {
  std::fputs(text, out_);
  std::fflush(out_);
}

uint8_t PosixConsole::read_key_byte() {
  if (isatty(in_fd_)) return read_terminal_key();
  char byte = 0;
  return read_some(in_fd_, &byte, 1) == 1 ? static_cast<uint8_t>(byte) : PC_ENTER;
}

// Reads until a key is complete and no sequence is pending; what else came is kept.
uint8_t PosixConsole::read_terminal_key() {
  const RawMode raw(in_fd_);
  KeyDecoder decoder(locale_is_utf8());
  std::vector<uint8_t> keys;
  while (keys.empty() || decoder.holding()) {
    if (decoder.holding()) {
      const int64_t wait = decoder.deadline() - monotonic_ms();
      if (wait <= 0 || !readable_within(in_fd_, static_cast<int>(wait))) {
        decoder.expire(std::max(decoder.deadline(), monotonic_ms()), keys);
        drop_pastes(decoder, keys);
        continue;
      }
    }
    char buf[256];
    const ssize_t n = read_some(in_fd_, buf, sizeof buf);
    if (n <= 0) break;
    decoder.feed_read(std::string_view(buf, static_cast<size_t>(n)), monotonic_ms(), keys);
    drop_pastes(decoder, keys);
  }
  if (keys.empty()) return PC_ENTER;
  // The key that answered is taken whole: an extended key's scan code left behind would be read
  // by the panel as a letter of its own (the Down arrow's 80 as P, split on). Keys typed after it
  // are kept for the panel.
  const size_t answer = keys.front() == PC_EXTENDED && keys.size() > 1 ? 2 : 1;
  leftover_.insert(leftover_.end(), keys.begin() + static_cast<std::ptrdiff_t>(answer), keys.end());
  return keys.front();
}

std::vector<uint8_t> PosixConsole::take_leftover_key_bytes() {
  std::vector<uint8_t> bytes;
  bytes.swap(leftover_);
  return bytes;
}

}  // namespace hf

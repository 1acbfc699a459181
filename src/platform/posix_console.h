// The ordinary console before the panel starts: text to standard output, and one key read in raw
// mode and decoded into PC key bytes.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace hf {

class PosixConsole final : public Console {
 public:
  explicit PosixConsole(int in_fd = 0, std::FILE* out = stdout) : in_fd_(in_fd), out_(out) {}

  void write_text(const char* text) override;
  // On a terminal: raw mode for the read (the modes are put back before it returns), the key's
  // bytes (the first, and what follows within KEY_FOLLOW_MS), decoded; a key without a PC code is
  // skipped. Not a terminal: one byte as it is. End of input (or an error) reads as Enter.
  uint8_t read_key_byte() override;
  std::vector<uint8_t> take_leftover_key_bytes() override;

  // How long the bytes of one key (an escape sequence) may take to follow its first byte.
  static constexpr int KEY_FOLLOW_MS = 30;

 private:
  uint8_t read_terminal_key();

  int in_fd_;
  std::FILE* out_;
  std::vector<uint8_t> leftover_;
};

}  // namespace hf

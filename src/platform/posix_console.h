// The ordinary console before the panel starts: text to standard output, and one key read in raw
// mode and decoded into PC key bytes.
#pragma once

#include <cstdio>
#include <vector>

#include "io/platform.h"

namespace hf {

// The locale of the environment for the character set and everything else, but the classic
// numeric formatting whatever LANG, LC_ALL or LC_NUMERIC say: numbers on the panel and on the wire
// always have a decimal point. Call before any other thread starts.
void use_environment_locale();

class PosixConsole final : public Console {
 public:
  explicit PosixConsole(int in_fd = 0, std::FILE* out = stdout) : in_fd_(in_fd), out_(out) {}

  void write_text(const char* text) override;
  // On a terminal: raw mode for the read (the modes are put back before it returns), the key's
  // bytes decoded as the panel decodes them (an escape sequence's bytes may be as far apart as
  // KEY_SEQUENCE_WAIT_MS); a key without a PC code is skipped. Not a terminal: one byte as it is.
  // End of input (or an error) reads as Enter.
  uint8_t read_key_byte() override;
  std::vector<uint8_t> take_leftover_key_bytes() override;

 private:
  uint8_t read_terminal_key();

  int in_fd_;
  std::FILE* out_;
  std::vector<uint8_t> leftover_;
};

}  // namespace hf

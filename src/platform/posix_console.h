// The ordinary console before the panel starts: text to standard output.
#pragma once

#include <cstdio>

#include "io/platform.h"

namespace hf {

// The locale of the environment for the character set and everything else, but the classic
// numeric formatting whatever LANG, LC_ALL or LC_NUMERIC say: numbers on the panel and on the wire
// always have a decimal point. Call before any other thread starts.
void use_environment_locale();

class PosixConsole final : public Console {
 public:
  explicit PosixConsole(std::FILE* out = stdout) : out_(out) {}

  void write_text(const char* text) override;

 private:
  std::FILE* out_;
};

}  // namespace hf

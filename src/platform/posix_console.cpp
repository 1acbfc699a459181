// PosixConsole: the locale, and text written at once.
#include "platform/posix_console.h"

#include <clocale>

namespace hf {

void use_environment_locale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

void PosixConsole::write_text(const char* text) {
  std::fputs(text, out_);
  std::fflush(out_);
}

}  // namespace hf

// The command encoder: the text each code turns into, by the form the radio model's table gives
// it. One call composes at most one text and returns it; nothing survives between calls.
#include "link/command_encoder.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace hf {

namespace {

using E = Encoding;

constexpr std::size_t TEXT_SIZE = sizeof(CommandText::text);
using Text = char[TEXT_SIZE];

// Beyond this many hertz "%11.0f" would not fit the buffer. Such a number, an infinity or a NaN is
// no frequency at all; it goes out as the nearest value the 11-digit field carries.
constexpr double HZ_TEXT_LIMIT = 1e250;
constexpr double HZ_FIELD_MAX = 99999999999.0;
constexpr double HZ_FIELD_MIN = -9999999999.0;

double writable_hertz(double hz) {
  if (std::isnan(hz)) return 0.0;
  if (hz >= HZ_TEXT_LIMIT) return HZ_FIELD_MAX;
  if (hz <= -HZ_TEXT_LIMIT) return HZ_FIELD_MIN;
  return hz;
}

// The hertz as "%11.0f" writes them, blanks made zeros. The frequencies a radio has (a whole,
// not negative number of hertz within 11 digits) are written digit by digit: rounded as printf
// rounds them (to the nearest, a tie to the even one, in the default rounding mode), these are the
// same characters for a fraction of the cost; the rest (a sign, more digits) goes through printf.
void compose_frequency(Text text, const char* mnemonic, int16_t value, double mhz) {
  if (value == 0) {
    std::snprintf(text, TEXT_SIZE, "%s;", mnemonic);
    return;
  }
  const double hz = writable_hertz(mhz * 1000000.0);
  if (const double whole = std::nearbyint(hz); whole < 1e11 && !std::signbit(whole)) {
    const std::size_t length = std::strlen(mnemonic);
    std::memcpy(text, mnemonic, length);
    auto digits = static_cast<uint64_t>(whole);
    for (std::size_t i = length + 11; i-- > length; digits /= 10)
      text[i] = static_cast<char>('0' + digits % 10);
    text[length + 11] = ';';
    text[length + 12] = '\0';
    return;
  }
  std::snprintf(text, TEXT_SIZE, "%s%11.0f;", mnemonic, hz);
  for (char* p = text + 2; *p != '\0'; ++p) {
    if (*p == ' ') *p = '0';
  }
}

// "%3d" with its blank after the mnemonic made a zero below 10; a channel from 0 to 999 (every
// channel a radio has) is written digit by digit, the same characters.
void compose_channel(Text text, const char* mnemonic, int16_t value) {
  if (value < 0 || value > 999 || std::strlen(mnemonic) != 2) {
    std::snprintf(text, TEXT_SIZE, "%s%3d;", mnemonic, value);
    if (value < 10) text[3] = '0';
    return;
  }
  text[0] = mnemonic[0];
  text[1] = mnemonic[1];
  text[2] = value < 100 ? ' ' : static_cast<char>('0' + value / 100);
  text[3] = static_cast<char>('0' + value / 10 % 10);
  text[4] = static_cast<char>('0' + value % 10);
  text[5] = ';';
  text[6] = '\0';
}

// Truncation toward zero, held inside the int range (converting a real outside it is undefined).
int truncated_channel(double number) {
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (number <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(number);
}

void compose_memory_recall(Text text, const char* mnemonic, int16_t value, double number) {
  const int n = truncated_channel(number);
  const char* format = n > 9 ? "%s%1d %2d;" : "%s%1d 0%1d;";
  std::snprintf(text, TEXT_SIZE, format, mnemonic, value, n);
}

// The one-digit forms: READ_VALUE reads.
void compose_digit(Text text, const char* mnemonic, int16_t value, const char* format) {
  if (value == READ_VALUE)
    std::snprintf(text, TEXT_SIZE, "%s;", mnemonic);
  else
    std::snprintf(text, TEXT_SIZE, format, mnemonic, value);
}

char hex_digit(int16_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  return value >= 0 && value < 16 ? digits[value] : '0';
}

// Composes the text of a code that takes arguments; false for a code that is never sent.
bool compose(Text text, Encoding encoding, const char* mnemonic, int16_t value, double number) {
  switch (encoding) {
    case E::digit:
      compose_digit(text, mnemonic, value, "%s%1d;");
      return true;
    case E::hex_digit:
      if (value == READ_VALUE)
        std::snprintf(text, TEXT_SIZE, "%s;", mnemonic);
      else
        std::snprintf(text, TEXT_SIZE, "%s%c;", mnemonic, hex_digit(value));
      return true;
    case E::two_digit_flag:
      compose_digit(text, mnemonic, value, "%s%1d0;");
      return true;
    case E::channel3:
      std::snprintf(text, TEXT_SIZE, "%s%03d;", mnemonic, value);
      return true;
    case E::memory_recall3:
      std::snprintf(text, TEXT_SIZE, "%s%1d%03d;", mnemonic, value, truncated_channel(number));
      return true;
    case E::ask:
      std::snprintf(text, TEXT_SIZE, "%s;", mnemonic);
      return true;
    case E::decimal:
      std::snprintf(text, TEXT_SIZE, "%s%d;", mnemonic, value);
      return true;
    case E::frequency:
      compose_frequency(text, mnemonic, value, number);
      return true;
    case E::channel:
      compose_channel(text, mnemonic, value);
      return true;
    case E::memory_recall:
      compose_memory_recall(text, mnemonic, value, number);
      return true;
    case E::none:
    case E::bare:
      break;
  }
  return false;
}

}  // namespace

const char* compose_arguments(const CommandForm& form, int16_t value, double number,
                              CommandText& buffer) {
  if (!compose(buffer.text, form.encoding, form.text, value, number)) return nullptr;
  return buffer.text;
}

CommandText command_text(const RadioModel& model, CommandCode code, int16_t value, double number) {
  CommandText command;
  const char* text = compose_command(model, code, value, number, command);
  if (text == nullptr)
    command.text[0] = '\0';
  else if (text != command.text)
    std::strcpy(command.text, text);
  return command;
}

CommandText command_text(CommandCode code, int16_t value, double number) {
  return command_text(classic_model(), code, value, number);
}

}  // namespace hf

// The command encoder: the command table, keyed by code, and the text each code turns into. One
// call composes at most one text and returns it; nothing survives between calls.
#include "link/command_encoder.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace hf {

namespace {

enum class Encoding : uint8_t {
  none,           // a table entry that is never sent
  bare,           // the stored text as it is
  digit,          // "%s%1d;"
  decimal,        // "%s%d;"
  frequency,      // 11 digits of hertz, or "%s;" to ask
  channel,        // "%s%3d;" with the middle of the field forced to 0 below 10
  memory_recall,  // "%s%1d %2d;" or "%s%1d 0%1d;"
};

struct CommandForm {
  CommandCode code;
  const char* text;  // the mnemonic, or the whole command of a bare one
  Encoding encoding;
};

using E = Encoding;
constexpr CommandForm command_forms[] = {
    {CMD_AI, "AI", E::digit},     {CMD_DN, "DN;", E::bare},     {CMD_UP, "UP;", E::bare},
    {CMD_FA, "FA", E::frequency}, {CMD_FB, "FB", E::frequency}, {CMD_FN, "FN", E::decimal},
    {CMD_ID, "ID;", E::none},     {CMD_IF, "IF;", E::bare},     {CMD_LK, "LK", E::decimal},
    {CMD_MC, "MC", E::channel},   {CMD_MD, "MD", E::decimal},   {CMD_MR, "MR", E::memory_recall},
    {CMD_MW, "MW", E::none},      {CMD_RC, "RC;", E::bare},     {CMD_RD, "RD;", E::bare},
    {CMD_RU, "RU;", E::bare},     {CMD_RT, "RT", E::decimal},   {CMD_RX, "RX;", E::bare},
    {CMD_TX, "TX;", E::bare},     {CMD_SC, "SC", E::decimal},   {CMD_SP, "SP", E::decimal},
    {CMD_VR, "VR;", E::bare},     {CMD_XT, "XT", E::decimal},
};

// Looked up by code: the table holds every code once, in order.
constexpr bool keyed_by_code() {
  if (std::size(command_forms) != static_cast<std::size_t>(COMMAND_COUNT)) return false;
  for (std::size_t i = 0; i < std::size(command_forms); ++i)
    if (command_forms[i].code != static_cast<CommandCode>(i)) return false;
  return true;
}
static_assert(keyed_by_code(), "command_forms must list every CommandCode in order");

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

void compose_frequency(Text text, const char* mnemonic, int16_t value, double mhz) {
  if (value == 0) {
    std::snprintf(text, TEXT_SIZE, "%s;", mnemonic);
    return;
  }
  std::snprintf(text, TEXT_SIZE, "%s%11.0f;", mnemonic, writable_hertz(mhz * 1000000.0));
  for (char* p = text + 2; *p != '\0'; ++p) {
    if (*p == ' ') *p = '0';
  }
}

void compose_channel(Text text, const char* mnemonic, int16_t value) {
  std::snprintf(text, TEXT_SIZE, "%s%3d;", mnemonic, value);
  if (value < 10) text[3] = '0';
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

// Composes the text of a code that takes arguments; false for a code that is never sent.
bool compose(Text text, Encoding encoding, const char* mnemonic, int16_t value, double number) {
  switch (encoding) {
    case E::digit:
      std::snprintf(text, TEXT_SIZE, "%s%1d;", mnemonic, value);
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

CommandText command_text(CommandCode code, int16_t value, double number) {
  CommandText command;
  command.text[0] = '\0';
  const auto index = static_cast<uint16_t>(code);
  if (index >= COMMAND_COUNT) return command;
  const CommandForm& form = command_forms[index];
  if (form.encoding == E::bare) {
    std::strcpy(command.text, form.text);
    return command;
  }
  if (!compose(command.text, form.encoding, form.text, value, number)) command.text[0] = '\0';
  return command;
}

}  // namespace hf

// The command-line rules of the line settings: one table row per option, its allowed values
// spelled out for the usage error.
#include "base/line_settings.h"

#include <charconv>

namespace hf {

// Checks line options and computes character timing. apply_line_option finds the option's row here
// and lets parse_value set the field; a refused value is answered with the row's text. The rows
// only feed messages, so they must be kept in step with parse_value and LINE_SPEEDS.
// check_line_settings judges the combination, which no single option can.
const LineOption LINE_OPTIONS[5] = {
    {"--baud", "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
    {"--stop-bits", "1, 2"},
    {"--flow", "none, rtscts"},
    {"--dtr", "on, off"},
    {"--rts", "on, off"},
};

namespace {

bool parse_baud(std::string_view value, LineSettings& line) {
  uint32_t baud = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), baud);
  // from_chars stops at the first character that is no digit, so comparing end with the end of the
  // text refuses "9600x".
  if (error != std::errc{} || end != value.data() + value.size()) return false;
  for (const uint32_t speed : LINE_SPEEDS) {
    if (speed != baud) continue;
    line.baud = baud;
    return true;
  }
  return false;
}

bool parse_on_off(std::string_view value, bool& flag) {
  if (value != "on" && value != "off") return false;
  flag = value == "on";
  return true;
}

bool parse_value(std::string_view name, std::string_view value, LineSettings& line) {
  if (name == "--baud") return parse_baud(value, line);
  if (name == "--stop-bits") {
    if (value != "1" && value != "2") return false;
    line.stop_bits = static_cast<uint8_t>(value[0] - '0');
    return true;
  }
  if (name == "--flow") {
    if (value != "none" && value != "rtscts") return false;
    line.rtscts = value == "rtscts";
    return true;
  }
  if (name == "--dtr") return parse_on_off(value, line.dtr);
  if (name == "--rts") return parse_on_off(value, line.rts);
  return false;
}

}  // namespace

bool is_line_option(std::string_view name) {
  for (const LineOption& option : LINE_OPTIONS)
    if (option.name == name) return true;
  return false;
}

std::string apply_line_option(std::string_view name, std::string_view value, LineSettings& line) {
  for (const LineOption& option : LINE_OPTIONS) {
    if (option.name != name) continue;
    // parse_value leaves line unchanged when it refuses a value, so earlier settings survive an
    // error.
    if (parse_value(name, value, line)) return {};
    return std::string(name) + " " + std::string(value) + ": allowed values are " +
           std::string(option.allowed);
  }
  return "unknown option " + std::string(name);
}

std::string check_line_settings(const LineSettings& line) {
  if (line.rtscts && !line.rts)
    return "--rts off cannot go with --flow rtscts: the handshake drives RTS";
  return {};
}

int bits_per_character(const LineSettings& line) {
  return 1 + 8 + line.stop_bits;
}

int64_t character_time_ns(const LineSettings& line) {
  // A speed of 0 is timed as 4800, which avoids a division by zero.
  const uint32_t baud = line.baud == 0 ? 4800 : line.baud;
  // At 4800 baud with one stop bit, 10 bits take 2083333.3 ns, returned as 2083334, so the result
  // is never shorter than the real character.
  return (int64_t{bits_per_character(line)} * 1'000'000'000 + baud - 1) / baud;  // rounded up
}

std::string describe_line(const LineSettings& line) {
  std::string text = std::to_string(line.baud) + " baud 8N" + std::to_string(line.stop_bits);
  if (line.rtscts) text += " RTS/CTS";
  return text;
}

}  // namespace hf

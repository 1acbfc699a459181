// The settings of the serial line both ports run at: speed, stop bits, flow control and the two
// modem-control lines the program drives. Plain data with the command-line rules for each value;
// the platform (serial_port.h) applies them to a device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf {

struct LineSettings {
  uint32_t baud = 4800;
  uint8_t stop_bits = 1;
  bool rtscts = false;  // RTS/CTS handshake
  bool dtr = true;      // DTR raised while the port is open
  bool rts = true;      // RTS raised while the port is open (the handshake drives it with rtscts)
};

// The speeds a port may be set to, slowest first.
constexpr uint32_t LINE_SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The line options and the values each allows, as --help and the usage error name them.
struct LineOption {
  std::string_view name;     // "--baud"
  std::string_view allowed;  // "1200, 2400, ..."
};
extern const LineOption LINE_OPTIONS[5];

// True when name is one of LINE_OPTIONS.
bool is_line_option(std::string_view name);

// Sets the field that option name stands for from value. Returns "" on success, else the usage
// error, which lists the allowed values ("--baud 4000: allowed values are 1200, 2400, ...").
std::string apply_line_option(std::string_view name, std::string_view value, LineSettings& line);

// A combination no device can honour (RTS held low while the handshake drives it): the error, or
// "".
std::string check_line_settings(const LineSettings& line);

// Bits a character takes on the line: a start bit, 8 data bits and the stop bits.
int bits_per_character(const LineSettings& line);
// One character time at the line's speed, in nanoseconds.
int64_t character_time_ns(const LineSettings& line);

// "4800 baud 8N1" or "9600 baud 8N2 RTS/CTS", for messages.
std::string describe_line(const LineSettings& line);

}  // namespace hf

// The command line: which devices stand for COM1 and COM2, which port commands go to, and the
// program's few switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/line_settings.h"

namespace hf {

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::optional<std::string> port;  // the first non-option argument
  std::string trace_file;           // --trace: empty when off
  bool simulate = false;
  std::string sim_radio;  // --sim-radio: the simulated radio's ways, NAME=VALUE,... (sim_options.h)
  bool help = false;
  bool version = false;
  LineSettings line;  // --baud, --stop-bits, --flow, --dtr, --rts: both ports
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

// env_com1/env_com2 are HFPANEL_COM1/HFPANEL_COM2 (nullptr when unset): the defaults of
// --com1/--com2.
ParsedOptions parse_options(int argc, const char* const* argv, const char* env_com1,
                            const char* env_com2);

// The port commands are sent to: COM2 when the port argument begins with the digit 2, else COM1.
uint8_t select_port(const Options& options);

const char* usage_text();
// --help: the options, the keys, the environment and the exit codes.
const char* help_text();

}  // namespace hf

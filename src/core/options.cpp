// Command-line parsing. Options may come in any order, as "--com1 DEV" or "--com1=DEV"; "--" ends
// them. The first other argument is the port argument.
#include "core/options.h"

#include <cstring>
#include <string_view>

#include "core/radio_state.h"

namespace hf {
namespace {

constexpr const char* USAGE =
    "usage: hfpanel [--com1 DEVICE] [--com2 DEVICE] [--baud N] [--stop-bits 1|2]\n"
    "               [--flow none|rtscts] [--dtr on|off] [--rts on|off] [--simulate]\n"
    "               [--sim-radio LIST] [--trace FILE] [--help] [--version] [PORT]\n";

bool take_value(std::string_view arg, std::string_view name, int argc, const char* const* argv,
                int& i, std::string& out, std::string& error) {
  if (arg == name) {
    if (i + 1 >= argc) {
      const char* what = name == "--trace"       ? " needs a file"
                         : name == "--sim-radio" ? " needs a list of NAME=VALUE"
                                                 : " needs a device";
      error = "option " + std::string(name) + what;
      return true;
    }
    out = argv[++i];
    return true;
  }
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    out = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// A line option as "--baud N" or "--baud=N"; false when arg is none.
bool take_line_option(std::string_view arg, int argc, const char* const* argv, int& i,
                      LineSettings& line, std::string& error) {
  const size_t eq = arg.find('=');
  const std::string_view name = arg.substr(0, eq);
  if (!is_line_option(name)) return false;
  if (eq == std::string_view::npos && i + 1 >= argc) {
    error = "option " + std::string(name) + " needs a value";
    for (const LineOption& option : LINE_OPTIONS)
      if (option.name == name) error += " (" + std::string(option.allowed) + ")";
    return true;
  }
  const std::string_view value = eq == std::string_view::npos ? argv[++i] : arg.substr(eq + 1);
  error = apply_line_option(name, value, line);
  return true;
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv, const char* env_com1,
                            const char* env_com2) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  if (env_com1 != nullptr && *env_com1 != '\0') o.com1 = env_com1;
  if (env_com2 != nullptr && *env_com2 != '\0') o.com2 = env_com2;
  bool options_ended = false;
  for (int i = 1; i < argc && parsed.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (!o.port) o.port = std::string(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (take_value(arg, "--com1", argc, argv, i, o.com1, parsed.error) ||
               take_value(arg, "--com2", argc, argv, i, o.com2, parsed.error) ||
               take_value(arg, "--trace", argc, argv, i, o.trace_file, parsed.error) ||
               take_value(arg, "--sim-radio", argc, argv, i, o.sim_radio, parsed.error) ||
               take_line_option(arg, argc, argv, i, o.line, parsed.error)) {
    } else if (arg == "--simulate") {
      o.simulate = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version" || arg == "-V") {
      o.version = true;
    } else {
      parsed.error = "unknown option " + std::string(arg);
    }
  }
  if (parsed.error.empty()) parsed.error = check_line_settings(o.line);
  return parsed;
}

uint8_t select_port(const Options& options) {
  if (options.port && !options.port->empty() && (*options.port)[0] == '2') return PORT_COM2;
  return PORT_COM1;
}

const char* usage_text() {
  return USAGE;
}

const char* help_text() {
  return "usage: hfpanel [OPTION]... [PORT]\n"
         "Full-screen control panel for a short-wave transceiver on a serial line\n"
         "(by default 4800 baud, 8N1, no flow control, DTR and RTS raised). Commands go\n"
         "to COM1, or to COM2 when PORT begins with the digit 2; replies are read from both\n"
         "ports.\n"
         "\n"
         "Options:\n"
         "  --com1 DEVICE   device that stands for COM1 (default $HFPANEL_COM1 or /dev/ttyS0)\n"
         "  --com2 DEVICE   device that stands for COM2 (default $HFPANEL_COM2 or /dev/ttyS1)\n"
         "                  (a serial device, or tcp:HOST:PORT for a raw TCP serial server)\n"
         "  --simulate      run against the built-in simulated radio instead of a device\n"
         "  --sim-radio LIST  the simulated radio's ways, comma-separated: layout=blanks|step,\n"
         "                  report=every-change|front-panel|individual, baud=N, stop-bits=N\n"
         "                  (default: the panel's line), silent (see hfpanel-sim --help)\n"
         "  --trace FILE    append every command sent and reply received to FILE\n"
         "\n"
         "Line settings (both ports):\n"
         "  --baud N        1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200\n"
         "                  (default 4800)\n"
         "  --stop-bits N   1 or 2 (default 1); always 8 data bits, no parity\n"
         "  --flow F        none or rtscts (default none)\n"
         "  --dtr on|off    DTR raised or held low (default on)\n"
         "  --rts on|off    RTS raised or held low (default on; not with --flow rtscts)\n"
         "                  Hold DTR or RTS low where it keys the transmitter.\n"
         "\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Keys:\n"
         "  F1/F2 frequency down/up     F3/F4 RIT down/up       F5 RIT on/off\n"
         "  F6 XIT on/off               F7/F8 set VFO A/B       F9 memory channel\n"
         "  F10 exit                    Alt+F7 (or Esc, F7) copy a memory channel to a VFO\n"
         "  A/B/M select VFO A, VFO B, memory    O next mode    P split on/off\n"
         "  S scan on/off   L lock on/off   T transmit/receive   R clear RIT   V VR command\n"
         "  Up/Down arrow   one band (1 MHz) up/down on the selected VFO\n"
         "\n"
         "Environment:\n"
         "  TIMEZONE        the first environment entry containing TIMEZONE must name\n"
         "                  edt, cdt, mdt or pdt (UTC = local + 4, 5, 6 or 7 hours);\n"
         "                  without one, 7 hours is used after a notice\n"
         "  HFPANEL_COM1, HFPANEL_COM2   default devices for the two ports\n"
         "\n"
         "Exit status: 0 after F10; 1 when the TIMEZONE entry is not valid; 2 for a bad\n"
         "command line; 3 when the terminal or the simulated radio cannot be set up;\n"
         "128+N when ended by signal N (SIGINT, SIGTERM, SIGHUP, SIGQUIT).\n";
}

}  // namespace hf

// Command-line parsing. Options may come in any order, as "--com1 DEV" or "--com1=DEV"; "--" ends
// them. The first other argument is the port argument.
#include "core/options.h"

#include <cstring>
#include <string_view>

#include "core/radio_state.h"

namespace hf {
namespace {

constexpr const char* USAGE =
    "usage: hfpanel [--com1 DEVICE] [--com2 DEVICE] [--simulate] [--trace FILE]\n"
    "               [--rigctld [ADDRESS:]PORT] [--help] [--version] [PORT]\n";

bool take_value(std::string_view arg, std::string_view name, int argc, const char* const* argv,
                int& i, std::string& out, std::string& error) {
  if (arg == name) {
    if (i + 1 >= argc) {
      const char* what = name == "--trace"     ? " needs a file"
                         : name == "--rigctld" ? " needs [ADDRESS:]PORT"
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
               take_value(arg, "--rigctld", argc, argv, i, o.rigctld, parsed.error)) {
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
         "(4800 baud, 8N1, no flow control). Commands go to COM1, or to COM2 when PORT\n"
         "begins with the digit 2; replies are read from both ports.\n"
         "\n"
         "Options:\n"
         "  --com1 DEVICE   device that stands for COM1 (default $HFPANEL_COM1 or /dev/ttyS0)\n"
         "  --com2 DEVICE   device that stands for COM2 (default $HFPANEL_COM2 or /dev/ttyS1)\n"
         "                  (a serial device, or tcp:HOST:PORT for a raw TCP serial server)\n"
         "  --simulate      run against the built-in simulated radio instead of a device\n"
         "  --trace FILE    append every command sent and reply received to FILE\n"
         "  --rigctld [ADDRESS:]PORT\n"
         "                  share the radio with other programs: a Hamlib rigctld-compatible\n"
         "                  server on ADDRESS (default 127.0.0.1; [::1] for IPv6), PORT\n"
         "                  usually 4532; in those programs choose the radio \"Hamlib NET\n"
         "                  rigctl\" at 127.0.0.1:4532\n"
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

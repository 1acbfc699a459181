// How the simulated radio behaves: its reply layout and reporting style, its own line speed and
// framing, and whether it answers at all. The options of hfpanel-sim, and of hfpanel --sim-radio
// as NAME=VALUE items, are parsed here for both, from one table: an option is one row of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/line_settings.h"
#include "sim/transceiver.h"

namespace hf::sim {

struct SimOptions {
  // Characters sent a second; below 0, the rate of the radio's line (480 at 4800 baud 8N1); 0 sends
  // at once.
  double chars_per_second = -1.0;
  // The radio's own speed and stop bits. On a pty the radio sees the speed and framing the panel
  // set; when they differ, what each side receives is garbage, as on a real line.
  LineSettings line{};
  RadioStyle style{};
  bool silent = false;  // reads everything and never answers (a radio switched off, a wrong port)

  double effective_rate() const;
};

// One radio option: name is "layout", "report", "baud", "stop-bits" or "silent" (which takes no
// value: value is empty). Returns "" on success, else an error naming the allowed values.
std::string apply_sim_option(std::string_view name, std::string_view value, SimOptions& options);
// A comma-separated list of NAME=VALUE (or "silent") items, as --sim-radio takes it.
std::string apply_sim_option_list(std::string_view list, SimOptions& options);

// What hfpanel-sim's command line sets.
struct SimCommandLine {
  std::string link;    // --link: a symbolic link to the pty
  std::string listen;  // --listen as given; host and port split from it
  std::string host;
  std::string port;
  SimOptions radio;
  bool help = false;
  bool version = false;
};

struct SimOptionRow {
  const char* name;        // --NAME for hfpanel-sim; NAME=VALUE (or NAME) for --sim-radio
  const char* value_name;  // "PATH"; nullptr for a switch
  bool radio_item;         // one of the radio's ways: also an item of hfpanel --sim-radio
  const char* help;        // hfpanel-sim --help's text; '\n' starts a further line. The radio's
                           // ways are described by SIM_OPTION_HELP instead (nullptr).
  // Stores value (empty for a switch); "" on success, else the error, starting with the name.
  std::string (*apply)(SimCommandLine& line, std::string_view value);
};

// Every option of hfpanel-sim, in the order its usage lists them.
std::span<const SimOptionRow> sim_option_table();

// hfpanel-sim's arguments into line; "" on success, else the error (the usage follows it).
std::string parse_sim_command_line(int argc, const char* const* argv, SimCommandLine& line);
// "usage: hfpanel-sim [--link PATH] ...", and the options' part of --help.
std::string sim_usage_text();
std::string sim_options_help();

// The option names and the values each allows, for help texts.
constexpr const char* SIM_OPTION_HELP =
    "  layout=blanks|step|offset-point\n"
    "                       the information reply's characters 13-17: blanks\n"
    "                       (default), or the tuning step in 13-16 and the offset's\n"
    "                       sign at 17; offset-point (newer dialect): the offset as\n"
    "                       kHz with a point, one character more\n"
    "  report=every-change|front-panel|individual\n"
    "                       what the radio reports by itself after AI1: an\n"
    "                       information reply after every change (default), only\n"
    "                       after changes at the radio itself, or a short reply\n"
    "                       (FA..., MD2;) for each field that changed\n"
    "  dialect=classic|newer\n"
    "                       the command set: classic (FN, SP; the default), or\n"
    "                       newer (FR/FT split, hex mode digits, MC005, LK10, and\n"
    "                       ?; for what it does not know)\n"
    "  auto-info=normal|ignored|refused\n"
    "                       newer dialect: AI2 switches reports on (default), is\n"
    "                       taken but never reports (AI; reads AI0;), or is refused\n"
    "  id=NNN               newer dialect: the answer to ID; (default 019)\n"
    "  baud=N, stop-bits=N  the radio's own line (default 4800, 1); a panel set\n"
    "                       otherwise receives garbage and gets no answer\n"
    "  silent               the radio never answers\n";

}  // namespace hf::sim

// The command line and the configuration file: which devices stand for COM1 and COM2, which port
// commands go to, and the program's few switches.
//
// Every option is one row of a table (options.cpp): its long name, its value and the function that
// stores the value. The configuration file's "key = value" lines go through the same rows as
// "--key value" on the command line, so an option with a value becomes a configuration key by
// being added to the table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ip_networks.h"
#include "base/line_settings.h"
#include "base/radio_model.h"
#include "core/transmit_book.h"

namespace hf {

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::optional<std::string> port;       // the first non-option argument
  std::string trace_file;                // --trace: empty when off
  std::string config_file;               // --config: empty for the usual places
  std::string rigctld;                   // --rigctld [ADDR:]PORT: empty when off
  std::vector<IpNetwork> rigctld_allow;  // --rigctld-allow: the clients served (empty: all)
  int tx_limit_s = DEFAULT_TX_LIMIT_S;   // --tx-limit: the longest transmission (0: none)
  bool simulate = false;
  bool list_ports = false;
  std::string sim_radio;  // --sim-radio: the simulated radio's ways, NAME=VALUE,... (sim_options.h)
  bool help = false;
  bool version = false;
  bool check = false;  // --check: print the settings and where each came from, then exit
  LineSettings line;   // --baud, --stop-bits, --flow, --dtr, --rts: both ports
  DialectChoice dialect = DialectChoice::automatic;  // --dialect
  // Which of them were given (bit i: LINE_OPTIONS[i]): through Hamlib the others are the model's.
  uint8_t line_given = 0;
  // --rig-model: Hamlib's model number of the radio on the selected port, reached through
  // Hamlib's library instead of the native link; 0 for the native link.
  int rig_model = 0;
  bool list_models = false;  // --list-models [WORD]: the word is the first argument
  int poll_ms = 500;         // --poll-ms: how often a radio that does not report is read
};

struct OptionRow {
  const char* name;        // the long option without its dashes, and the configuration key
  char short_name;         // 'h' for -h, or 0
  const char* value_name;  // "DEVICE"; nullptr for a switch
  bool config_key;         // may be set in the configuration file
  const char* help;        // the --help text; '\n' starts a further line
  // Stores value (empty for a switch); false with what is allowed in error.
  bool (*apply)(Options& options, const std::string& value, std::string& error);
  // The value options hold, as --check shows it (a default included); nullptr: --check shows the
  // value as it was given, or "default".
  std::string (*show)(const Options& options) = nullptr;
};

// Every option, in the order --help lists them.
std::span<const OptionRow> option_table();

// What the options are read against besides the command line.
struct OptionSources {
  const char* env_com1 = nullptr;  // HFPANEL_COM1 (nullptr when unset): below the file
  const char* env_com2 = nullptr;  // HFPANEL_COM2
  // The configuration files looked for when --config is not given, the first found is read.
  std::vector<std::string> config_candidates;
  // Whether a positional argument names an existing device; nullptr: never.
  std::function<bool(const std::string&)> is_device;
  // The home folder that "~/" stands for at the start of a device or file name in the
  // configuration file; nullptr when HOME is not set.
  const char* home = nullptr;
  // Reads a whole file: nullopt with the reason in error when it cannot be read; missing is set
  // when it does not exist.
  std::function<std::optional<std::string>(const std::string& path, bool& missing,
                                           std::string& error)>
      read_file;
};

// Where a setting's value came from, for --check: "environment HFPANEL_COM1", "PATH:LINE",
// "command line".
struct SettingOrigin {
  std::string name;  // the option's long name
  std::string value;
  std::string origin;
};

struct ParsedOptions {
  Options options;
  std::string error;                   // empty when the command line and the file were understood
  bool show_usage = false;             // the error is the command line's: the usage lines follow it
  std::string config_read;             // the configuration file that was read; empty: none
  std::vector<SettingOrigin> origins;  // the settings not left at their defaults
};

// Defaults, then HFPANEL_COM1/HFPANEL_COM2, then the configuration file, then the command line.
// The file is not read for --help, --version and --list-ports.
ParsedOptions parse_options(int argc, const char* const* argv, const OptionSources& sources);

// The same with the environment's devices alone and no configuration file.
ParsedOptions parse_options(int argc, const char* const* argv, const char* env_com1,
                            const char* env_com2);

// The configuration files in the order they are looked for: $XDG_CONFIG_HOME/hfpanel/hfpanel.conf
// (else ~/.config/hfpanel/hfpanel.conf), then /etc/hfpanel.conf.
std::vector<std::string> config_candidates(const char* xdg_config_home, const char* home);

// The port commands are sent to: COM2 when the port argument is digits beginning with 2 or says
// COM2 (in any case), else COM1.
uint8_t select_port(const Options& options);

// --check: the configuration file read, then every setting with a value, what it is and where it
// came from ("default" for those nobody set), one a line.
std::string settings_report(const ParsedOptions& parsed);

// The configuration file's keys with their values and meanings, generated from the option table
// for the README (a Markdown table) and the manual page (roff .TP paragraphs).
std::string config_keys_markdown();
std::string config_keys_roff();

std::string usage_text();
// --help: the options, the configuration file, the keys, the environment and the exit codes.
std::string help_text();

}  // namespace hf

// The option table, and the command line and the configuration file read through it. Options may
// come in any order, as "--com1 DEV" or "--com1=DEV"; "--" ends them. The first other argument is
// the port argument, or the device itself when it looks like one.
#include "core/options.h"

#include <cstdlib>
#include <string_view>

#include "base/radio_state.h"
#include "core/config_file.h"

namespace hf {
namespace {

// Turns the command line, two environment devices and a configuration file into one Options value,
// with the origin of each setting that takes a value. A single table of rows drives the parsing,
// the check of the file's keys, the settings report, the help and the key lists for the manuals.
// Control runs in order: the arguments are split into assignments, positional arguments are
// placed, the values are tried on a scratch Options, the file is read, and the command line is
// applied last so that it wins. Setters return false with a message that lacks the option's name,
// and the caller puts the name in front.
constexpr const char* DEVICE_ALLOWED =
    "a serial device such as /dev/ttyUSB0, or tcp:HOST:PORT for a raw TCP serial server";

// Checks only that a value was given; whether the device exists is not looked at here. The slot
// keeps its old value on failure, and the message starts with a verb so that the caller can write
// "option --com1 needs ...".
bool set_device(std::string& slot, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "needs " + std::string(DEVICE_ALLOWED);
    return false;
  }
  slot = value;
  return true;
}

bool set_file(std::string& slot, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "needs a file name";
    return false;
  }
  slot = value;
  return true;
}

// Returns bool only so that a table row can return the result of its setter directly; it cannot
// fail.
bool set_flag(bool& flag) {
  flag = true;
  return true;
}

// A line setting (--baud and the rest); the error names the values allowed.
bool set_line(Options& o, std::string_view name, const std::string& value, std::string& error) {
  // An empty string means the value was accepted and stored in o.line; otherwise it is the
  // message.
  const std::string why = apply_line_option(name, value, o.line);
  if (why.empty()) {
    // Records which line settings were given explicitly, one bit for each index in LINE_OPTIONS:
    // the third entry sets bit 2, value 4. A given value that equals the default still counts as
    // given. The uint8_t has room for eight entries, and reordering LINE_OPTIONS changes what the
    // bits stand for.
    for (std::size_t i = 0; i < std::size(LINE_OPTIONS); ++i)
      if (LINE_OPTIONS[i].name == name) o.line_given |= static_cast<uint8_t>(1u << i);
    return true;
  }
  // The message begins with the option ("--baud 4000: allowed values are ..."): the caller names
  // the option (or the key and line) itself.
  const size_t colon = why.find(": ");
  // Cuts the option name and puts the bare value back: "--baud 4000: allowed values are ..."
  // becomes "4000: allowed values are ...", which the caller turns into "option --baud 4000: ..."
  // or "FILE:3: baud 4000: ...".
  error = colon == std::string::npos ? why : value + why.substr(colon);
  return false;
}

// [ADDRESS:]PORT of the network server: PORT from 1 to 65535, ADDRESS a name, an IPv4 address or an
// IPv6 address in brackets. Whether the address exists is the server's to find out.
bool set_listen_address(std::string& slot, const std::string& value, std::string& error) {
  // The last colon separates the port, so "[::1]:4532" gives the address "[::1]" and the port
  // "4532". A bare "[::1]" splits inside the brackets, and its port "1]" is refused as not all
  // digits.
  const size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  const std::string address = colon == std::string::npos ? "" : value.substr(0, colon);
  // The limit of five digits comes before std::stol, which throws on an empty, non-numeric or
  // overflowing text; && makes sure it sees only one to five digits. "04532" passes as 4532, while
  // "65536" and "0" fail the range.
  const bool port_ok = !port.empty() && port.size() <= 5 &&
                       port.find_first_not_of("0123456789") == std::string::npos &&
                       std::stol(port) >= 1 && std::stol(port) <= 65535;
  const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
  // Without a colon there is no address to check. With one, the address must not be empty, so
  // ":4532" is refused, and an address with colons needs its brackets: "::1:4532" is refused
  // because its address part "::1" has none.
  const bool address_ok =
      colon == std::string::npos ||
      (!address.empty() && (bracketed || address.find_first_of("[]:") == std::string::npos));
  if (!port_ok || !address_ok) {
    error = "needs [ADDRESS:]PORT with PORT from 1 to 65535, such as 4532 or 127.0.0.1:4532";
    return false;
  }
  slot = value;
  return true;
}

// "auto" is tested first because it is a choice of the option and no Dialect. Any name
// dialect_by_name accepts that does not give newer is stored as classic, so a further Dialect
// value would need its own case here and in dialect_name.
bool set_dialect(DialectChoice& slot, const std::string& value, std::string& error) {
  Dialect dialect{};
  if (value == "auto") {
    slot = DialectChoice::automatic;
  } else if (dialect_by_name(value, dialect)) {
    slot = dialect == Dialect::newer ? DialectChoice::newer : DialectChoice::classic;
  } else {
    error = "allowed values are auto, classic and newer";
    return false;
  }
  return true;
}

// The reverse of set_dialect, for the settings report: its texts are ones the option accepts
// again. Any choice other than classic and newer reads "auto".
std::string dialect_name(DialectChoice choice) {
  if (choice == DialectChoice::classic) return "classic";
  if (choice == DialectChoice::newer) return "newer";
  return "auto";
}

std::string shown_or_off(const std::string& value) {
  return value.empty() ? "off" : value;
}

std::string on_off(bool on) {
  return on ? "on" : "off";
}

// Whole seconds from 0 (no limit) to a day.
bool set_tx_limit(int& slot, const std::string& value, std::string& error) {
  constexpr int MAX_S = 86400;
  // At most five digits, so std::stol cannot overflow and the conversion to int is exact. Signs,
  // blanks and fractions fail the digit test; "99999" passes it and is then refused as above
  // MAX_S.
  const bool digits = !value.empty() && value.size() <= 5 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stol(value) > MAX_S) {
    error = "needs whole seconds from 0 (no limit) to 86400, such as 300";
    return false;
  }
  slot = static_cast<int>(std::stol(value));
  return true;
}

// A whole number from low to high.
bool set_number(int& slot, const std::string& value, int low, int high, std::string& error) {
  // Nine digits at most, 999999999, fit a 32-bit long and an int, so neither std::stol nor the
  // cast can overflow. Leading zeros count towards the nine. Since a sign is no digit, a negative
  // low would never be reachable.
  const bool digits = !value.empty() && value.size() <= 9 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stol(value) < low || std::stol(value) > high) {
    error = "needs a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  slot = static_cast<int>(std::stol(value));
  return true;
}

// One row for each option: long name, short name or 0, value name or nullptr for a flag, whether
// the configuration file may set it, help text, setter, and the function that shows the value.
// Help, usage, report and key lists follow the order of the rows. A row with the file flag set
// must have a value name, since the key lists turn it into a string unchecked. Names must be
// unique, as the first match is taken and origins are kept by name.
constexpr OptionRow OPTIONS[] = {
    {"com1", 0, "DEVICE", true,
     "the device for COM1: a serial device, or tcp:HOST:PORT for a\n"
     "raw TCP serial server (default $HFPANEL_COM1 or /dev/ttyS0)",
     [](Options& o, const std::string& v, std::string& e) { return set_device(o.com1, v, e); },
     [](const Options& o) { return o.com1; }},
    {"com2", 0, "DEVICE", true, "the same for COM2 (default $HFPANEL_COM2 or /dev/ttyS1)",
     [](Options& o, const std::string& v, std::string& e) { return set_device(o.com2, v, e); },
     [](const Options& o) { return o.com2; }},
    {"simulate", 0, nullptr, false, "run against the built-in simulated radio instead of a device",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.simulate); }},
    {"trace", 0, "FILE", true, "append every command sent and reply received to FILE",
     [](Options& o, const std::string& v, std::string& e) { return set_file(o.trace_file, v, e); },
     [](const Options& o) { return shown_or_off(o.trace_file); }},
    {"baud", 0, "N", true,
     "line speed: 1200, 2400, 4800, 9600, 19200, 38400, 57600 or\n115200 (default 4800)",
     [](Options& o, const std::string& v, std::string& e) { return set_line(o, "--baud", v, e); },
     [](const Options& o) { return std::to_string(o.line.baud); }},
    {"stop-bits", 0, "1|2", true, "stop bits (default 1)",
     [](Options& o, const std::string& v, std::string& e) {
       // The name is passed with its dashes because LINE_OPTIONS is compared with it in that form.
       return set_line(o, "--stop-bits", v, e);
     },
     [](const Options& o) { return std::to_string(o.line.stop_bits); }},
    {"flow", 0, "none|rtscts", true, "flow control (default none)",
     [](Options& o, const std::string& v, std::string& e) { return set_line(o, "--flow", v, e); },
     [](const Options& o) { return std::string(o.line.rtscts ? "rtscts" : "none"); }},
    {"dtr", 0, "on|off", true,
     "DTR raised while the port is open (default on); off for\n"
     "interfaces where DTR keys the transmitter",
     [](Options& o, const std::string& v, std::string& e) { return set_line(o, "--dtr", v, e); },
     [](const Options& o) { return on_off(o.line.dtr); }},
    {"rts", 0, "on|off", true, "RTS raised while the port is open (default on); likewise",
     [](Options& o, const std::string& v, std::string& e) { return set_line(o, "--rts", v, e); },
     [](const Options& o) { return on_off(o.line.rts); }},
    {"rigctld", 0, "[ADDRESS:]PORT", true,
     "share the radio with other programs: a Hamlib rigctld-like\n"
     "server on ADDRESS (default 127.0.0.1; [::1] for IPv6), PORT\n"
     "usually 4532; in those programs choose the radio \"Hamlib NET\n"
     "rigctl\" at 127.0.0.1:4532",
     [](Options& o, const std::string& v, std::string& e) {
       return set_listen_address(o.rigctld, v, e);
     },
     [](const Options& o) { return shown_or_off(o.rigctld); }},
    {"rigctld-allow", 0, "ADDR[/BITS],...", true,
     "serve only clients from these addresses or networks, such\n"
     "as 127.0.0.1,192.168.1.0/24,fd00::/8 (default: any that can\n"
     "reach the server's address)",
     [](Options& o, const std::string& v, std::string& e) {
       return parse_ip_networks(v, o.rigctld_allow, e);
     },
     [](const Options& o) {
       // An empty list means no restriction, so it is shown as "any" and not as a blank.
       return o.rigctld_allow.empty() ? std::string("any") : ip_networks_text(o.rigctld_allow);
     }},
    {"dialect", 0, "auto|classic|newer", true,
     "the radio's dialect of the command set: classic (VFOs chosen\n"
     "with FN), newer (FR/FT, as most radios of today), or auto\n"
     "(default): asked with reads only at start-up, classic when\n"
     "the radio answers as one or not within 300 ms",
     [](Options& o, const std::string& v, std::string& e) { return set_dialect(o.dialect, v, e); },
     [](const Options& o) { return dialect_name(o.dialect); }},
    {"tx-limit", 0, "SECONDS", true,
     "the longest transmission, from the panel or a client: at it\n"
     "the panel sends RX; and says so (default 300; 0: no limit)",
     [](Options& o, const std::string& v, std::string& e) {
       return set_tx_limit(o.tx_limit_s, v, e);
     },
     [](const Options& o) { return o.tx_limit_s == 0 ? "off" : std::to_string(o.tx_limit_s); }},
    {"rig-model", 0, "N", true,
     "reach the radio on the selected port through Hamlib's\n"
     "library, as Hamlib's model N (see --list-models), with the\n"
     "line settings above that are given (else the model's own);\n"
     "for radios that do not speak the native command family. 2\n"
     "with --com1 tcp:HOST:PORT: a running rigctld",
     [](Options& o, const std::string& v, std::string& e) {
       // 0 is refused here because it marks the state in which no model was chosen, which the next
       // function shows as "none".
       return set_number(o.rig_model, v, 1, 999999, e);
     },
     [](const Options& o) { return o.rig_model == 0 ? "none" : std::to_string(o.rig_model); }},
    {"poll-ms", 0, "N", true,
     "read the state of a radio that does not report by itself\n"
     "every N ms (default 500; 0: never)",
     [](Options& o, const std::string& v, std::string& e) {
       // Here 0 is a valid value that turns the reading off, so the range starts at 0, unlike that
       // of rig-model.
       return set_number(o.poll_ms, v, 0, 60000, e);
     },
     [](const Options& o) { return std::to_string(o.poll_ms); }},
    {"list-models", 0, nullptr, false,
     "list Hamlib's radio models (number, maker, model, status),\n"
     "those whose maker or model contains the argument WORD if one\n"
     "is given; then exit",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.list_models); }},
    {"sim-radio", 0, "LIST", false,
     "with --simulate, how the built-in radio behaves:\n"
     "NAME=VALUE,... (the options of hfpanel-sim(1), such as\n"
     "report=front-panel)",
     [](Options& o, const std::string& v, std::string& e) { return set_file(o.sim_radio, v, e); },
     [](const Options& o) { return o.sim_radio.empty() ? "none" : o.sim_radio; }},
    {"config", 0, "FILE", false, "read FILE instead of the usual configuration file",
     [](Options& o, const std::string& v, std::string& e) {
       // Not a key of the file, so one configuration file cannot name another. It has no function
       // to show it either, and settings_report leaves the row out because its first line already
       // names the file read.
       return set_file(o.config_file, v, e);
     }},
    {"check", 0, nullptr, false,
     "read and check the configuration file and the command line,\n"
     "print the settings that result and where each came from\n"
     "(default, environment, file and line, command line); then exit",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.check); }},
    {"list-ports", 0, nullptr, false,
     "list the serial devices: what each is, whether it is in use,\n"
     "whether you may open it; then exit",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.list_ports); }},
    {"help", 'h', nullptr, false, "show this help and exit",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.help); }},
    {"version", 'V', nullptr, false, "show the version and exit",
     [](Options& o, const std::string&, std::string&) { return set_flag(o.version); }},
};

// Exact match, with case and no abbreviations: "--com" finds nothing. Serves both the command
// line, with the dashes removed, and the keys of the configuration file. The pointer refers to the
// static table and stays valid for the whole run.
const OptionRow* find_long(std::string_view name) {
  for (const OptionRow& row : OPTIONS) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

const OptionRow* find_short(char name) {
  for (const OptionRow& row : OPTIONS) {
    // Rows without a short name hold 0, which must not count as a letter.
    if (row.short_name != 0 && name == row.short_name) return &row;
  }
  return nullptr;
}

// Changes only the ASCII letters A to Z, so the result does not depend on the locale.
std::string lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

// The keys of the configuration file, "com1, com2, trace".
std::string config_keys() {
  std::string keys;
  for (const OptionRow& row : OPTIONS) {
    if (!row.config_key) continue;
    if (!keys.empty()) keys += ", ";
    keys += row.name;
  }
  return keys;
}

// One option with its value, in the order given. The row points into OPTIONS and is not owned, so
// rows can be compared by address; the value is empty for a flag.
struct Assignment {
  const OptionRow* row;
  std::string value;
};

// The command line taken apart, nothing applied yet.
struct CommandLine {
  // Applied from front to back, so a repeated option takes its last value: "--baud 4800 --baud
  // 9600" gives 9600.
  std::vector<Assignment> assignments;
  std::vector<std::string> positionals;
  std::optional<std::string> port;  // the first positional argument
};

// Walks the arguments once, skipping the program name, and looks up each option's row without
// checking its value; that is left to the row's setter. Stops at the first error, with line filled
// up to that point, so the caller must not use line after false.
bool split_command_line(int argc, const char* const* argv, CommandLine& line, std::string& error) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Arguments shorter than two characters are positional, so a lone "-" and an empty argument
    // are no options. After "--" even a word that begins with a dash lands here.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.positionals.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionRow* row = nullptr;
    std::optional<std::string> inline_value;
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const size_t equals = body.find('=');
      // Without an equals sign, equals is npos and substr takes the whole body. The first one
      // splits, so a value may contain more: "--sim-radio=report=front-panel" gives the value
      // "report=front-panel".
      row = find_long(body.substr(0, equals));
      if (equals != std::string_view::npos) inline_value = std::string(body.substr(equals + 1));
    } else if (arg.size() == 2) {
      // Only a dash with a single letter is looked up; joined letters such as "-hV" leave row null
      // and are reported as unknown.
      row = find_short(arg[1]);
    }
    if (row == nullptr) {
      error = "unknown option " + std::string(arg);
      return false;
    }
    const std::string name = "--" + std::string(row->name);
    if (row->value_name == nullptr) {
      // Tests whether there was an equals sign, not whether text followed it, so "--check=" is
      // refused too.
      if (inline_value) {
        error = "option " + name + " takes no value";
        return false;
      }
      line.assignments.push_back({row, {}});
    } else if (inline_value) {
      // An empty value, as in "--com1=", is kept here and left to the option's setter, which
      // refuses it for a device or a file name.
      line.assignments.push_back({row, *inline_value});
    } else if (i + 1 < argc) {
      // Takes the next argument as the value whatever it looks like, even one that begins with a
      // dash, and moves i past it so that it is not read again as an option.
      line.assignments.push_back({row, argv[++i]});
    } else {
      error = "option " + name + " needs a " + lower(row->value_name);
      // For a line setting the general message is replaced by one that lists the allowed values,
      // as its value name, such as "N", would say little.
      for (const LineOption& option : LINE_OPTIONS)
        if (option.name == name)
          error = "option " + name + " needs a value (" + std::string(option.allowed) + ")";
      return false;
    }
  }
  return true;
}

// True for an empty text as well, since there is no character that fails; is_port_word and
// select_port count on this.
bool all_digits(const std::string& text) {
  return text.find_first_not_of("0123456789") == std::string::npos;
}

// A word that selects a port: empty, digits (2... is COM2, any other COM1) or COM1/COM2 in any
// case.
bool is_port_word(const std::string& arg) {
  // The device names of the system keep their case; only this comparison with com1 and com2
  // ignores it.
  const std::string word = lower(arg);
  return all_digits(arg) || word == "com1" || word == "com2";
}

// The device a word names: itself when it begins with / or tcp:, else an existing device below
// /dev (ttyUSB0, serial/by-id/...) or, failing that, from the working folder. Empty: none.
std::string device_named(const std::string& arg, const OptionSources& sources) {
  if (arg.empty()) return "";
  // A full path or a tcp: address is returned unchecked, so a device that does not exist yet is
  // accepted here and can only fail when it is opened.
  if (arg[0] == '/' || arg.rfind("tcp:", 0) == 0) return arg;
  // Without a way to ask for devices, no bare name can be resolved, and the caller refuses the
  // word.
  if (!sources.is_device) return "";
  if (sources.is_device("/dev/" + arg)) return "/dev/" + arg;
  if (sources.is_device(arg)) return arg;
  return "";
}

constexpr const char* POSITIONAL_ALLOWED =
    "PORT is 1, 2, COM1 or COM2; DEVICE a serial device such as /dev/ttyUSB0 (or ttyUSB0, "
    "serial/by-id/NAME below /dev) or tcp:HOST:PORT";

// The first positional argument selects the port, or names the device of COM1 as --com1 would.
// Later ones have no meaning, but a device among them would be dropped silently: that is refused,
// as is a device given twice and a word that is neither.
bool place_positionals(CommandLine& line, const OptionSources& sources, std::string& error) {
  for (const Assignment& a : line.assignments) {
    // Looked for before any word is examined, because a search word is neither a port nor a device
    // and would be refused below. It is handed on in line.port.
    if (std::string_view(a.row->name) != "list-models") continue;
    // The argument of --list-models is the word to look for, no port.
    if (!line.positionals.empty()) line.port = line.positionals.front();
    return true;
  }
  for (size_t k = 0; k < line.positionals.size(); ++k) {
    const std::string& arg = line.positionals[k];
    // Tested before device_named, so "2" or "com2" always means a port, even if a file of that
    // name exists. A port word after the first argument is accepted and has no effect.
    if (is_port_word(arg)) {
      if (k == 0) line.port = arg;
      continue;
    }
    const std::string device = device_named(arg, sources);
    if (device.empty()) {
      error = "no such port or device: " + arg;
      // A word that starts with a slash was never tried below /dev, so the addition is made only
      // for other words.
      if (arg.find('/') != 0) error += " (nor /dev/" + arg + ")";
      error += std::string("; ") + POSITIONAL_ALLOWED;
      return false;
    }
    // Comes after the check for an unknown word, so a mistyped later argument is reported as such,
    // and only a real device gets this message.
    if (k > 0) {
      error = "extra argument " + arg +
              ": only the first argument may name the device (or use --com1, --com2)";
      return false;
    }
    // The device word is no form of COM2, so select_port answers COM1 for it, the port whose
    // device is set below.
    line.port = arg;
    const OptionRow* row = find_long("com1");
    for (const Assignment& a : line.assignments) {
      if (a.row != row) continue;
      error = "the device of COM1 is given twice: --com1 " + a.value + " and " + arg;
      return false;
    }
    // Added as if --com1 had been given, with the resolved name: "ttyUSB0" becomes "/dev/ttyUSB0".
    // From here on it is checked, applied and reported like an option, and overrides the file and
    // the environment.
    line.assignments.push_back({row, device});
  }
  return true;
}

// "~/" at the start of a device or file name is the home folder, as a shell would have it.
bool expand_home(const OptionRow& row, std::string& value, const OptionSources& sources,
                 std::string& error) {
  // The value name in the table decides which settings are names of files or devices; renaming
  // "DEVICE" or "FILE" there would stop the expansion. Only a leading "~/" counts, so "~" alone
  // and "~user/x" stay as they are.
  const std::string_view kind = row.value_name == nullptr ? "" : row.value_name;
  if ((kind != "DEVICE" && kind != "FILE") || value.rfind("~/", 0) != 0) return true;
  if (sources.home == nullptr || sources.home[0] == '\0') {
    error = value + ": ~ stands for the home folder, but HOME is not set";
    return false;
  }
  // Trailing slashes are dropped, as the value brings its own: home "/home/op/" and "~/log" give
  // "/home/op/log". A home of "/" keeps its one character.
  std::string home = sources.home;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  value = home + value.substr(1);
  return true;
}

// Keeps one entry for each name: a later source overwrites the earlier one in place. The entry is
// therefore right only if callers note the sources in the order in which they apply them:
// environment, file, command line.
void note_origin(ParsedOptions& parsed, const std::string& name, const std::string& value,
                 const std::string& origin) {
  for (SettingOrigin& o : parsed.origins) {
    if (o.name != name) continue;
    o.value = value;
    o.origin = origin;
    return;
  }
  parsed.origins.push_back({name, value, origin});
}

// Reads the configuration file, if there is one, into parsed. False with the message in error.
bool apply_config_file(ParsedOptions& parsed, const OptionSources& sources, std::string& error) {
  Options& o = parsed.options;
  // No reader means that no configuration file is used, which is not an error.
  if (!sources.read_file) return true;
  std::vector<std::string> candidates = sources.config_candidates;
  const bool named = !o.config_file.empty();
  // A file named by --config replaces the usual places altogether; there is no falling back to
  // them.
  if (named) candidates = {o.config_file};
  for (const std::string& path : candidates) {
    bool missing = false;
    std::string why;
    const std::optional<std::string> text = sources.read_file(path, missing, why);
    // Only a file that does not exist is passed over, and only among the usual places. One that
    // exists but cannot be read stops the start, so that its settings are not silently ignored,
    // and so does a missing file that was named.
    if (!text && missing && !named) continue;
    if (!text) {
      error = "cannot read the configuration file " + path + ": " + why;
      return false;
    }
    std::vector<ConfigEntry> entries;
    if (!parse_config_text(path, *text, entries, error)) return false;
    parsed.config_read = path;
    for (const ConfigEntry& entry : entries) {
      const std::string place = path + ":" + std::to_string(entry.line);
      const std::string where = place + ": ";
      const OptionRow* row = find_long(entry.key);
      // Options that exist but are not meant for the file, such as help or config, get the same
      // message as an unknown word.
      if (row == nullptr || !row->config_key) {
        error = where + "unknown key " + entry.key + " (the keys are " + config_keys() + ")";
        return false;
      }
      std::string value = entry.value;
      std::string why_not;
      // The home folder is put in before the setter sees the value. Both steps write why_not
      // without the key, and the message then reads like "FILE:3: baud 4000: allowed values are
      // ...".
      if (!expand_home(*row, value, sources, why_not) || !row->apply(o, value, why_not)) {
        error = where + entry.key + " " + why_not;
        return false;
      }
      // Notes the expanded value with its file and line, so the report can say exactly where a
      // setting came from. For a key given twice the later line wins.
      note_origin(parsed, row->name, value, place);
    }
    // The first file that could be read ends the search; files are not merged. If none exists the
    // loop runs out, which counts as success, and config_read stays empty.
    return true;
  }
  return true;
}

}  // namespace

std::span<const OptionRow> option_table() {
  return OPTIONS;
}

// Returns the options and origins, or a message in error; the options are complete only when error
// is empty. show_usage is set for mistakes on the command line and for line settings that do not
// pass the final check, but not for errors in the configuration file.
ParsedOptions parse_options(int argc, const char* const* argv, const OptionSources& sources) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  CommandLine line;
  if (!split_command_line(argc, argv, line, parsed.error) ||
      !place_positionals(line, sources, parsed.error)) {
    parsed.show_usage = true;
    return parsed;
  }
  // An empty variable counts as unset and leaves the default device. The value is taken as it
  // stands, without looking it up below /dev or replacing "~/".
  if (sources.env_com1 != nullptr && *sources.env_com1 != '\0') {
    o.com1 = sources.env_com1;
    note_origin(parsed, "com1", o.com1, "environment HFPANEL_COM1");
  }
  if (sources.env_com2 != nullptr && *sources.env_com2 != '\0') {
    o.com2 = sources.env_com2;
    note_origin(parsed, "com2", o.com2, "environment HFPANEL_COM2");
  }

  // The command line's values are checked before the file is read, so that its own mistakes are
  // told first; --config comes from this pass.
  Options command_line;
  // Runs on the scratch command_line, so nothing reaches o yet; if it did, the file read
  // afterwards would override the command line.
  for (const Assignment& a : line.assignments) {
    std::string why;
    if (!a.row->apply(command_line, a.value, why)) {
      parsed.error = "option --" + std::string(a.row->name) + " " + why;
      parsed.show_usage = true;
      return parsed;
    }
  }
  // Must be set before apply_config_file, which reads it to tell a named file from the usual
  // places.
  o.config_file = command_line.config_file;
  // Help, version and the lists work without the settings, so a mistake in the configuration file
  // does not keep a user from seeing them.
  const bool reads_config = !command_line.help && !command_line.version &&
                            !command_line.list_ports && !command_line.list_models;
  if (reads_config && !apply_config_file(parsed, sources, parsed.error)) return parsed;

  std::string unused;
  // The second pass puts the same values over those of the file. The first pass has already
  // accepted them, so the result and the message are not looked at.
  for (const Assignment& a : line.assignments) {
    a.row->apply(o, a.value, unused);
    // Flags are left out because the settings report has no line for them.
    if (a.row->value_name != nullptr) note_origin(parsed, a.row->name, a.value, "command line");
  }
  o.port = line.port;
  // Done last, when the settings of the file and the command line are together, since values
  // accepted one by one may still not fit each other. An empty text means they pass.
  parsed.error = check_line_settings(o.line);
  parsed.show_usage = !parsed.error.empty();
  return parsed;
}

// Shorter form with only the two devices from the environment. It supplies no function to read
// files or find devices, so what happens to the file and to bare device names follows from the
// defaults of OptionSources.
ParsedOptions parse_options(int argc, const char* const* argv, const char* env_com1,
                            const char* env_com2) {
  OptionSources sources;
  sources.env_com1 = env_com1;
  sources.env_com2 = env_com2;
  return parse_options(argc, argv, sources);
}

// Gives the places in the order in which they are tried, one or two of them: the user's own file,
// if a folder for it is known, then the one for the whole system. XDG_CONFIG_HOME replaces
// ~/.config, so the two are never both in the list.
std::vector<std::string> config_candidates(const char* xdg_config_home, const char* home) {
  std::vector<std::string> paths;
  // A relative XDG_CONFIG_HOME is to be ignored, as an empty one is.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    paths.push_back(std::string(xdg_config_home) + "/hfpanel/hfpanel.conf");
  } else if (home != nullptr && home[0] != '\0') {
    paths.push_back(std::string(home) + "/.config/hfpanel/hfpanel.conf");
  }
  paths.emplace_back("/etc/hfpanel.conf");
  return paths;
}

// Never fails: whatever does not say COM2 is COM1. "2" and "20" give COM2, "12" and an empty word
// COM1, and so does a device name. The test for an empty word is needed because all_digits is true
// for it and word[0] would then be no digit.
uint8_t select_port(const Options& options) {
  if (!options.port) return PORT_COM1;
  const std::string& word = *options.port;
  if (all_digits(word)) return !word.empty() && word[0] == '2' ? PORT_COM2 : PORT_COM1;
  return lower(word) == "com2" ? PORT_COM2 : PORT_COM1;
}

// Lists the settings in the order of the table, with the value in force and its origin. Flags and
// --config have no line. A setting without an entry in origins is marked "default".
std::string settings_report(const ParsedOptions& parsed) {
  std::string text = "configuration file: " +
                     (parsed.config_read.empty() ? std::string("none") : parsed.config_read) + "\n";
  for (const OptionRow& row : OPTIONS) {
    if (row.value_name == nullptr || std::string_view(row.name) == "config") continue;
    const SettingOrigin* given = nullptr;
    for (const SettingOrigin& o : parsed.origins)
      if (o.name == row.name) given = &o;
    // The value is taken from the options themselves where the row can show it, so defaults appear
    // too; the noted text serves only rows without such a function.
    std::string value = row.show != nullptr ? row.show(parsed.options)
                        : given != nullptr  ? given->value
                                            : "";
    std::string line = std::string(row.name) + " = " + value;
    // Pads to 32 columns so that the origins line up: "baud = 4800" has 11 characters and gets 21
    // blanks. A longer line is not cut, and its origin follows after one blank.
    if (line.size() < 32) line.append(32 - line.size(), ' ');
    text += line + " (" + (given != nullptr ? given->origin : "default") + ")\n";
  }
  return text;
}

namespace {

// A help text on one line.
std::string one_line(const char* help) {
  // The line breaks in the table suit the help screen; in a Markdown table one would end the row.
  std::string text = help;
  for (char& ch : text)
    if (ch == '\n') ch = ' ';
  return text;
}

// Text as roff shows it: backslashes and minus signs escaped.
std::string roff_text(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\\')
      out += "\\e";
    else if (ch == '-')
      out += "\\-";
    else
      out += ch;
  }
  return out;
}

// Text as a Markdown table cell shows it: the characters of tables and emphasis escaped.
std::string markdown_text(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    // Without the backslash the bar in "1|2" would begin a new cell; it is written as "1\|2".
    if (ch == '|' || ch == '*' || ch == '_' || ch == '[' || ch == ']' || ch == '`') out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace

// The table for the manual, built from the same rows that check the file, so the two cannot
// differ. The key stands in backquotes and is not escaped, while value and meaning go through
// markdown_text.
std::string config_keys_markdown() {
  std::string text = "| Key | Value | Meaning |\n|---|---|---|\n";
  for (const OptionRow& row : OPTIONS) {
    if (!row.config_key) continue;
    text += "| `" + std::string(row.name) + "` | " + markdown_text(row.value_name) + " | " +
            markdown_text(one_line(row.help)) + " |\n";
  }
  return text;
}

std::string config_keys_roff() {
  std::string text;
  for (const OptionRow& row : OPTIONS) {
    if (!row.config_key) continue;
    // Each key becomes a .TP entry whose .BI line sets the key and equals sign bold and the value
    // italic. The quotes keep the blanks around the equals sign, and "stop-bits" is written as
    // "stop\-bits".
    text += ".TP\n.BI \"" + roff_text(row.name) + " = \" \"" + roff_text(row.value_name) + "\"\n";
    text += roff_text(one_line(row.help)) + "\n";
  }
  return text;
}

std::string usage_text() {
  // "usage: hfpanel [--com1 DEVICE] ... [PORT | DEVICE]", wrapped below 80 columns.
  const std::string indent(14, ' ');
  std::string text = "usage: hfpanel";
  size_t column = text.size();
  auto add = [&](const std::string& item) {
    // Counts the blank before the item, so a line ends at column 79 at the latest. An item is
    // never split; one too long for a line would stand on its own line and run over. The indent of
    // 14 equals the length of "usage: hfpanel", so all lines begin in the same column.
    if (column + 1 + item.size() > 79) {
      text += "\n" + indent;
      column = indent.size();
    }
    text += " " + item;
    column += 1 + item.size();
  };
  for (const OptionRow& row : OPTIONS) {
    // Appended piece by piece: "[--" + std::string(...) makes GCC 12 warn (-Wrestrict, wrongly).
    std::string item = "[--";
    item += row.name;
    if (row.value_name != nullptr) (item += " ") += row.value_name;
    add(item + "]");
  }
  add("[PORT | DEVICE]");
  return text + "\n";
}

// text broken at blanks into lines of at most 80 columns, the first of which has only first_room.
std::string wrapped(const std::string& text, size_t first_room) {
  std::string out;
  size_t room = first_room;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.size();
    if (end - start > room) {
      // Searching from start + room allows a blank just behind the last column, so a line may fill
      // its room exactly.
      end = text.rfind(' ', start + room);
      // A word longer than the room has no blank to break at after start. It is then kept whole up
      // to the next blank, or to the end of the text, which also makes sure that start moves on
      // and the loop ends.
      if (end == std::string::npos || end <= start) end = text.find(' ', start + room);
      if (end == std::string::npos) end = text.size();
    }
    out += text.substr(start, end - start) + "\n";
    // Skips the blank at which the line was broken. At the end of the text start becomes one more
    // than the size, which ends the loop.
    start = end + 1;
    room = 80;
  }
  return out;
}

std::string help_text() {
  std::string text =
      "usage: hfpanel [OPTION]... [PORT | DEVICE]\n"
      "Full-screen control panel for a short-wave transceiver on a serial line\n"
      "(4800 baud, 8N1, no flow control). Commands go to COM1, or to COM2 when PORT\n"
      "is COM2 (any case) or digits beginning with 2; replies are read from both\n"
      "ports. DEVICE, a device (/dev/ttyUSB0, or ttyUSB0 and serial/by-id/NAME below\n"
      "/dev) or tcp:HOST:PORT, is the device for COM1, as with --com1 DEVICE; any\n"
      "other word is refused.\n"
      "\n"
      "Options:\n";
  constexpr size_t HELP_COLUMN = 18;
  for (const OptionRow& row : OPTIONS) {
    std::string head = "  --";  // appended, as above
    head += row.name;
    if (row.value_name != nullptr) (head += " ") += row.value_name;
    // Keeps at least one blank between head and help: "  --stop-bits 1|2" has 17 characters and
    // just fits before column 18, while "  --rigctld [ADDRESS:]PORT" is too long and its help
    // starts on the next line.
    if (head.size() + 1 > HELP_COLUMN) {
      head += "\n";
      head.append(HELP_COLUMN, ' ');
    } else {
      head.append(HELP_COLUMN - head.size(), ' ');
    }
    text += head;
    for (const char* p = row.help; *p != '\0'; ++p) {
      text += *p;
      // Line breaks within a help text are followed by the same indent, so the table's texts must
      // be broken by hand to fit the width left beside it.
      if (*p == '\n') text.append(HELP_COLUMN, ' ');
    }
    text += "\n";
  }
  // These paragraphs go through wrapped, so their text can change without breaking lines by hand.
  // The one below needs it most, as config_keys grows with the table.
  text +=
      "\n" + wrapped(
                 "Which link: without --rig-model the panel speaks the radio's native command "
                 "family itself, and the radio reports its own changes (nothing goes on the line "
                 "while idle). With --rig-model N the panel reaches the radio through Hamlib's "
                 "library instead: any radio Hamlib knows, its state read every --poll-ms; a key "
                 "for something the model cannot do says \"not available on this radio\" on the "
                 "bottom row and sends nothing.",
                 80);
  text +=
      "\n"
      "Configuration file: --config FILE, else the first that exists of\n"
      "$XDG_CONFIG_HOME/hfpanel/hfpanel.conf (or ~/.config/hfpanel/hfpanel.conf) and\n" +
      wrapped(
          "/etc/hfpanel.conf. Lines \"key = value\"; # begins a comment. The keys are the "
          "long options: " +
              config_keys() +
              ". The command line wins over the file, the file over HFPANEL_COM1 and "
              "HFPANEL_COM2.",
          80) +
      "\n"
      "Keys:\n"
      "  F1/F2 frequency down/up     F3/F4 RIT down/up       F5 RIT on/off\n"
      "  F6 XIT on/off               F7/F8 set VFO A/B       F9 memory channel\n"
      "  F10 exit                    Alt+F7 (or Esc, F7) copy a memory channel to VFO\n"
      "  A/B/M select VFO A, VFO B, memory    O next mode    P split on/off\n"
      "  S scan on/off   L lock on/off   T transmit/receive   R clear RIT   V VR\n"
      "  Up/Down arrow   one band (1 MHz) up/down on the selected VFO\n"
      "  Esc, then 1..9 or 0 (within half a second): F1..F9 or F10, for terminals that\n"
      "  take the function keys (VTE terminals open their menu on F10: use Esc 0)\n"
      "\n"
      "The clock shows UTC from the system clock, whatever TZ says.\n"
      "\n"
      "Environment:\n"
      "  TIMEZONE        the first environment entry containing TIMEZONE must name\n"
      "                  edt, cdt, mdt or pdt, or the program ends with exit status 1;\n"
      "                  it may be left unset. It no longer moves the clock.\n"
      "  HFPANEL_COM1, HFPANEL_COM2   default devices for the two ports\n"
      "\n"
      "Exit status:\n"
      "  0    after F10, --check, --list-ports, --list-models, --help, --version\n"
      "  1    the TIMEZONE entry is not valid\n"
      "  2    a bad command line or configuration file (nothing was opened)\n"
      "  3    the terminal cannot be set up (or is none)\n"
      "  4    the trace file cannot be opened\n"
      "  5    the --rigctld server cannot listen (the port in use, say)\n"
      "  6    the simulated radio cannot be started\n"
      "  7    the radio cannot be reached through Hamlib (--rig-model)\n"
      "  128+N  ended by signal N (SIGINT 130, SIGTERM 143, SIGHUP 129, ...)\n";
  return text;
}

}  // namespace hf

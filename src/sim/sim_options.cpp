// The simulated radio's options and hfpanel-sim's, one table row each.
#include "sim/sim_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hf::sim {
namespace {

// Turns option text into settings and produces the usage and help texts, all driven by the table
// ROWS. The command line parser and the radio item parser both look a name up with find_row and
// call that row's apply function, which stores the value in a SimCommandLine. It returns an empty
// string on success, else an error without leading dashes, which the command line parser puts in
// front and the item parser leaves off.
struct Choice {
  std::string_view text;
  ReplyLayout layout;
  Reporting reporting;
};
// apply_layout reads only text and layout from these rows. The reporting column is filler, so
// choosing a layout leaves the reporting style as it was.
constexpr Choice LAYOUTS[] = {{"blanks", ReplyLayout::BLANKS, Reporting::EVERY_CHANGE},
                              {"step", ReplyLayout::STEP, Reporting::EVERY_CHANGE},
                              {"offset-point", ReplyLayout::OFFSET_POINT, Reporting::EVERY_CHANGE}};
// Here layout is the filler: apply_report copies only reporting.
constexpr Choice REPORTS[] = {
    {"every-change", ReplyLayout::BLANKS, Reporting::EVERY_CHANGE},
    {"front-panel", ReplyLayout::BLANKS, Reporting::FRONT_PANEL},
    {"individual", ReplyLayout::BLANKS, Reporting::INDIVIDUAL},
};

}  // namespace

double SimOptions::effective_rate() const {
  // 0 is passed on as it stands, since PacedOutput takes it to mean no pacing at all.
  if (chars_per_second >= 0) return chars_per_second;
  // One character's time in nanoseconds becomes characters per second: at 4800 baud 8N1 ten bits
  // take about 2,083,333 ns, which gives 480.
  return 1e9 / static_cast<double>(character_time_ns(line));
}

namespace {

std::string apply_layout(SimCommandLine& line, std::string_view value) {
  for (const Choice& c : LAYOUTS) {
    if (c.text != value) continue;
    line.radio.style.layout = c.layout;
    return {};
  }
  // The allowed values are written out by hand here and again in ROWS and SIM_OPTION_HELP, so a
  // new row in LAYOUTS has to be added in those places too.
  return "layout " + std::string(value) + ": allowed values are blanks, step, offset-point";
}

std::string apply_dialect(SimCommandLine& line, std::string_view value) {
  if (dialect_by_name(value, line.radio.style.dialect)) return {};
  return "dialect " + std::string(value) + ": allowed values are classic, newer";
}

struct AutoInfoChoice {
  std::string_view text;
  AutoInfo auto_info;
};
constexpr AutoInfoChoice AUTO_INFOS[] = {
    {"normal", AutoInfo::NORMAL}, {"ignored", AutoInfo::IGNORED}, {"refused", AutoInfo::REFUSED}};

std::string apply_auto_info(SimCommandLine& line, std::string_view value) {
  for (const AutoInfoChoice& c : AUTO_INFOS) {
    if (c.text != value) continue;
    line.radio.style.auto_info = c.auto_info;
    return {};
  }
  return "auto-info " + std::string(value) + ": allowed values are normal, ignored, refused";
}

std::string apply_id(SimCommandLine& line, std::string_view value) {
  // The id is kept as text, so the leading zero of 019 survives.
  const bool digits = value.size() == 3 && value.find_first_not_of("0123456789") == value.npos;
  if (!digits) return "id " + std::string(value) + ": needs three digits, such as 019";
  // copy writes no terminator, hence the next line; the id field needs room for four characters.
  value.copy(line.radio.style.id, 3);
  line.radio.style.id[3] = '\0';
  return {};
}

std::string apply_report(SimCommandLine& line, std::string_view value) {
  for (const Choice& c : REPORTS) {
    if (c.text != value) continue;
    line.radio.style.reporting = c.reporting;
    return {};
  }
  return "report " + std::string(value) +
         ": allowed values are every-change, front-panel, individual";
}

std::string apply_line(const char* name, std::string_view value, LineSettings& settings) {
  // The shared parser is given the name with its dashes, and its error is expected to start with
  // them. They are cut off again below, because parse_sim_command_line adds its own.
  const std::string error = apply_line_option("--" + std::string(name), value, settings);
  return error.empty() ? error : error.substr(2);
}

std::string apply_silent(SimCommandLine& line, std::string_view value) {
  // On the command line a switch with "=" is refused before it gets here, so this catches items
  // such as "silent=1" in a --sim-radio list.
  if (!value.empty()) return "silent takes no value";
  line.radio.silent = true;
  return {};
}

std::string apply_rate(SimCommandLine& line, std::string_view value) {
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string text(value);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  const double r = std::strtod(text.c_str(), &end);
  // The end test refuses trailing text such as "480x", and isfinite refuses "inf" and "nan", which
  // strtod accepts. A negative rate must not get through, because chars_per_second below 0 means
  // the line's own rate.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(r) || r < 0)
    return "rate needs a number of characters per second (0 or more)";
  line.radio.chars_per_second = r;
  return {};
}

// "host:port", "[v6 address]:port" or ":port" (every address).
std::string apply_listen(SimCommandLine& line, std::string_view value) {
  const std::string text(value);
  // The last colon is the one that splits, so "[::1]:4000" gives host "[::1]" and port "4000".
  // With ":4000" the host is empty, which listen_on turns into every address.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    return "listen needs HOST:PORT, not '" + text + "'";
  line.host = text.substr(0, colon);
  line.port = text.substr(colon + 1);
  // getaddrinfo wants the bare address, so "[::1]" becomes "::1". The size test also keeps front
  // and back away from an empty host.
  if (line.host.size() >= 2 && line.host.front() == '[' && line.host.back() == ']')
    line.host = line.host.substr(1, line.host.size() - 2);
  line.listen = text;
  return {};
}

// The order here is the order in the usage and help texts. A null value_name makes a switch, and a
// null help keeps the row out of sim_options_help, so a new radio option needs its text in
// SIM_OPTION_HELP.
constexpr SimOptionRow ROWS[] = {
    {"link", "PATH", false,
     "also make PATH a symbolic link to the pty device (removed\n"
     "at exit)",
     [](SimCommandLine& line, std::string_view value) {
       // An empty path counts as no link, since main and the parser test link for being empty.
       line.link = std::string(value);
       return std::string();
     }},
    {"listen", "HOST:PORT", false,
     "serve TCP connections on HOST:PORT instead, one at a time,\n"
     "and print the address listened on (port 0: a free port)",
     apply_listen},
    {"rate", "CPS", false,
     "characters per second sent (default: the rate of the\n"
     "radio's line, 480 at 4800 baud 8N1; 0 sends at once)",
     apply_rate},
    {"layout", "blanks|step|offset-point", true, nullptr, apply_layout},
    {"dialect", "classic|newer", true, nullptr, apply_dialect},
    {"auto-info", "normal|ignored|refused", true, nullptr, apply_auto_info},
    {"id", "NNN", true, nullptr, apply_id},
    {"report", "every-change|front-panel|individual", true, nullptr, apply_report},
    {"baud", "N", true, nullptr,
     [](SimCommandLine& line, std::string_view value) {
       return apply_line("baud", value, line.radio.line);
     }},
    {"stop-bits", "1|2", true, nullptr,
     [](SimCommandLine& line, std::string_view value) {
       return apply_line("stop-bits", value, line.radio.line);
     }},
    {"silent", nullptr, true, nullptr, apply_silent},
    {"help", nullptr, false, "show this text (also -h)",
     [](SimCommandLine& line, std::string_view) {
       line.help = true;
       return std::string();
     }},
    {"version", nullptr, false, "show the version, copyright and licence",
     [](SimCommandLine& line, std::string_view) {
       line.version = true;
       return std::string();
     }},
};

// Only the exact name matches, not an abbreviation. The pointer leads into the static table and
// stays valid.
const SimOptionRow* find_row(std::string_view name) {
  for (const SimOptionRow& row : ROWS)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

std::span<const SimOptionRow> sim_option_table() {
  return ROWS;
}

std::string apply_sim_option(std::string_view name, std::string_view value, SimOptions& options) {
  const SimOptionRow* row = find_row(name);
  // Rows such as link, listen and rate exist but are not radio items, so here they are as unknown
  // as a misspelt name.
  if (row == nullptr || !row->radio_item) return "unknown radio option " + std::string(name);
  SimCommandLine line;
  // The apply functions work on a whole SimCommandLine, so the options travel through a scratch
  // one. They are copied back only on success, and a bad value leaves the caller's options
  // unchanged.
  line.radio = options;
  const std::string error = row->apply(line, value);
  if (error.empty()) options = line.radio;
  return error;
}

std::string parse_sim_command_line(int argc, const char* const* argv, SimCommandLine& line) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h") arg = "--help";  // the one short option, as every program takes it
    std::string value;
    const size_t eq = arg.find('=');
    // "--rate=480" is split into "--rate" and "480". Only the first "=" counts, so a value may
    // contain more of them.
    const bool inline_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const SimOptionRow* row = arg.rfind("--", 0) == 0 ? find_row(arg.substr(2)) : nullptr;
    // A switch given a value is no option of ours either.
    if (row == nullptr || (row->value_name == nullptr && inline_value))
      return (arg.rfind("--", 0) == 0 ? "unknown option '" : "unexpected argument '") +
             std::string(argv[i]) + "'";
    if (row->value_name != nullptr && !inline_value) {
      if (i + 1 == argc) return arg + " needs a value";
      // The next argument is taken whatever it looks like: after "--link", even "--silent" becomes
      // the path.
      value = argv[++i];
    }
    const std::string error = row->apply(line, value);
    if (!error.empty()) return "--" + error;
  }
  // Checked after the loop because the two options may come in either order.
  if (!line.link.empty() && !line.listen.empty())
    return "--link goes with a pty, not with --listen";
  return {};
}

// Wrapped below 80 columns.
std::string sim_usage_text() {
  const std::string head = "usage: hfpanel-sim";
  const std::string indent(head.size(), ' ');
  std::string text = head;
  size_t column = text.size();
  for (const SimOptionRow& row : ROWS) {
    // Appended piece by piece: "[--" + std::string(...) makes GCC 12 warn (-Wrestrict, wrongly).
    std::string item = "[--";
    item += row.name;
    if (row.value_name != nullptr) (item += " ") += row.value_name;
    item += "]";
    // The 1 is the blank before the item. At column 70 a 9-character item would reach 80, so it
    // moves to the next line; items are never split.
    if (column + 1 + item.size() > 79) {
      text += "\n" + indent;
      column = indent.size();
    }
    text += " " + item;
    column += 1 + item.size();
  }
  return text + "\n";
}

// "  --link PATH         text", the text in a column of its own from the 23rd on.
std::string sim_options_help() {
  constexpr size_t TEXT_COLUMN = 22;
  std::string text;
  for (const SimOptionRow& row : ROWS) {
    // Radio options have no help here, and main prints help and version itself in its closing
    // text.
    if (row.help == nullptr || std::string_view(row.name) == "help" ||
        std::string_view(row.name) == "version")
      continue;
    std::string left = "  --";  // appended, as above
    left += row.name;
    if (row.value_name != nullptr) (left += " ") += row.value_name;
    // "  --link PATH" is 13 characters and is padded to 22. A longer left part still gets two
    // blanks, which pushes its first text line to the right.
    left.resize(std::max(TEXT_COLUMN, left.size() + 2), ' ');
    std::string_view help = row.help;
    for (bool first = true; !help.empty(); first = false) {
      const size_t newline = help.find('\n');
      text += (first ? left : std::string(TEXT_COLUMN, ' ')) +
              std::string(help.substr(0, newline)) + "\n";
      help = newline == std::string_view::npos ? std::string_view{} : help.substr(newline + 1);
    }
  }
  return text;
}

// Items take effect one by one, so when a later item fails, the earlier ones remain in options.
std::string apply_sim_option_list(std::string_view list, SimOptions& options) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const size_t eq = item.find('=');
    // For an item without "=", such as "silent", eq is npos: substr then yields the whole item as
    // the name, and the value is empty.
    const std::string error = apply_sim_option(
        item.substr(0, eq), eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1),
        options);
    if (!error.empty()) return error;
    if (comma == std::string_view::npos) break;
    // A trailing comma leaves the list empty and ends the loop without error, while an empty item
    // between two commas is refused as an unknown option.
    list.remove_prefix(comma + 1);
  }
  return {};
}

}  // namespace hf::sim

// The simulated radio's options, one table row each.
#include "sim/sim_options.h"

namespace hf::sim {
namespace {

struct Choice {
  std::string_view text;
  ReplyLayout layout;
  Reporting reporting;
};
constexpr Choice LAYOUTS[] = {{"blanks", ReplyLayout::BLANKS, Reporting::EVERY_CHANGE},
                              {"step", ReplyLayout::STEP, Reporting::EVERY_CHANGE}};
constexpr Choice REPORTS[] = {
    {"every-change", ReplyLayout::BLANKS, Reporting::EVERY_CHANGE},
    {"front-panel", ReplyLayout::BLANKS, Reporting::FRONT_PANEL},
    {"individual", ReplyLayout::BLANKS, Reporting::INDIVIDUAL},
};

}  // namespace

double SimOptions::effective_rate() const {
  if (chars_per_second >= 0) return chars_per_second;
  return 1e9 / static_cast<double>(character_time_ns(line));
}

std::string apply_sim_option(std::string_view name, std::string_view value, SimOptions& options) {
  if (name == "silent") {
    if (!value.empty()) return "silent takes no value";
    options.silent = true;
    return {};
  }
  if (name == "layout") {
    for (const Choice& c : LAYOUTS) {
      if (c.text != value) continue;
      options.style.layout = c.layout;
      return {};
    }
    return "layout " + std::string(value) + ": allowed values are blanks, step";
  }
  if (name == "report") {
    for (const Choice& c : REPORTS) {
      if (c.text != value) continue;
      options.style.reporting = c.reporting;
      return {};
    }
    return "report " + std::string(value) +
           ": allowed values are every-change, front-panel, individual";
  }
  if (name == "baud" || name == "stop-bits") {
    const std::string error = apply_line_option("--" + std::string(name), value, options.line);
    return error.empty() ? error : error.substr(2);
  }
  return "unknown radio option " + std::string(name);
}

std::string apply_sim_option_list(std::string_view list, SimOptions& options) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const size_t eq = item.find('=');
    const std::string error = apply_sim_option(
        item.substr(0, eq), eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1),
        options);
    if (!error.empty()) return error;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return {};
}

}  // namespace hf::sim

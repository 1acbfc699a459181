// Fuzz target: any command line (arguments separated by NUL bytes, the first two standing for
// HFPANEL_COM1 and HFPANEL_COM2). The parse either says what is wrong or gives options that hold
// together: devices named, the port argument choosing COM1 or COM2, help and version texts there.
// Whatever is wrong is said in the error; that it is said well is the unit tests' to check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/radio_state.h"
#include "core/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  const std::string env_com1 = parts[0];
  const std::string env_com2 = parts.size() > 1 ? parts[1] : "";
  std::vector<const char*> argv = {"hfpanel"};
  for (size_t i = 2; i < parts.size(); ++i) argv.push_back(parts[i].c_str());
  const hf::ParsedOptions parsed = hf::parse_options(static_cast<int>(argv.size()), argv.data(),
                                                     parts.size() > 0 ? env_com1.c_str() : nullptr,
                                                     parts.size() > 1 ? env_com2.c_str() : nullptr);
  if (!parsed.error.empty()) return 0;  // any mistake is said, never a crash
  const hf::Options& o = parsed.options;
  const uint8_t port = hf::select_port(o);
  if (port != hf::PORT_COM1 && port != hf::PORT_COM2) std::abort();
  // COM2 is chosen by a word of digits that begins with 2, or by COM2 in any case.
  const auto names_com2 = [](const std::string& word) {
    if (word.empty()) return false;
    if (word.find_first_not_of("0123456789") == std::string::npos) return word[0] == '2';
    return word.size() == 4 && (word[0] | 0x20) == 'c' && (word[1] | 0x20) == 'o' &&
           (word[2] | 0x20) == 'm' && word[3] == '2';
  };
  if ((port == hf::PORT_COM2) != (o.port && names_com2(*o.port))) std::abort();
  // Without --com1/--com2 on the line, a set variable is the device.
  // A positional argument that begins with / or tcp: names a device too.
  // An option that takes a value takes the next word whatever it is ("--com2 --" gives COM2 the
  // device "--"), as the parser does.
  const auto takes_next_word = [](const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") return false;
    for (const hf::OptionRow& row : hf::option_table()) {
      if (row.value_name == nullptr) continue;
      if (arg[1] == '-' ? arg.substr(2) == row.name : arg.size() == 2 && arg[1] == row.short_name)
        return true;
    }
    return false;
  };
  bool com1_given = false;
  bool options_end = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    if (!options_end && arg.rfind("--com1", 0) == 0) com1_given = true;
    if (!options_end && takes_next_word(arg)) {
      ++i;
      continue;
    }
    if (arg.rfind("/", 0) == 0 || arg.rfind("tcp:", 0) == 0) com1_given = true;
  }
  if (!com1_given && !env_com1.empty() && o.com1 != env_com1) std::abort();
  if (hf::usage_text()[0] == '\0' || hf::help_text()[0] == '\0') std::abort();
  return 0;
}

// Fuzz target: any bytes as the configuration file, written to a file and taken by the program's
// own reader, through the whole option parsing: once with --config alone, once with settings on
// the command line as well. What must hold:
// - a text the configuration reader refuses is refused by the option parsing with the reader's
//   own message;
// - every setting that the file gave comes from a configuration key of the option table, at a
//   line of the file, and no setting holds a NUL byte;
// - a value on the command line wins over the file's, and a file that was taken alone is still
//   taken with it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/options.h"

namespace {

// The file the inputs are written to, one per process, gone when the process ends.
struct ConfigFile {
  std::string path = "/tmp/hfpanel-config-fuzz." + std::to_string(getpid()) + ".conf";
  ~ConfigFile() { unlink(path.c_str()); }
};

const std::string& config_path() {
  static const ConfigFile file;
  return file.path;
}

hf::ParsedOptions parse(std::vector<const char*> args) {
  hf::OptionSources sources;
  sources.home = "/home/op";
  sources.read_file = [](const std::string& path, bool& missing, std::string& error) {
    return hf::read_config_file(path, missing, error);
  };
  args.insert(args.begin(), {"hfpanel", "--config", config_path().c_str()});
  return hf::parse_options(static_cast<int>(args.size()), args.data(), sources);
}

bool is_config_key(const std::string& name) {
  for (const hf::OptionRow& row : hf::option_table())
    if (row.config_key && name == row.name) return true;
  return false;
}

void check_settings(const hf::ParsedOptions& parsed) {
  const std::string from_file = config_path() + ":";
  for (const hf::SettingOrigin& o : parsed.origins) {
    if (o.value.find('\0') != std::string::npos) std::abort();
    if (o.origin.rfind(from_file, 0) == 0 && !is_config_key(o.name)) std::abort();
  }
  const hf::Options& opt = parsed.options;
  for (const std::string* text : {&opt.com1, &opt.com2, &opt.trace_file, &opt.rigctld})
    if (text->find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(config_path(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return 0;
  }
  std::vector<hf::ConfigEntry> entries;
  std::string text_error;
  const bool text_ok = hf::parse_config_text(config_path(), text, entries, text_error);

  const hf::ParsedOptions alone = parse({});
  if (!text_ok && alone.error != text_error) std::abort();
  if (alone.error.empty()) {
    if (!text_ok || alone.config_read != config_path()) std::abort();
    check_settings(alone);
  }

  const hf::ParsedOptions with_line =
      parse({"--com1", "/dev/ttyUSB7", "--trace=/tmp/trace.txt", "--baud", "9600"});
  if (!text_ok && with_line.error != text_error) std::abort();
  if (alone.error.empty() && !with_line.error.empty()) std::abort();
  if (with_line.error.empty()) {
    const hf::Options& o = with_line.options;
    if (o.com1 != "/dev/ttyUSB7" || o.trace_file != "/tmp/trace.txt" || o.line.baud != 9600)
      std::abort();
    check_settings(with_line);
  }
  return 0;
}

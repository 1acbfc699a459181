// The example configuration file that the package installs: it reads as it stands, each of its
// example settings reads when uncommented, and it shows every key there is.
#include "core/config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"

namespace hf {
namespace {

std::string example_file() {
  const char* source = std::getenv("HFPANEL_SOURCE_DIR");
  if (source != nullptr && *source != '\0') return std::string(source) + "/packaging/hfpanel.conf";
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../../packaging/hfpanel.conf";
}

ParsedOptions parse_with_file(const std::string& text) {
  OptionSources sources;
  sources.read_file = [&](const std::string&, bool& missing, std::string&) {
    missing = false;
    return std::optional<std::string>(text);
  };
  const char* argv[] = {"hfpanel", "--config", "example.conf"};
  return parse_options(3, argv, sources);
}

TEST(ExampleConfiguration, ReadsAndShowsEveryKey) {
  std::ifstream in(example_file());
  ASSERT_TRUE(in) << "cannot read " << example_file();
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  EXPECT_EQ(parse_with_file(text).error, "");

  std::set<std::string> shown;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // An example setting is a commented "key = value" line: "#com1 = /dev/ttyUSB0".
    if (line.size() < 2 || line[0] != '#' || line[1] == ' ' ||
        line.find(" = ") == std::string::npos) {
      continue;
    }
    const std::string setting = line.substr(1);
    std::vector<ConfigEntry> entries;
    std::string error;
    ASSERT_TRUE(parse_config_text("example.conf", setting, entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    shown.insert(entries[0].key);
    EXPECT_EQ(parse_with_file(setting).error, "") << setting;
  }
  for (const OptionRow& row : option_table()) {
    if (!row.config_key) continue;
    EXPECT_EQ(shown.count(row.name), 1u) << "no example of " << row.name;
  }
}

}  // namespace
}  // namespace hf

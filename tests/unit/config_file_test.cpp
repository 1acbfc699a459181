// The configuration file: the example that the package installs (it reads as it stands, each of its
// example settings reads when uncommented, it shows every key there is), and what the reader
// refuses to read (FIFOs, devices, folders, files over 1 MiB).
#include "core/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"

namespace hf {
namespace {

std::string source_file(const std::string& name) {
  const char* source = std::getenv("HFPANEL_SOURCE_DIR");
  if (source != nullptr && *source != '\0') return std::string(source) + "/" + name;
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../../" + name;
}

std::string example_file() {
  return source_file("packaging/hfpanel.conf");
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

// Only a regular file of at most 1 MiB is read: a FIFO would hold the start-up (the read returns
// at once, refused), /dev/zero would never end, a folder is no file.
TEST(ConfigurationFileReader, RefusesWhatIsNoRegularFileOrTooLarge) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/hf-config-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto write = [&](const char* name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, '#');
    return (dir / name).string();
  };
  struct Case {
    std::string path;
    bool read;
    bool missing;
    const char* error;
  } cases[] = {
      {write("limit.conf", CONFIG_FILE_LIMIT), true, false, ""},
      {write("over.conf", CONFIG_FILE_LIMIT + 1), false, false,
       "larger than 1 MiB: this is no configuration file"},
      {fifo.string(), false, false, "not a regular file"},
      {"/dev/zero", false, false, "not a regular file"},
      {dir.string(), false, false, "a directory, not a file"},
      {(dir / "none.conf").string(), false, true, "No such file or directory"},
  };
  for (const Case& c : cases) {
    bool missing = false;
    std::string error;
    const std::optional<std::string> text = read_config_file(c.path, missing, error);
    EXPECT_EQ(text.has_value(), c.read) << c.path;
    EXPECT_EQ(missing, c.missing) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    if (text) {
      EXPECT_EQ(text->size(), CONFIG_FILE_LIMIT);
    }
  }
  fs::remove_all(dir);
}

// The README and the manual page list every configuration key with its value and meaning, as the
// option table has them: the list between the markers is the generated one. A row added to the
// table fails this test until the documents are made again: HFPANEL_UPDATE_DOCS=1 rewrites them.
TEST(ConfigurationDocs, DocsListEveryKey) {
  struct Doc {
    const char* file;
    const char* begin;
    const char* end;
    std::string list;
  } docs[] = {
      {"README.md", "<!-- configuration keys:", "<!-- end of the configuration keys -->",
       config_keys_markdown()},
      {"docs/hfpanel.1", ".\\\" configuration keys:", ".\\\" end of the configuration keys",
       config_keys_roff()},
  };
  const char* update = std::getenv("HFPANEL_UPDATE_DOCS");
  for (const Doc& doc : docs) {
    SCOPED_TRACE(doc.file);
    const std::string path = source_file(doc.file);
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    const size_t begin_line = text.find(doc.begin);
    ASSERT_NE(begin_line, std::string::npos) << "no start marker";
    const size_t begin = text.find('\n', begin_line) + 1;
    const size_t end = text.find(doc.end, begin);
    ASSERT_NE(end, std::string::npos) << "no end marker";
    if (update != nullptr && std::string(update) == "1") {
      text.replace(begin, end - begin, doc.list);
      std::ofstream(path) << text;
      continue;
    }
    EXPECT_EQ(text.substr(begin, end - begin), doc.list)
        << "the list of keys is not the option table's: HFPANEL_UPDATE_DOCS=1 ctest -R "
           "DocsListEveryKey";
    for (const OptionRow& row : option_table()) {
      if (!row.config_key) continue;
      std::string name = row.name;  // as roff writes it, minus signs escaped
      for (size_t at = 0; doc.list[0] == '.' && (at = name.find('-', at)) != std::string::npos;
           at += 2)
        name.insert(at, "\\");
      EXPECT_NE(doc.list.find(name), std::string::npos) << row.name;
    }
  }
}

}  // namespace
}  // namespace hf

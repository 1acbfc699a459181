// The configuration file's lines taken apart; what the keys mean is the option table's business.
#include "core/config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace hf {
namespace {

constexpr std::string_view BLANKS = " \t\r";

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

// The value without a trailing comment: '#' begins one at the value's start or after a blank, so a
// '#' inside a name (trace = log#1) is kept.
std::string_view strip_comment(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const bool after_blank = i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t';
    if (value[i] == '#' && after_blank) return value.substr(0, i);
  }
  return value;
}

bool valid_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char ch : key) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool parse_config_text(const std::string& path, const std::string& text,
                       std::vector<ConfigEntry>& entries, std::string& error) {
  entries.clear();
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const size_t equals = line.find('=');
    const std::string_view key = trim(line.substr(0, equals));
    if (equals == std::string_view::npos || !valid_key(key)) {
      error = where + "expected \"key = value\", found \"" + std::string(line) + "\"";
      return false;
    }
    const std::string value(trim(strip_comment(trim(line.substr(equals + 1)))));
    for (const ConfigEntry& earlier : entries) {
      if (earlier.key == key) {
        error =
            where + std::string(key) + " is set already on line " + std::to_string(earlier.line);
        return false;
      }
    }
    entries.push_back(ConfigEntry{number, std::string(key), value});
  }
  return true;
}

std::optional<std::string> read_config_file(const std::string& path, bool& missing,
                                            std::string& error) {
  missing = false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    missing = errno == ENOENT;
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int saved = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(saved);
    return std::nullopt;
  }
  return text;
}

}  // namespace hf

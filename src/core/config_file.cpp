// The configuration file's lines taken apart; what the keys mean is the option table's business.
#include "core/config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hf {
namespace {

constexpr std::string_view BLANKS = " \t\r";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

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

// The value of a line, after its '=': a double-quoted text is taken as it stands between its quotes
// (a '#' in it is no comment); anything else loses a trailing comment and its blanks. False with
// what is wrong in error.
bool take_value(std::string_view text, std::string& value, std::string& error) {
  text = trim(text);
  if (text.empty() || text[0] != '"') {
    value = std::string(trim(strip_comment(text)));
    return true;
  }
  const size_t closing = text.find('"', 1);
  if (closing == std::string_view::npos) {
    error = "the value's opening \" has no closing \"";
    return false;
  }
  const std::string_view rest = trim(text.substr(closing + 1));
  if (!rest.empty() && rest[0] != '#') {
    error = "only a comment may follow the closing \", found \"" + std::string(rest) + "\"";
    return false;
  }
  value = std::string(text.substr(1, closing - 1));
  return true;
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
  // A byte-order mark, as some editors write at the start of a UTF-8 file, is no part of the text.
  size_t start = std::string_view(text).substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK
                     ? BYTE_ORDER_MARK.size()
                     : 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (line.find('\0') != std::string_view::npos) {
      error = where + "a NUL byte: this is no text file";
      return false;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    const std::string_view key = trim(line.substr(0, equals));
    if (equals == std::string_view::npos || !valid_key(key)) {
      error = where + "expected \"key = value\", found \"" + std::string(line) + "\"";
      return false;
    }
    std::string value;
    std::string why;
    if (!take_value(line.substr(equals + 1), value, why)) {
      error = where + why;
      return false;
    }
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
  // Only a regular file: a FIFO would hold the start up, a device such as /dev/zero never end.
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (status.type() == std::filesystem::file_type::not_found) {
    missing = true;
    error = std::strerror(ENOENT);
    return std::nullopt;
  }
  if (!code && status.type() != std::filesystem::file_type::regular) {
    const bool folder = status.type() == std::filesystem::file_type::directory;
    error = folder ? "a directory, not a file" : "not a regular file";
    return std::nullopt;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    missing = errno == ENOENT;
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while (text.size() <= CONFIG_FILE_LIMIT && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int saved = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(saved);
    return std::nullopt;
  }
  if (text.size() > CONFIG_FILE_LIMIT) {
    error = "larger than 1 MiB: this is no configuration file";
    return std::nullopt;
  }
  return text;
}

}  // namespace hf

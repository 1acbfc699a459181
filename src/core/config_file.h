// The configuration file's text: "key = value" lines, blank lines and comments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace hf {

struct ConfigEntry {
  int line;  // counted from 1
  std::string key;
  std::string value;
};

// Splits text into its entries. A line is blank, a comment (its first non-blank character is
// '#'), or "key = value"; blanks around key and value do not count, and " #" after a value begins
// a comment. A value in double quotes is what stands between them ("a # b" keeps its '#'). A UTF-8
// byte-order mark at the start is skipped. False with "PATH:LINE: what is wrong" in error at the
// first line that is none of these, holds a NUL byte or names a key a second time.
bool parse_config_text(const std::string& path, const std::string& text,
                       std::vector<ConfigEntry>& entries, std::string& error);

// The largest configuration file read.
constexpr std::size_t CONFIG_FILE_LIMIT = 1024 * 1024;

// The whole file; nullopt with the reason in error when it cannot be read, is not a regular file
// (a FIFO, a device, a directory) or is larger than CONFIG_FILE_LIMIT, and missing set when it does
// not exist.
std::optional<std::string> read_config_file(const std::string& path, bool& missing,
                                            std::string& error);

}  // namespace hf

// Fuzz target: the trace line formatter with any bytes, port name and time. A line is one line of
// printable ASCII ending in a newline, its text reads back as exactly the bytes given, and a loss
// line is well formed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/trace.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void check_one_line(const std::string& line) {
  if (line.empty() || line.back() != '\n') std::abort();
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] < 0x20 || line[i] > 0x7E) std::abort();
}

// The bytes of a line's text, with \xNN taken back.
std::string unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    if (text.size() - i < 4) std::abort();
    if (text[i + 1] != 'x') std::abort();
    const int high = hex_digit(text[i + 2]);
    const int low = hex_digit(text[i + 3]);
    if (high < 0 || low < 0) std::abort();
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 3;
  }
  return bytes;
}

}  // namespace

// Data: 8 bytes of time, one byte choosing the port and direction, then the bytes of the line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  int64_t us = 0;
  std::memcpy(&us, data, sizeof us);
  if (us < 0) us = -(us + 1);  // monotonic times are never negative
  const char* port = (data[8] & 1) != 0 ? "COM2" : "COM1";
  const char direction = (data[8] & 2) != 0 ? '>' : '<';
  const uint8_t* bytes = data + 9;
  const size_t n = size - 9;

  const std::string line = hf::Trace::format_line(us, port, direction, bytes, n);
  check_one_line(line);
  const std::string head = std::string(" ") + port + " " + direction + " ";
  const size_t at = line.find(head);
  if (at == std::string::npos || at == 0) std::abort();
  const std::string text = line.substr(at + head.size(), line.size() - at - head.size() - 1);
  if (unescape(text) != std::string(reinterpret_cast<const char*>(bytes), n)) std::abort();

  check_one_line(hf::Trace::loss_line(us, n));
  return 0;
}

// Fuzz target: the command encoder (through send_command) over every code, value and number, NaN,
// infinities and huge values included. The text on the wire always ends with ";" and fits the
// composition buffer; a frequency and a channel, which are written without printf where they can
// be, are printf's characters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/controller.h"
#include "link/command_encoder.h"

namespace {

struct Sink : hf::CommandSink {
  void send_text(const char* text) override { sent.emplace_back(text); }
  std::vector<std::string> sent;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int16_t code;
  int16_t value;
  double number;
  std::memcpy(&code, data, 2);
  std::memcpy(&value, data + 2, 2);
  std::memcpy(&number, data + 4, 8);
  Sink sink;
  hf::send_command(sink, static_cast<int16_t>(code % 30), value, number);
  hf::send_command(sink, code, value, number);
  for (const std::string& t : sink.sent)
    if (t.empty() || t.back() != ';' || t.size() >= 256) std::abort();
  if (sink.sent.size() > 2) std::abort();

  char expected[256];
  Sink fa;
  hf::send_command(fa, hf::CMD_FA, 1, number);
  if (!std::isnan(number) && std::fabs(number * 1000000.0) < 1e250) {
    std::snprintf(expected, sizeof expected, "FA%11.0f;", number * 1000000.0);
    for (char* p = expected + 2; *p != '\0'; ++p)
      if (*p == ' ') *p = '0';
    if (fa.sent.size() != 1 || fa.sent[0] != expected) std::abort();
  }
  Sink mc;
  hf::send_command(mc, hf::CMD_MC, value, 0.0);
  std::snprintf(expected, sizeof expected, "MC%3d;", value);
  if (value < 10) expected[3] = '0';
  if (mc.sent.size() != 1 || mc.sent[0] != expected) std::abort();
  return 0;
}

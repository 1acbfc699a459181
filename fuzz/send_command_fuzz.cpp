// Fuzz target: the command encoder (through send_command) over every code, value and number, NaN,
// infinities and huge values included. The text on the wire always ends with ";" and fits the
// composition buffer.
#include <cstddef>
#include <cstdint>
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
  return 0;
}

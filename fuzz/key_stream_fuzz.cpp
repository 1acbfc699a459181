// Fuzz target: any keystroke stream through the key dispatcher, with the prompts' typed input
// taken from the same data. Every command sent must be one of the command table's forms.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/controller.h"
#include "fakes.h"
#include "link/command_encoder.h"

namespace {

bool all_digits(const std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The texts the keyboard may produce: bare commands, a mnemonic with digits, FA/FB with at least 11
// digits (a negative typed frequency is refused, so never a minus sign), MC/MR with a space and two
// digits.
bool well_formed(const std::string& t) {
  if (t.size() < 3 || t.back() != ';') return false;
  const std::string m = t.substr(0, 2);
  const size_t end = t.size() - 1;
  for (const char* bare : {"DN;", "UP;", "RC;", "RD;", "RU;", "RX;", "TX;", "VR;"})
    if (t == bare) return true;
  if (m == "FA" || m == "FB") return t.size() >= 14 && all_digits(t, 2, end);
  if (m == "MC") return t.size() == 6 && t[2] == ' ' && all_digits(t, 3, end);
  if (m == "MR") return t.size() == 7 && t[2] == '0' && t[3] == ' ' && all_digits(t, 4, end);
  if (m == "FN" || m == "LK" || m == "MD" || m == "RT" || m == "SC" || m == "SP" || m == "XT")
    return t.size() >= 4 && all_digits(t, 2, end);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf::testing::Rig rig;
  hf::Controller& c = rig.c;
  // Even bytes go to the key ring, odd ones to the terminal (what an open prompt reads).
  for (size_t i = 0; i < size; ++i) {
    if (i % 2 == 0)
      hf::ring_put(c.key_ring, data[i]);
    else
      rig.terminal.keys.push_back(data[i]);
  }
  if (size > 0) {
    c.radio.function_select = data[0] % 4;
    c.radio.operating_mhz = static_cast<float>(data[size - 1]) / 7.0;
  }
  // What the main loop does with them: typed bytes to an open prompt, else one keystroke.
  while (!c.ended) {
    if (hf::prompt_open(c.prompt)) {
      if (!rig.terminal.key_waiting()) break;
      hf::handle_prompt_byte(c, rig.terminal.read_key_byte());
    } else if (hf::ring_count(c.key_ring) > 0) {
      hf::handle_key(c);
    } else {
      break;
    }
  }
  for (const std::string& text : rig.serial.sent)
    if (!well_formed(text)) std::abort();
  return 0;
}

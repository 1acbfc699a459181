// Fuzz target: any bytes from two network clients through the rigctld protocol. Answers stay
// printable text, commands stay within what the radio is sent for clients' sets, frequencies
// within 0-30 MHz. (Who holds the transmitter is the controller's: transmit_book_fuzz.cpp.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/rigctl_protocol.h"

namespace {

bool printable(std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch != '\n' && (byte < 0x20 || byte >= 0x7F)) return false;
  }
  return true;
}

// Aborts on a command a client may not cause.
void check(const std::vector<hf::net::RadioCommand>& commands, bool& transmitting) {
  using namespace hf;
  for (const net::RadioCommand& c : commands) {
    switch (c.code) {
      case CMD_FA:
      case CMD_FB:
        if (c.value == 1 && !(c.number >= 0.0 && c.number <= 30.0)) std::abort();
        break;
      case CMD_FN:
        if (c.value < 0 || c.value > 2) std::abort();
        break;
      case CMD_MD:
        if (c.value < 1 || c.value > 6) std::abort();
        break;
      case CMD_SP:
      case CMD_RT:
      case CMD_XT:
      case CMD_LK:
        if (c.value < 0 || c.value > 1) std::abort();
        break;
      case CMD_RC:
      case CMD_RU:
      case CMD_RD:
        break;
      case CMD_TX:
        transmitting = true;
        break;
      case CMD_RX:
        transmitting = false;
        break;
      case CMD_IF:
        break;
      default:
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  hf::RadioState radio;
  radio.vfo_a_mhz = 14.074;
  radio.vfo_b_mhz = 7.05;
  radio.function_select = data[0] % 3;
  radio.split_on = (data[0] >> 2) & 1;
  radio.receiving = (data[0] >> 3) & 1;
  radio.mode = static_cast<uint8_t>((data[0] >> 4) % 7);
  hf::net::RigctlHub hub;
  hub.open(1);
  hub.open(2);
  bool transmitting = false;
  // Each following byte's top bit picks the client; a run of bytes for one client is one read.
  size_t i = 1;
  while (i < size) {
    const int client = (data[i] & 0x80) ? 2 : 1;
    const size_t begin = i;
    while (i < size && ((data[i] & 0x80) ? 2 : 1) == client) ++i;
    std::string bytes(reinterpret_cast<const char*>(data + begin), i - begin);
    for (char& ch : bytes) ch = static_cast<char>(ch & 0x7F);
    if (!hub.is_open(client)) continue;
    const hf::net::SessionOutput out = hub.receive(client, bytes, radio, 0);
    if (!printable(out.answer)) std::abort();
    check(out.commands, transmitting);
    if (out.quit) hub.close(client);
  }
  return 0;
}

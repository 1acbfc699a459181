// Fuzz target: bytes as a terminal sends them (escape sequences whole, cut short, run together,
// mixed with typed text), in reads of the sizes the data gives, through the terminal key decoder.
// What comes out must be PC key bytes the dispatcher can take: an extended key's 0 always has its
// scan code after it, and seven-bit text without an Escape comes out byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void check_keys(std::string_view read, const std::vector<uint8_t>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0 && ++i >= keys.size()) std::abort();  // a 0 without its scan code
  }
  // Escape starts sequences, and a byte with the eighth bit set is Meta with a key (or part of a
  // character): neither is text that comes out as it went in.
  if (read.find('\x1b') != std::string_view::npos) return;
  for (char c : read)
    if (static_cast<uint8_t>(c) >= 0x80) return;
  std::vector<uint8_t> expected;
  for (char c : read) {
    const hf::PcKey key = hf::pc_key_for_byte(static_cast<uint8_t>(c));
    expected.insert(expected.end(), key.bytes, key.bytes + key.size);
  }
  if (keys != expected) std::abort();
}

}  // namespace

// The first byte sets how many bytes each read() delivers (1 to 16, or all at once).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = data[0] % 17 == 0 ? size : data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    const std::string_view read = bytes.substr(at, chunk);
    check_keys(read, hf::decode_terminal_bytes(read));
  }
  return 0;
}

// Fuzz target: any bytes from a terminal, arriving with any gaps, through the key decoder in both
// character sets. What comes out is whole PC keys (an extended key's 0 always with its scan code,
// once each call returns), a plain letter only for a letter byte that came in, and nothing held
// once the wait has run out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/key_decoder.h"

namespace {

bool is_letter(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// The plain letters among whole PC keys; aborts on a 0 without its scan code.
size_t plain_letters(const std::vector<uint8_t>& keys) {
  size_t letters = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      if (++i == keys.size()) std::abort();
      continue;
    }
    if (is_letter(keys[i])) ++letters;
  }
  return letters;
}

void run(const uint8_t* data, size_t size, bool utf8) {
  hf::KeyDecoder decoder(utf8, {{"\x1b[M", hf::pc_function_key(9, false)}});
  std::vector<uint8_t> keys;
  int64_t now = 0;
  size_t letters_in = 0;
  // Each byte is preceded by a gap byte: its low bits give 0..1000 ms.
  for (size_t i = 0; i + 1 < size; i += 2) {
    now += (data[i] & 0x7F) * 8;
    if (decoder.deadline() >= 0 && decoder.deadline() <= now) decoder.expire(now, keys);
    plain_letters(keys);
    decoder.feed(data[i + 1], now, keys);
    plain_letters(keys);
    if (is_letter(data[i + 1])) ++letters_in;
  }
  decoder.expire(now + hf::KEY_SEQUENCE_WAIT_MS, keys);
  if (decoder.holding() || decoder.deadline() != -1) std::abort();
  if (plain_letters(keys) > letters_in) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(data, size, false);
  run(data, size, true);
  return 0;
}

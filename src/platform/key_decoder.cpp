// The raw-byte decoder: longest match against the sequence table at each Escape, the Escape + F-key
// join, and the skipping of escape sequences that name no PC key.
#include "platform/key_decoder.h"

namespace hf {
namespace {

struct Match {
  PcKey key;
  size_t length = 0;  // 0: no entry of the table starts the bytes
};

Match match_sequence(std::string_view bytes) {
  Match best;
  for (const KeySequence& s : TERMINAL_KEY_SEQUENCES) {
    if (s.bytes.size() > best.length && bytes.starts_with(s.bytes)) best = {s.key, s.bytes.size()};
  }
  return best;
}

// Length of an escape sequence that the table does not know: ESC [ (or the Linux console's
// ESC [ [) with parameter and intermediate bytes up to a final byte, or ESC O and one byte. A
// sequence cut short ends with the bytes.
size_t unknown_sequence_length(std::string_view bytes) {
  size_t i = 2;
  if (bytes[1] == '[' && i < bytes.size() && bytes[i] == '[') {
    ++i;
  } else if (bytes[1] == '[') {
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  }
  const bool has_final = i < bytes.size() && bytes[i] >= 0x40 && bytes[i] <= 0x7E;
  return has_final ? i + 1 : i;
}

// Decodes the key at the start of `bytes` (which begin with an Escape); sets `used`.
PcKey decode_escape(std::string_view bytes, size_t& used) {
  if (const Match m = match_sequence(bytes); m.length > 0) {
    used = m.length;
    return m.key;
  }
  if (bytes.size() > 1 && bytes[1] == PC_ESCAPE) {
    const Match m = match_sequence(bytes.substr(1));
    if (const PcKey alt = alt_after_escape(m.key); m.length > 0 && alt.size > 0) {
      used = 1 + m.length;
      return alt;
    }
  }
  if (bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O')) {
    used = unknown_sequence_length(bytes);
    return PcKey::none();
  }
  used = 1;
  return PcKey::plain(PC_ESCAPE);
}

}  // namespace

std::vector<uint8_t> decode_terminal_bytes(std::string_view bytes) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t used = 1;
    const auto first = static_cast<uint8_t>(bytes[i]);
    const PcKey key =
        first == PC_ESCAPE ? decode_escape(bytes.substr(i), used) : pc_key_for_byte(first);
    out.insert(out.end(), key.bytes, key.bytes + key.size);
    i += used;
  }
  return out;
}

}  // namespace hf

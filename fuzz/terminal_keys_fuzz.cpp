// Fuzz target: bytes as a terminal sends them (escape sequences whole, cut short, run together,
// mixed with typed text), in reads of the sizes the data gives, through the terminal key decoder.
// What comes out must be PC key bytes the dispatcher can take: an extended key's 0 always has its
// scan code after it, and seven-bit text without an Escape comes out byte for byte. The same reads
// through the decoder as the terminal feeds it (one read at a time, with pastes): no read of more
// than PASTE_BURST_BYTES gives a key, each paste's mark has its text, and no byte of a bracketed
// paste comes out as a key.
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

// Keys from whole reads: marks and their texts agree, and a burst that nothing was pending before
// and that holds no end of a bracketed paste is a paste only.
void check_reads(std::string_view bytes, size_t chunk) {
  hf::KeyDecoder decoder;
  int64_t now = 0;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    const std::string_view read = bytes.substr(at, chunk);
    now += 1000;  // past the gap that ends a burst, within the wait for a bracketed paste's end
    std::vector<uint8_t> keys;
    decoder.expire(now, keys);
    const size_t settled = keys.size();
    const bool burst = !decoder.holding() && read.size() > hf::PASTE_BURST_BYTES &&
                       read.find(hf::PASTE_END) == std::string_view::npos;
    decoder.feed_read(read, now, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
      const bool mark = keys[i] == 0 && i + 1 < keys.size() && keys[i + 1] == hf::SCAN_PASTE;
      if (keys[i] == 0 && i + 1 >= keys.size()) std::abort();  // a 0 without its scan code
      if (mark && decoder.take_paste().size() > hf::PASTE_KEPT_BYTES) std::abort();
      if (!mark && burst && i >= settled) std::abort();  // a byte of the burst came out as a key
      if (keys[i] == 0) ++i;
    }
  }
  std::vector<uint8_t> rest;
  decoder.expire(now + hf::PASTE_END_WAIT_MS, rest);
  for (size_t i = 0; i + 1 < rest.size(); ++i)
    if (rest[i] == 0 && rest[i + 1] == hf::SCAN_PASTE) decoder.take_paste();
  if (decoder.holding() || !decoder.take_paste().empty()) std::abort();  // a text without a mark
}

// Whatever was typed before it, nothing of a bracketed paste comes out as a key, however its
// bytes are cut into reads: after the typed keys comes its mark alone. (The Enter typed before it
// ends whatever sequence the typed part left open.)
void check_bracketed(std::string_view typed, std::string_view pasted) {
  if (pasted.find(hf::PASTE_END) != std::string_view::npos || typed.size() > 40) return;
  hf::KeyDecoder decoder;
  std::vector<uint8_t> keys;
  decoder.feed_read(std::string(typed) + "\r", 0, keys);
  if (decoder.holding()) return;  // what was typed began a paste of its own
  const size_t before = keys.size();
  for (size_t i = 0; i + 1 < before; ++i)  // and pastes it held are not this one
    if (keys[i] == 0 && keys[++i] == hf::SCAN_PASTE) decoder.take_paste();
  const std::string paste =
      std::string(hf::PASTE_START) + std::string(pasted) + std::string(hf::PASTE_END);
  for (size_t at = 0; at < paste.size(); at += 7)
    decoder.feed_read(std::string_view(paste).substr(at, 7), 1, keys);
  if (keys.size() != before + 2 || keys[before] != 0 || keys[before + 1] != hf::SCAN_PASTE)
    std::abort();
  if (decoder.take_paste() != pasted.substr(0, hf::PASTE_KEPT_BYTES)) std::abort();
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
  check_reads(bytes, chunk);
  const size_t split = bytes.size() / 4;
  check_bracketed(bytes.substr(0, split), bytes.substr(split));
  return 0;
}

// printable_text: a walk over the bytes that keeps whole, printable UTF-8 characters.
#include "base/printable_text.h"

#include <cstdint>

namespace hf {
namespace {

// The high half of the byte picks the first digit and the low half the second, so 0x1B becomes
// \x1b.
void escape(std::string& out, unsigned char byte) {
  constexpr char HEX[] = "0123456789abcdef";
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 0x0F];
}

// The length of the well-formed UTF-8 character at text[i] whose code point is printable (not
// C1), or 0.
std::size_t printable_character(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  uint32_t code = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only codes past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // A character cut off by the end of text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // Indexed by length, this rejects overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that
  // three bytes require.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed =
      code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  // C2 9B is well formed but decodes to 0x9B, a C1 control, so both its bytes end up escaped.
  if (!well_formed || (code >= 0x80 && code <= 0x9F)) return 0;
  return length;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? printable_character(text, i) : 0;
    if (length == 0) {
      escape(out, byte);
      // Only one byte is passed over, so a valid character right after a broken lead is still
      // kept.
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace hf

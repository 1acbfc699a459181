// The code page 437 tables: the 32 pictures of the control codes, the 128 upper codes, and the
// DEC line-drawing letters of the box pieces 0xB3 to 0xDA.
#include "platform/cp437.h"

#include <string_view>

namespace hf {
namespace {

constexpr std::u16string_view LOW_CODES = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u16string_view HIGH_CODES =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(LOW_CODES.size() == 32 && HIGH_CODES.size() == 128);

constexpr uint8_t FIRST_BOX_PIECE = 0xB3;
// 0xB3 │ to 0xDA ┌, each piece by its shape: x │, u ┤, k ┐, j ┘, m └, v ┴, w ┬, t ├, q ─, n ┼, l ┌.
constexpr std::string_view BOX_PIECES = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(BOX_PIECES.size() == 0xDA - FIRST_BOX_PIECE + 1);

}  // namespace

char32_t cp437_to_unicode(uint8_t c) {
  if (c < 0x20) return LOW_CODES[c];
  if (c == 0x7F) return U'⌂';
  if (c < 0x80) return c;
  return HIGH_CODES[c - 0x80];
}

char cp437_line_drawing(uint8_t c) {
  if (c >= 0xB0 && c <= 0xB2) return 'a';
  if (c == 0xDB) return '0';
  if (c >= FIRST_BOX_PIECE && c <= 0xDA) return BOX_PIECES[c - FIRST_BOX_PIECE];
  return 0;
}

char cp437_to_ascii(uint8_t c) {
  switch (c) {
    case 0x00:
      return ' ';
    case 0x18:
      return '^';
    case 0x19:
      return 'v';
    case 0x1A:
      return '>';
    case 0x1B:
      return '<';
    default:
      return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
}

}  // namespace hf

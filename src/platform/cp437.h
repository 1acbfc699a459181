// Code page 437, the PC's character set, as Unicode, with the stand-ins a terminal that cannot
// show Unicode uses instead: the DEC line-drawing set for the box pieces and plain ASCII.
#pragma once

#include <cstdint>

namespace hf {

// The Unicode character that code page 437 byte `c` shows; 0 shows as a space.
char32_t cp437_to_unicode(uint8_t c);

// The letter of the DEC special-graphics set that draws box piece `c` (a double-line piece as the
// single-line piece of the same shape; the shades as the checker board, the full block as a
// block), or 0 when `c` is not such a piece.
char cp437_line_drawing(uint8_t c);

// An ASCII stand-in for `c`: ASCII as itself, 0 as a space, the four arrows as ^ v > <, anything
// else as '?'.
char cp437_to_ascii(uint8_t c);

}  // namespace hf

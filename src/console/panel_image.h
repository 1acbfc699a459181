// The built-in panel image of rows 0-23: characters as code page 437 and attributes as runs.
#pragma once

#include <cstdint>

#include "base/screen.h"

namespace hf {

constexpr int PANEL_ROWS = 24;

// Character of (col, row) of the image, code page 437; attribute of that cell. Outside the
// image's 80 x 24 cells they give a space and attribute 0.
uint8_t panel_char(int col, int row);
uint8_t panel_attr(int col, int row);

// Paints the built-in panel image over rows 0-23 and blanks row 24 in ATTR_NORMAL.
void paint_template(Screen& screen);

}  // namespace hf

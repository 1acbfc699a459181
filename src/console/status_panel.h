// The status panel: every variable field of the panel drawn from RadioState, and the row-0 titles.
// Drawing reads the state and writes only the screen.
#pragma once

#include <cstdint>

#include "base/radio_state.h"
#include "base/screen.h"

namespace hf {

// Rewrites every variable field of the panel from radio.
void draw_status(const RadioState& radio, Screen& screen);

// Marks the title of function (0 VFO A, 1 VFO B, 2 memory) as active and the others as normal;
// any other function leaves the titles as they are.
void draw_titles(Screen& screen, uint8_t function);

}  // namespace hf

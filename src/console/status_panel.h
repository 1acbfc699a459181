// The status panel: every variable field of the panel drawn from RadioState, and the row-0 titles.
// Drawing reads the state and writes only the screen.
#pragma once

#include <array>
#include <cstdint>

#include "base/radio_state.h"
#include "base/screen.h"

namespace hf {

// Rewrites every variable field of the panel from radio.
void draw_status(const RadioState& radio, Screen& screen);

// What the status was last drawn from, and on which screen as it was then.
struct StatusDrawn {
  uint64_t screen_id = 0;  // no screen has id 0: nothing drawn yet
  std::array<uint32_t, SCREEN_ROWS> rows_written{};
  RadioState radio;
};

// The same cells as draw_status(radio, screen), but a field whose value is what `drawn` drew and
// whose row nothing has written since is left as it is; drawn becomes this drawing.
void draw_status(const RadioState& radio, Screen& screen, StatusDrawn& drawn);

// Marks the title of function (0 VFO A, 1 VFO B, 2 memory) as active and the others as normal;
// any other function leaves the titles as they are.
void draw_titles(Screen& screen, uint8_t function);

}  // namespace hf

// The status panel: every variable field of the panel drawn from RadioState.
#pragma once

#include "console/screen.h"
#include "core/radio_state.h"

namespace hf {

// Copies operating_mhz into the active function's stored frequency, then rewrites the fields.
void draw_status(RadioState& radio, Screen& screen);

}  // namespace hf

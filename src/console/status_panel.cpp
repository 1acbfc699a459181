// (placeholder)
#include "console/status_panel.h"
namespace hf {
void draw_status(RadioState&, Screen&) {}
}  // namespace hf

// (placeholder)
#include "console/panel_image.h"
namespace hf {
uint8_t panel_char(int, int) { return ' '; }
uint8_t panel_attr(int, int) { return 0; }
}  // namespace hf

// (placeholder until the console is built)
#include "console/screen.h"
namespace hf {
void put_text(Screen&, int16_t, int16_t, const char*, int16_t) {}
void paint_template(Screen&) {}
void set_cursor_mode(Screen&, int16_t) {}
void place_prompt_cursor(Screen&, int16_t, int16_t) {}
}  // namespace hf

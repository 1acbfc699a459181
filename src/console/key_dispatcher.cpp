// (placeholder)
#include "console/key_dispatcher.h"
#include "core/controller.h"
namespace hf {
void handle_key(Controller& c) {
  int16_t empty;
  ring_get(c.key_ring, empty);
}
bool read_prompt_line(Controller&, char* line, size_t) { line[0] = 0; return true; }
bool read_prompt_key(Controller&, uint8_t& key) { key = 0; return true; }
}  // namespace hf

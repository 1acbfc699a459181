// (placeholder)
#include "link/reply_parser.h"
#include "core/controller.h"
namespace hf {
double parse_number_field(const char*, int16_t, int16_t) { return 0; }
void handle_reply(Controller& c) { c.pending_replies.fetch_sub(1); }
bool discard_deaf_ring(Controller&) { return false; }
}  // namespace hf

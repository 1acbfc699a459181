// (placeholder)
#include "core/controller.h"
namespace hf {
void start_up(Controller&) {}
void query_radio(Controller&) {}
void shut_down(Controller& c, int code) { c.ended = true; c.exit_code = code; }
bool main_loop_pass(Controller&) { return false; }
int run_main_loop(Controller&) { return 0; }
bool wait_for_key(Controller&) { return false; }
}  // namespace hf

// (placeholder)
#include "link/command_encoder.h"
namespace hf {
const char* const command_table[COMMAND_COUNT] = {};
void send_command(CommandSink&, CommandCode, int16_t, double) {}
}  // namespace hf

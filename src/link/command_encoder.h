// The command encoder: every outgoing command is named by its code and turned into the exact
// text the transceiver reads.
#pragma once

#include <cstdint>

#include "base/command_codes.h"
#include "platform/serial_driver.h"

namespace hf {

// Composes the command text for (code, value, number) and hands it to sink.send_text once, or
// sends nothing for codes 6, 12 and codes outside 0-22.
void send_command(CommandSink& sink, CommandCode code, int16_t value, double number);

}  // namespace hf

// The command encoder: every outgoing command is named by its code and turned into the exact
// text the transceiver reads.
#pragma once

#include <cstdint>

#include "base/command_codes.h"
#include "base/radio_model.h"
#include "platform/serial_driver.h"

namespace hf {

// Composes the command text for (code, value, number) in model's dialect and hands it to
// sink.send_text once, or sends nothing for a code the dialect does not have.
void send_command(CommandSink& sink, const RadioModel& model, CommandCode code, int16_t value,
                  double number);
// The same in the classic dialect (which has no ID, MW, FR or FT).
void send_command(CommandSink& sink, CommandCode code, int16_t value, double number);

}  // namespace hf

// The command encoder: every outgoing command is named by its code and turned into the exact
// text the transceiver reads.
#pragma once

#include <cstdint>

#include "link/serial_driver.h"

namespace hf {

using CommandCode = int16_t;

constexpr int COMMAND_COUNT = 23;
extern const char* const command_table[COMMAND_COUNT];

enum : CommandCode {
  CMD_AI = 0,
  CMD_DN = 1,
  CMD_UP = 2,
  CMD_FA = 3,
  CMD_FB = 4,
  CMD_FN = 5,
  CMD_ID = 6,
  CMD_IF = 7,
  CMD_LK = 8,
  CMD_MC = 9,
  CMD_MD = 10,
  CMD_MR = 11,
  CMD_MW = 12,
  CMD_RC = 13,
  CMD_RD = 14,
  CMD_RU = 15,
  CMD_RT = 16,
  CMD_RX = 17,
  CMD_TX = 18,
  CMD_SC = 19,
  CMD_SP = 20,
  CMD_VR = 21,
  CMD_XT = 22,
};

// Composes the command text for (code, value, number) and hands it to sink.send_text once, or
// sends nothing for codes 6, 12 and codes outside 0-22.
void send_command(CommandSink& sink, CommandCode code, int16_t value, double number);

}  // namespace hf

// The network clients' place in the main loop: what the server received is answered by the
// protocol hub, the clients' sets go to the radio through the command encoder in the order they
// came, and row 24 says briefly when a client came or went.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "net/rigctl_protocol.h"
#include "platform/platform.h"

namespace hf {

struct Controller;

// How long a row-24 message about a client stays.
constexpr int64_t CLIENT_MESSAGE_MS = 5000;

struct RigctlService {
  explicit RigctlService(ClientServer& s) : server(s) {}
  ClientServer& server;
  net::RigctlHub hub;
  // The row-24 text last written here and when it goes; it is blanked only if still shown.
  std::array<Cell, SCREEN_COLS> message_row{};
  int64_t message_until_ms = -1;
};

// One round: takes the server's events, answers them, sends the resulting commands and updates
// row 24. Never waits.
void service_rigctl(Controller& c, RigctlService& service);
// The panel is ending: every client is let go, and a transmit a client left on is switched off.
void end_rigctl(Controller& c, RigctlService& service);

}  // namespace hf

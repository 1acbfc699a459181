// The network clients' place in the main loop: what the server received is answered by the
// protocol hub, the clients' sets go to the radio through the command encoder in the order they
// came, and row 24 says briefly when a client came or went.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "base/screen.h"
#include "io/platform.h"
#include "net/rigctl_protocol.h"

namespace hf {

struct Controller;

// How long a row-24 message about a client stays.
constexpr int64_t CLIENT_MESSAGE_MS = 5000;

// Commands sent per round, and none while the link is backed up (link_backed_up); the rest wait in
// order, so that a client's burst of sets holds the operator's keys no longer than a couple of
// commands take on the line.
constexpr std::size_t COMMANDS_PER_ROUND = 2;
// Commands waiting at most (about two seconds of the line); a client whose sets would go beyond
// is closed.
constexpr std::size_t MAX_WAITING_COMMANDS = 64;

struct RigctlService {
  explicit RigctlService(ClientServer& s) : server(s) {}
  ClientServer& server;
  net::RigctlHub hub;
  std::deque<net::RadioCommand> waiting;  // in the order the clients' sets came
  // The row-24 text last written here and when it goes; it is blanked only if still shown.
  std::array<Cell, SCREEN_COLS> message_row{};
  int64_t message_until_ms = -1;
};

// One round: takes the server's events, answers them, sends up to COMMANDS_PER_ROUND of the
// commands waiting and updates row 24. Never waits.
void service_rigctl(Controller& c, RigctlService& service);
// True while commands wait: the loop comes back for them without sleeping (unless the link is
// backed up: then it waits for the line).
inline bool rigctl_busy(const RigctlService& s) {
  return !s.waiting.empty();
}
// The panel is ending: every client is let go, and a transmit a client left on is switched off;
// sets still waiting are dropped, so that this goes out within the ending's bound.
void end_rigctl(Controller& c, RigctlService& service);

}  // namespace hf

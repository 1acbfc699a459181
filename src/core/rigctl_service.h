// The network clients' place in the main loop: what the server received is answered by the
// protocol hub, the clients' sets wait in a queue of each client's own and go to the radio
// through apply_effects a few a round, and row 24 says briefly when a client came or went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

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
// Commands one client may have waiting (about two seconds of the line); while its queue is full
// the client's socket is not read (it is slowed, not closed). One client's queue never counts
// against another's.
constexpr std::size_t MAX_WAITING_COMMANDS = 64;

// A client's commands on their way to the radio, and its departure, which is told once the
// commands it sent before leaving have gone out.
struct ClientQueue {
  std::deque<net::RadioCommand> waiting;
  std::string unread;   // bytes received while the queue was full, not yet given to the hub
  bool paused = false;  // its socket is not read meanwhile
  bool gone = false;
  bool quit = false;       // it left by its own q
  std::string gone_text;   // "rigctld client 3 lost"
  std::string gone_count;  // " (2 clients)"
};

struct RigctlService {
  explicit RigctlService(ClientServer& s) : server(s) {}
  ClientServer& server;
  net::RigctlHub hub;
  std::map<int, ClientQueue> queues;  // clients with commands waiting or a departure to tell
  int last_served = 0;                // the client served last, for taking turns
};

// One round: takes the server's events, answers them, sends up to COMMANDS_PER_ROUND of the
// commands waiting (the clients taking turns) and tells of departures. Never waits.
void service_rigctl(Controller& c, RigctlService& service);
// True while commands wait: the loop comes back for them without sleeping (unless the link is
// backed up: then it waits for the line).
bool rigctl_busy(const RigctlService& s);
// The panel is ending: every client is let go, and the sets still waiting are dropped, so that
// the ending's RX; goes out within its bound.
void end_rigctl(Controller& c, RigctlService& service);

}  // namespace hf

// Joins the network server, the protocol hub and the serial driver. The clients' commands wait in
// one queue in the order they came and go out a few per round, between the operator's keys.
#include "core/rigctl_service.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/controller.h"
#include "link/command_encoder.h"

namespace hf {
namespace {

constexpr int16_t STATUS_ROW = 24;
constexpr uint8_t ATTR_STATUS = 0x0E;  // yellow, as the serial driver's messages

void queue(RigctlService& s, const std::vector<net::RadioCommand>& commands) {
  s.waiting.insert(s.waiting.end(), commands.begin(), commands.end());
}

// Up to `most` commands, and none while the link is backed up: they wait here, where a client
// that floods is noticed.
void send_waiting(Controller& c, RigctlService& s, std::size_t most) {
  for (; most > 0 && !s.waiting.empty() && !link_backed_up(c); --most) {
    const net::RadioCommand command = s.waiting.front();
    s.waiting.pop_front();
    send_radio_command(c, Command{command.code, command.value, command.number});
  }
}

std::string count_text(std::size_t clients) {
  return std::to_string(clients) + (clients == 1 ? " client" : " clients");
}

void show(Controller& c, RigctlService& s, const std::string& message) {
  char row[SCREEN_COLS + 1];
  std::memset(row, ' ', SCREEN_COLS);
  std::memcpy(row, message.data(), std::min<std::size_t>(message.size(), SCREEN_COLS));
  row[SCREEN_COLS] = '\0';
  put_text(c.screen, 0, STATUS_ROW, row, ATTR_STATUS);
  for (int col = 0; col < SCREEN_COLS; ++col) s.message_row[col] = c.screen.at(col, STATUS_ROW);
  s.message_until_ms = c.clock.monotonic_ms() + CLIENT_MESSAGE_MS;
}

// Blanks row 24 once the message's time is up, unless something else was written there since.
void expire_message(Controller& c, RigctlService& s) {
  if (s.message_until_ms < 0 || c.clock.monotonic_ms() < s.message_until_ms) return;
  s.message_until_ms = -1;
  for (int col = 0; col < SCREEN_COLS; ++col)
    if (!(c.screen.at(col, STATUS_ROW) == s.message_row[col])) return;
  char blank[SCREEN_COLS + 1];
  std::memset(blank, ' ', SCREEN_COLS);
  blank[SCREEN_COLS] = '\0';
  put_text(c.screen, 0, STATUS_ROW, blank, ATTR_NORMAL);
}

// A client is gone: its transmit, if it left it on, is switched off after the sets it made.
void finish(Controller& c, RigctlService& s, int client, const std::string& why) {
  const std::vector<net::RadioCommand> safe = s.hub.close(client, c.clock.monotonic_ms());
  queue(s, safe);
  std::string message = "rigctld client " + std::to_string(client) + " " + why;
  if (!safe.empty()) message += ", transmitter switched off";
  show(c, s, message + " (" + count_text(s.hub.client_count()) + ")");
}

void received(Controller& c, RigctlService& s, int client, const std::string& bytes) {
  const net::SessionOutput out = s.hub.receive(client, bytes, c.radio, c.clock.monotonic_ms());
  if (s.waiting.size() + out.commands.size() > MAX_WAITING_COMMANDS) {
    s.server.close(client);
    finish(c, s, client, "closed: it sends sets faster than the radio takes them");
    return;
  }
  queue(s, out.commands);
  if (!out.answer.empty() && !s.server.send(client, out.answer)) {
    finish(c, s, client, "closed: it stopped reading its answers");
  } else if (out.quit) {
    s.server.close(client);
    finish(c, s, client, "left");
  }
}

}  // namespace

void service_rigctl(Controller& c, RigctlService& s) {
  s.hub.observe(c.radio, c.clock.monotonic_ms());
  for (const ServerEvent& e : s.server.take_events()) {
    // What comes after a client was let go in this round is not for anyone.
    if (e.kind != ServerEvent::Kind::connected && e.kind != ServerEvent::Kind::refused &&
        !s.hub.is_open(e.client))
      continue;
    switch (e.kind) {
      case ServerEvent::Kind::connected:
        s.hub.open(e.client);
        show(c, s,
             "rigctld client " + std::to_string(e.client) + " connected from " + e.data + " (" +
                 count_text(s.hub.client_count()) + ")");
        break;
      case ServerEvent::Kind::received:
        received(c, s, e.client, e.data);
        break;
      case ServerEvent::Kind::closed:
        finish(c, s, e.client, e.data);
        break;
      case ServerEvent::Kind::refused:
        show(c, s, "rigctld: refused " + e.data + ", too many clients");
        break;
    }
  }
  send_waiting(c, s, COMMANDS_PER_ROUND);
  expire_message(c, s);
}

// Sets still waiting are dropped: the ending writes out what is queued for a second at most, and
// what switches a transmitter off must be within it.
void end_rigctl(Controller& c, RigctlService& s) {
  s.waiting.clear();
  for (const int client : s.hub.open_clients()) {
    queue(s, s.hub.close(client, c.clock.monotonic_ms()));
    s.server.close(client);
  }
  for (const net::RadioCommand& command : s.waiting)
    send_radio_command(c, Command{command.code, command.value, command.number});
  s.waiting.clear();
}

}  // namespace hf

// Joins the network server, the protocol hub and the controller. Each client's commands wait in a
// queue of its own, in the order it sent them; the clients take turns, a few commands a round,
// between the operator's keys. Everything goes out through apply_effects, which keeps the
// transmit book: a client that leaves without q while it holds the transmitter has RX; sent for
// it once the sets it made before have gone out.
#include "core/rigctl_service.h"

#include <vector>

#include "core/controller.h"

namespace hf {
namespace {

std::string count_text(std::size_t clients) {
  return std::to_string(clients) + (clients == 1 ? " client" : " clients");
}

void show(Controller& c, const std::string& message) {
  Effects e;
  e.status = {RowWriter::clients, message, CLIENT_MESSAGE_MS};
  apply_effects(c, e, Origin::panel());
}

// The client is gone: nothing more of it is read; the commands it sent before still go out, then
// its departure is told.
void finish(RigctlService& s, int client, bool quit, const std::string& why) {
  if (!s.hub.is_open(client)) return;
  s.hub.close(client);
  ClientQueue& q = s.queues[client];
  q.gone = true;
  q.quit = quit;
  q.unread.clear();  // lines it sent beyond what its queue took are not run for a client gone
  q.gone_text = "rigctld client " + std::to_string(client) + " " + why;
  q.gone_count = " (" + count_text(s.hub.client_count()) + ")";
}

// The hub learns what the panel's book says of the transmitter before it answers.
void tell_transmitter(Controller& c, RigctlService& s) {
  s.hub.set_transmitter(c.transmit.keyed_at_ms >= 0, c.transmit.rx_owed, c.clock.monotonic_ms());
}

// A frequency set (FA, FB with a frequency) or a mode set; what changes which VFO the sets reach
// or whether the radio transmits is a barrier no set is moved across.
bool is_set(const net::RadioCommand& c) {
  return ((c.code == CMD_FA || c.code == CMD_FB) && c.value == 1) || c.code == CMD_MD;
}
bool is_barrier(const net::RadioCommand& c) {
  return c.code == CMD_FN || c.code == CMD_TX || c.code == CMD_RX || c.code == CMD_SP;
}

// Latest wins: a set takes the place of the same kind of set still waiting in the client's queue
// (nothing that changes the VFO or the transmitter between them), so a tracking client's stream
// of frequencies costs the line one set, the latest.
void queue_command(ClientQueue& q, const net::RadioCommand& command) {
  if (is_set(command)) {
    for (auto it = q.waiting.rbegin(); it != q.waiting.rend() && !is_barrier(*it); ++it) {
      if (it->code == command.code && is_set(*it)) {
        *it = command;
        return;
      }
    }
  }
  q.waiting.push_back(command);
}

// What a batch of a client's lines led to: the answers, one write for all of them, and whether
// the client asked to leave.
struct Answered {
  std::string answer;
  bool quit = false;
};

// Gives the hub the lines of bytes while the client's queue has room; the commands join its queue,
// which is made when the first command comes (a client that only reads has none). Returns the
// bytes taken.
std::size_t give_lines(Controller& c, RigctlService& s, int client, std::string_view bytes,
                       Answered& done) {
  auto it = s.queues.find(client);
  std::size_t taken = 0;
  while (taken < bytes.size() && !done.quit &&
         (it == s.queues.end() || it->second.waiting.size() < MAX_WAITING_COMMANDS)) {
    const std::size_t newline = bytes.find('\n', taken);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
    const std::string_view line = bytes.substr(taken, end - taken);
    taken = end;
    tell_transmitter(c, s);
    const net::SessionOutput out = s.hub.receive(client, line, c.radio, c.clock.monotonic_ms());
    if (!out.commands.empty() && it == s.queues.end()) it = s.queues.try_emplace(client).first;
    for (const net::RadioCommand& command : out.commands) queue_command(it->second, command);
    done.answer += out.answer;
    done.quit = out.quit;
  }
  return taken;
}

// Writes the answers and lets a client that asked go. Bytes not taken wait in the client's queue
// and its socket is not read until the queue has room again: a client that outruns the line is
// slowed, not closed, and waits for the answers to its own lines in order.
void answer_lines(RigctlService& s, int client, const Answered& done) {
  if (!done.answer.empty() && !s.server.send(client, done.answer)) {
    finish(s, client, false, "closed: it stopped reading its answers");
  } else if (done.quit) {
    s.server.close(client);
    finish(s, client, true, "left");
  }
  auto it = s.queues.find(client);
  if (it == s.queues.end()) return;  // nothing of it waits, and it was never paused
  ClientQueue& q = it->second;
  if (q.gone) q.unread.clear();
  const bool paused = !q.unread.empty();
  if (paused != q.paused) s.server.pause_reading(client, paused);
  q.paused = paused;
}

// The bytes waiting in the client's queue, while the queue has room.
void take_lines(Controller& c, RigctlService& s, int client) {
  ClientQueue& q = s.queues[client];
  Answered done;
  q.unread.erase(0, give_lines(c, s, client, q.unread, done));
  answer_lines(s, client, done);
}

// A client with bytes waiting gets the new ones behind them; else they are answered from where
// they came in, and what its queue has no room for is kept in it.
void received(Controller& c, RigctlService& s, int client, const std::string& bytes) {
  if (auto it = s.queues.find(client); it != s.queues.end() && !it->second.unread.empty()) {
    it->second.unread += bytes;
    take_lines(c, s, client);
    return;
  }
  Answered done;
  const std::size_t taken = give_lines(c, s, client, bytes, done);
  if (taken < bytes.size() && !done.quit) s.queues[client].unread.assign(bytes, taken);
  answer_lines(s, client, done);
}

// The next client after `after` with something to do, in the order of their ids, or -1.
int next_client(const RigctlService& s, int after) {
  auto it = s.queues.upper_bound(after);
  if (it == s.queues.end()) it = s.queues.begin();
  return it == s.queues.end() ? -1 : it->first;
}

// A departure whose client has no command waiting any more is told; a queue with nothing left in
// it goes.
void tell_departure(Controller& c, RigctlService& s, int client) {
  auto it = s.queues.find(client);
  if (it == s.queues.end() || !it->second.waiting.empty() || !it->second.unread.empty()) return;
  if (it->second.gone) {
    const ClientQueue q = std::move(it->second);
    s.queues.erase(it);
    client_departed(c, client, q.quit, q.gone_text, q.gone_count);
  } else {
    s.queues.erase(it);
  }
}

// Up to `most` commands, the clients taking turns, and none while the link is backed up: they
// wait here, where a client that floods is noticed.
void send_waiting(Controller& c, RigctlService& s, std::size_t most) {
  for (; most > 0 && !c.ended && !link_backed_up(c); --most) {
    const int client = next_client(s, s.last_served);
    if (client < 0) return;
    s.last_served = client;
    ClientQueue& q = s.queues[client];
    if (!q.waiting.empty()) {
      const net::RadioCommand command = q.waiting.front();
      q.waiting.pop_front();
      Effects e;
      e.commands.push(command.code, command.value, command.number);
      apply_effects(c, e, Origin::of_client(client));
      take_lines(c, s, client);
    } else {
      ++most;  // nothing of it to send: telling costs no line time
    }
    tell_departure(c, s, client);
  }
}

}  // namespace

bool rigctl_busy(const RigctlService& s) {
  for (const auto& [client, q] : s.queues)
    if (!q.waiting.empty() || q.gone) return true;
  return false;
}

void service_rigctl(Controller& c, RigctlService& s) {
  tell_transmitter(c, s);
  s.hub.observe(c.radio, c.clock.monotonic_ms());
  for (const ServerEvent& e : s.server.take_events()) {
    // What comes after a client was let go in this round is not for anyone.
    if (e.client != 0 && e.kind != ServerEvent::Kind::connected && !s.hub.is_open(e.client))
      continue;
    switch (e.kind) {
      case ServerEvent::Kind::connected:
        s.hub.open(e.client);
        show(c, "rigctld client " + std::to_string(e.client) + " connected from " + e.data + " (" +
                    count_text(s.hub.client_count()) + ")");
        break;
      case ServerEvent::Kind::received:
        received(c, s, e.client, e.data);
        break;
      case ServerEvent::Kind::closed:
        finish(s, e.client, false, e.data);
        break;
      case ServerEvent::Kind::refused:
        show(c, "rigctld: refused " + e.data + ", too many clients");
        break;
      case ServerEvent::Kind::not_allowed:
        show(c, "rigctld: refused " + e.data + ", not in --rigctld-allow");
        break;
    }
  }
  // Departures with nothing left to send are told at once, even while the line is backed up.
  std::vector<int> idle;
  for (const auto& [client, q] : s.queues)
    if (q.waiting.empty()) idle.push_back(client);
  for (const int client : idle) tell_departure(c, s, client);
  send_waiting(c, s, COMMANDS_PER_ROUND);
}

// Sets still waiting are dropped: the ending writes out what is queued for a second at most, and
// the RX; that switches a transmitter off must be within it (shut_down sends it).
void end_rigctl(Controller&, RigctlService& s) {
  s.queues.clear();
  for (const int client : s.hub.open_clients()) {
    s.hub.close(client);
    s.server.close(client);
  }
}

}  // namespace hf

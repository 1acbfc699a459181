// The receive path's rule, once: room, the deaf ring, the held bytes, and the reply taken out.
#include "base/receive_path.h"

#include <cstring>

namespace hf {

void receive_clear(ReceivePath& path) {
  ring_clear(path.rx_ring);
  path.pending_replies = 0;
  path.dropping_overlong_reply = false;
  for (int port = 0; port < RECEIVE_PORTS; ++port) receive_port_lost(path, port);
}

bool receive_byte(ReceivePath& path, uint8_t byte) {
  if (ring_put(path.rx_ring, byte) != 0) return false;
  if (byte == ';') ++path.pending_replies;
  return true;
}

// Every ";" in the ring is counted as it is stored, and uncounted as it is taken.
bool ring_deaf(const ReceivePath& path) {
  return ring_count(path.rx_ring) == RING_CAPACITY && path.pending_replies == 0;
}

void receive_held_bytes(ReceivePath& path) {
  for (PortIntake& in : path.ports) {
    while (in.held_from < in.held_to && receive_byte(path, in.held[in.held_from])) ++in.held_from;
  }
}

// A port that discards (or would, the ring being deaf) reads as much as it can: what it reads up
// to the next ";" is dropped anyway.
size_t receive_room(const ReceivePath& path, int port) {
  const PortIntake& in = path.ports[port];
  if (in.held_from < in.held_to) return 0;
  if (in.discarding || ring_deaf(path)) return RING_CAPACITY;
  return static_cast<size_t>(RING_CAPACITY - ring_count(path.rx_ring));
}

size_t receive_bytes(ReceivePath& path, int port, const uint8_t* bytes, size_t count) {
  const size_t room = receive_room(path, port);
  if (count > room) count = room;
  if (count == 0) return 0;
  PortIntake& in = path.ports[port];
  if (!in.discarding && ring_deaf(path)) in.discarding = true;
  size_t i = 0;
  if (in.discarding) {
    const void* end = std::memchr(bytes, ';', count);
    if (end == nullptr) return count;
    in.discarding = false;
    i = static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes);  // the ";" is kept
  }
  while (i < count && receive_byte(path, bytes[i])) ++i;
  in.held_from = 0;
  in.held_to = count - i;
  std::memcpy(in.held, bytes + i, in.held_to);
  return count;
}

void receive_port_lost(ReceivePath& path, int port) {
  PortIntake& in = path.ports[port];
  in.discarding = false;
  in.held_from = in.held_to = 0;
}

bool take_reply(ReceivePath& path, ReplyText& reply) {
  reply.length = 0;
  if (path.pending_replies > 0) --path.pending_replies;
  bool complete = false;
  for (;;) {
    int16_t empty = 0;
    const uint8_t byte = ring_get(path.rx_ring, empty);
    if (empty != 0) break;  // no ";": the precondition was not met
    if (byte == ';') {
      complete = true;
      break;
    }
    if (reply.length < sizeof reply.text) reply.text[reply.length++] = static_cast<char>(byte);
  }
  if (path.dropping_overlong_reply) {
    path.dropping_overlong_reply = false;  // that was the rest of a reply whose start is gone
    return false;
  }
  return complete;
}

bool discard_deaf_ring(ReceivePath& path) {
  if (!ring_deaf(path)) return false;
  ring_clear(path.rx_ring);
  path.dropping_overlong_reply = true;
  return true;
}

}  // namespace hf

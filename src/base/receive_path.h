// The receive path: the bytes the radio's ports deliver go in, whole replies come out. It holds
// rx_ring (255 bytes at most), counts the complete replies in it (pending_replies), and owns the
// one rule for what does not fit:
// - a port is read no further than the ring has room for; the rest waits in the device;
// - a ring full without a ";" (deaf) can complete no reply: the main loop drops what it holds
//   (discard_deaf_ring) and the port drops what it reads up to the next ";", as fast as it comes;
//   that ";" ends the dropped reply, and the reply it ends is dropped whole (take_reply);
// - bytes a port read that find no room (what follows that ";") are held for it and go in before
//   anything newer of that port, as soon as there is room.
// The controller owns one; the serial link is handed it and feeds it what it reads. Pure: no
// device, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_ring.h"

namespace hf {

constexpr int RECEIVE_PORTS = 2;  // COM1 and COM2, as the link numbers them (0 and 1)

// What the path keeps for one port between two reads.
struct PortIntake {
  bool discarding = false;  // dropping what comes, up to the next ";"
  uint8_t held[RING_CAPACITY] = {};
  size_t held_from = 0;
  size_t held_to = 0;
};

struct ReceivePath {
  ByteRing rx_ring;
  int16_t pending_replies = 0;           // the ";" in rx_ring: replies ready to be taken
  bool dropping_overlong_reply = false;  // the next reply is the rest of one that was discarded
  PortIntake ports[RECEIVE_PORTS];
};

// Empties the ring and forgets every port's held bytes and state.
void receive_clear(ReceivePath& path);

// Stores one byte and counts a ";". False (and nothing changed) when the ring holds 255 bytes.
bool receive_byte(ReceivePath& path, uint8_t byte);

// True when rx_ring is full and holds no ";": no reply in it can ever complete.
bool ring_deaf(const ReceivePath& path);

// Moves the bytes each port holds into the ring, as far as there is room. Before each wait.
void receive_held_bytes(ReceivePath& path);

// How many bytes a read of port may take now (at most RING_CAPACITY); 0: leave them in the
// device (the port still holds bytes, or the ring is full of replies not yet taken).
size_t receive_room(const ReceivePath& path, int port);

// Takes the bytes just read from port: into the ring as far as they fit, the rest held, or
// dropped while the port is discarding. Returns how many it took, which is count whenever count
// is no more than receive_room said.
size_t receive_bytes(ReceivePath& path, int port, const uint8_t* bytes, size_t count);

// The port's device went away: what it held or was dropping is forgotten.
void receive_port_lost(ReceivePath& path, int port);

// One reply taken out of the ring, without its ";".
struct ReplyText {
  char text[RING_CAPACITY];  // the first length bytes
  size_t length = 0;
  std::string_view view() const { return {text, length}; }
};

// Takes the next reply out of rx_ring, up to and including its ";", and counts it off
// pending_replies. False when that reply is to be dropped (the rest of one whose start was
// discarded). Precondition: pending_replies > 0.
bool take_reply(ReceivePath& path, ReplyText& reply);

// When the ring is deaf, drops what it holds, so that later replies are received again, and has
// the reply its bytes belong to dropped whole. True when it discarded.
bool discard_deaf_ring(ReceivePath& path);

}  // namespace hf

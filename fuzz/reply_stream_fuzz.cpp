// Fuzz target: any byte stream from the radio through the receive step, the full-ring rules and
// the reply parser into the radio state and the screen model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/controller.h"
#include "fakes.h"
#include "link/reply_parser.h"
#include "platform/serial_link.h"

namespace {

// What the main loop does with the receive side: one reply per pass, or the deaf-ring discard.
void consume(hf::Controller& c) {
  if (c.pending_replies.load() > 0)
    hf::handle_reply(c);
  else
    hf::discard_deaf_ring(c);
}

void check(const hf::Controller& c) {
  if (hf::ring_count(c.rx_ring) > hf::RING_CAPACITY || c.pending_replies.load() < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf::testing::Rig rig;
  hf::Controller& c = rig.c;
  // The first byte chooses a pending copy, so the copy path is reached too.
  if (size > 0) c.copy_target = data[0] % 5;
  for (size_t i = 0; i < size; ++i) {
    int tries = 0;
    // A full ring makes the receiver wait for room; the main loop makes it.
    while (!hf::receive_byte(c.rx_ring, c.pending_replies, data[i])) {
      consume(c);
      check(c);
      if (++tries > 300) std::abort();  // the program would be deaf for good
    }
  }
  while (c.pending_replies.load() > 0) consume(c);
  check(c);
  for (const std::string& text : rig.serial.sent) {
    if (text.empty() || text.back() != ';' || text.size() > 255) std::abort();
  }
  return 0;
}

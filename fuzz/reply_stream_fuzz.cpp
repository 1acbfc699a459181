// Fuzz target: any byte stream from the radio through the receive path (room, the deaf ring, the
// held bytes), read in chunks of any size as a device gives them, with the main loop taking one
// reply or making the deaf-ring discard each turn, then through the reply parser into the radio
// state, the screen model and the commands a copy sends. The first byte chooses a pending copy,
// the dialect (bit 6) and the chunking; with its top bit set the stream is split over both ports.
//
// Checked: the ring never holds more than 255 bytes and pending_replies is always the count of its
// ";"; the path never stops taking bytes; and, on one port, exactly the replies of the stream that
// fit (254 characters at most before their ";") come out, whole and in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/receive_path.h"
#include "core/controller.h"
#include "fakes.h"
#include "link/reply_parser.h"

namespace {

void check(const hf::ReceivePath& p) {
  const int count = hf::ring_count(p.rx_ring);
  if (count > hf::RING_CAPACITY) std::abort();
  int semicolons = 0;
  for (int i = 0; i < count; ++i)
    semicolons += p.rx_ring.data[static_cast<uint8_t>(p.rx_ring.head + i)] == ';';
  if (semicolons != p.pending_replies) std::abort();
}

// The replies of a one-port stream that the path must hand out.
std::vector<std::string> fitting_replies(const uint8_t* data, size_t size) {
  std::vector<std::string> replies;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != ';') {
      current.push_back(static_cast<char>(data[i]));
      continue;
    }
    if (current.size() < static_cast<size_t>(hf::RING_CAPACITY)) replies.push_back(current);
    current.clear();
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  hf::testing::Rig rig;
  hf::Controller& c = rig.c;
  hf::ReceivePath& path = c.receive;
  c.copy_target = data[0] % 5;
  const bool two_ports = (data[0] & 0x80) != 0;
  // Bit 6 reads the stream in the newer dialect (its layouts by shape, FR/FT, hex modes).
  c.radio.dialect = (data[0] & 0x40) != 0 ? hf::Dialect::newer : hf::Dialect::classic;
  uint32_t chunking = 0x9E3779B9u * (data[0] | 1u);
  ++data;
  --size;
  const std::vector<std::string> expected = fitting_replies(data, size);
  std::vector<std::string> delivered;

  // Each port's share of the stream: one port has it all, two take turns by chunk.
  size_t at[2] = {0, 0};
  std::vector<uint8_t> stream[2];
  for (size_t i = 0; i < size;) {
    chunking = chunking * 1664525u + 1013904223u;
    const size_t n = std::min<size_t>(size - i, 1 + (chunking >> 16) % 300);
    stream[two_ports ? (chunking >> 8) & 1 : 0].insert(
        stream[two_ports ? (chunking >> 8) & 1 : 0].end(), data + i, data + i + n);
    i += n;
  }

  const auto consume = [&] {
    if (path.pending_replies > 0) {
      hf::ReplyText reply;
      if (hf::take_reply(path, reply)) {
        delivered.emplace_back(reply.view());
        hf::apply_effects(c, hf::parse_reply(reply.view(), c.radio, c.copy_target));
      }
    } else {
      hf::discard_deaf_ring(path);
    }
  };
  const auto held = [&] {
    return path.ports[0].held_to - path.ports[0].held_from + path.ports[1].held_to -
           path.ports[1].held_from;
  };
  // A turn as the program makes it: the held bytes go in before the wait, each port is read as
  // far as the path takes (once or twice: the loop also takes what waits before it draws), then
  // the main loop's pass.
  for (int idle = 0; at[0] < stream[0].size() || at[1] < stream[1].size() || held() > 0 ||
                     path.pending_replies > 0;) {
    bool moved = false;
    chunking = chunking * 1664525u + 1013904223u;
    for (uint32_t round = 0, rounds = 1 + ((chunking >> 4) & 1); round < rounds; ++round) {
      hf::receive_held_bytes(path);
      for (int port = 0; port < 2; ++port) {
        const size_t room = hf::receive_room(path, port);
        const size_t left = stream[port].size() - at[port];
        if (room == 0 || left == 0) continue;
        chunking = chunking * 1664525u + 1013904223u;
        const size_t n = std::min({room, left, size_t{1} + (chunking >> 16) % 300});
        if (hf::receive_bytes(path, port, stream[port].data() + at[port], n) != n) std::abort();
        at[port] += n;
        moved = true;
      }
      check(path);
    }
    const int16_t before = path.pending_replies;
    const int count_before = hf::ring_count(path.rx_ring);
    consume();
    check(path);
    moved = moved || path.pending_replies != before || hf::ring_count(path.rx_ring) != count_before;
    idle = moved ? 0 : idle + 1;
    if (idle > 2) std::abort();  // the path would be deaf for good
  }
  if (!two_ports && delivered != expected) std::abort();
  for (const std::string& text : rig.serial.sent) {
    if (text.empty() || text.back() != ';' || text.size() > 255) std::abort();
  }
  return 0;
}

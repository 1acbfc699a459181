// The receive path without a device: what a port reads beyond the ring's room is held and goes
// in first, a deaf ring makes the port drop up to the next ";", and a lost port forgets both.
#include "base/receive_path.h"

#include <gtest/gtest.h>

#include <string>

namespace hf {
namespace {

size_t give(ReceivePath& p, int port, const std::string& bytes) {
  return receive_bytes(p, port, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string next_reply(ReceivePath& p) {
  ReplyText reply;
  if (p.pending_replies == 0) return "<none>";
  return take_reply(p, reply) ? std::string(reply.view()) : "<dropped>";
}

// A port is read no further than the room: a ring full of replies leaves both in their devices.
TEST(ReceivePath, FullRingOfRepliesLeavesTheBytesInTheDevice) {
  ReceivePath p;
  std::string replies;
  while (replies.size() < 252) replies += "LK1;";
  replies += "FA1;";
  EXPECT_EQ(give(p, 0, replies), size_t{RING_CAPACITY}) << "no more than the room is taken";
  EXPECT_EQ(receive_room(p, 0), 0u);
  EXPECT_EQ(receive_room(p, 1), 0u);
  EXPECT_EQ(give(p, 1, "ID;"), 0u);
  EXPECT_EQ(next_reply(p), "LK1");
  EXPECT_EQ(receive_room(p, 1), 4u);
}

// What a discarding port read after the ";" that ends the dropped reply finds the ring still full:
// it is held, keeps the port's newer bytes in the device, and goes in first once there is room.
TEST(ReceivePath, BytesAfterTheDroppedReplyAreHeldAndGoInFirst) {
  ReceivePath p;
  EXPECT_EQ(give(p, 0, std::string(255, 'x')), 255u);
  EXPECT_EQ(give(p, 0, "yy;LK1;"), 7u);
  EXPECT_EQ(receive_room(p, 0), 0u) << "the port holds bytes";
  EXPECT_EQ(give(p, 0, "FA1;"), 0u);
  EXPECT_TRUE(discard_deaf_ring(p));
  receive_held_bytes(p);
  EXPECT_EQ(give(p, 0, "FA1;"), 4u);
  EXPECT_EQ(next_reply(p), "<dropped>");
  EXPECT_EQ(next_reply(p), "LK1");
  EXPECT_EQ(next_reply(p), "FA1");
  EXPECT_EQ(next_reply(p), "<none>");
}

TEST(ReceivePath, DeafRingDropsTheOverlongReplyWholeAndTheNextArrives) {
  ReceivePath p;
  EXPECT_EQ(give(p, 0, std::string(255, 'x')), 255u);
  EXPECT_TRUE(ring_deaf(p));
  EXPECT_EQ(receive_room(p, 0), size_t{RING_CAPACITY}) << "a deaf ring reads as fast as it can";
  EXPECT_EQ(give(p, 0, std::string(100, 'y') + ";FA1;"), 105u);
  EXPECT_TRUE(discard_deaf_ring(p));
  receive_held_bytes(p);
  EXPECT_EQ(next_reply(p), "<dropped>") << "the tail of the overlong reply";
  EXPECT_EQ(next_reply(p), "FA1");
  EXPECT_FALSE(p.dropping_overlong_reply);
}

TEST(ReceivePath, LostPortForgetsWhatItHeldOrWasDropping) {
  ReceivePath p;
  give(p, 0, std::string(255, 'x'));
  give(p, 0, "yyy");  // the port discards: no ";" yet
  EXPECT_TRUE(p.ports[0].discarding);
  receive_port_lost(p, 0);
  EXPECT_FALSE(p.ports[0].discarding);
  EXPECT_TRUE(discard_deaf_ring(p));
  give(p, 0, "LK1;");
  EXPECT_EQ(next_reply(p), "<dropped>") << "what came before the loss still ends the dropped reply";
  give(p, 0, "LK0;");
  EXPECT_EQ(next_reply(p), "LK0");
}

}  // namespace
}  // namespace hf

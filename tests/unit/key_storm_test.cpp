// Keys typed faster than they are handled: key_ring fills up and the keys that find it full are
// lost, but a keystroke is kept or lost whole, so no key is ever read as part of another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/controller.h"
#include "fakes.h"

namespace hf {
namespace {

constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_F7 = 65;

// Moves every waiting key byte into key_ring, as the main loop does before any other work.
void queue_waiting_keys(testing::Rig& rig) {
  while (rig.terminal.key_waiting()) ASSERT_TRUE(main_loop_pass(rig.c));
}

void run_until_idle(testing::Rig& rig) {
  while (!rig.c.ended && (ring_count(rig.c.key_ring) > 0 || rig.terminal.key_waiting()))
    main_loop_pass(rig.c);
}

// 'q' has no binding: these keys only redraw.
void fill_key_ring(testing::Rig& rig, int bytes) {
  for (int i = 0; i < bytes; ++i) ring_put(rig.c.key_ring, 'q');
}

TEST(KeyRingOverflow, ExtendedKeyThatDoesNotFitIsLostWhole) {
  testing::Rig rig;
  fill_key_ring(rig, RING_CAPACITY - 1);
  rig.terminal.press_extended(SCAN_F7);
  queue_waiting_keys(rig);
  ASSERT_TRUE(main_loop_pass(rig.c));  // one queued key is handled: room for the next key
  rig.terminal.type("D");              // byte 68, the scan code of F10
  run_until_idle(rig);
  EXPECT_FALSE(rig.c.ended) << "a lone 0 took the D that followed for F10";
  EXPECT_TRUE(rig.serial.sent.empty());
  EXPECT_EQ(ring_count(rig.c.key_ring), 0);
}

TEST(KeyRingOverflow, ExtendedKeyThatFitsIsKeptAndPerformed) {
  testing::Rig rig;
  fill_key_ring(rig, RING_CAPACITY - 2);
  rig.terminal.press_extended(SCAN_F1);
  rig.terminal.type("L");  // finds the ring full: lost
  queue_waiting_keys(rig);
  EXPECT_EQ(ring_count(rig.c.key_ring), RING_CAPACITY);
  run_until_idle(rig);
  EXPECT_EQ(rig.serial.sent, (std::vector<std::string>{"DN;"}));
  EXPECT_EQ(rig.c.radio.lock_on, 0);
}

}  // namespace
}  // namespace hf

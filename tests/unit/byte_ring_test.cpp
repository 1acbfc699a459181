// The ring's edge cases: full at 255, the wrap from 255 to 0, a 0 byte, an empty take.
#include "base/byte_ring.h"

#include <gtest/gtest.h>

namespace hf {
namespace {

TEST(ByteRing, ClearedRingIsEmpty) {
  ByteRing r;
  // The put below overwrites this 7 in slot 0, so the 1 found after clearing is the queued byte.
  r.data[0] = 7;
  ring_put(r, 1);
  ring_clear(r);
  EXPECT_EQ(ring_count(r), 0);
  int16_t empty = 0;
  EXPECT_EQ(ring_get(r, empty), 0);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(r.data[0], 1) << "clearing keeps the slots";
}

TEST(ByteRing, HoldsAtMost255AndKeepsOrder) {
  ByteRing r;
  int refused = 0;
  // ring_put returns 1 for a refused byte, so the sum is 300 - 255 = 45; one of the 256 slots
  // stays free because equal indices mean empty.
  for (int i = 0; i < 300; ++i) refused += ring_put(r, static_cast<uint8_t>(i));
  EXPECT_EQ(refused, 45);
  EXPECT_EQ(ring_count(r), 255);
  for (int i = 0; i < 255; ++i) {
    int16_t empty = 1;
    ASSERT_EQ(ring_get(r, empty), static_cast<uint8_t>(i));
    ASSERT_EQ(empty, 0);
  }
  EXPECT_EQ(ring_count(r), 0);
}

TEST(ByteRing, IndicesWrapFrom255To0) {
  ByteRing r;
  int16_t empty;
  // Filling and draining leaves both indices at 255, so the next put uses the last slot.
  for (int i = 0; i < 255; ++i) ring_put(r, 1);
  for (int i = 0; i < 255; ++i) ring_get(r, empty);
  EXPECT_EQ(r.head, 255);
  EXPECT_EQ(r.tail, 255);
  EXPECT_EQ(ring_put(r, 0xAB), 0);
  EXPECT_EQ(r.data[255], 0xAB);
  EXPECT_EQ(r.tail, 0);
  EXPECT_EQ(ring_get(r, empty), 0xAB);
  EXPECT_EQ(r.head, 0);
}

TEST(ByteRing, ZeroByteIsAnOrdinaryByte) {
  ByteRing r;
  ring_put(r, 0);
  // Starts at 1 to prove that ring_get clears it: an empty ring also returns 0, and only this flag
  // tells them apart.
  int16_t empty = 1;
  EXPECT_EQ(ring_get(r, empty), 0);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(ring_count(r), 0);
}

}  // namespace
}  // namespace hf

// The output schedule of the serial link (paced_queue.h).
#include "platform/paced_queue.h"

#include <algorithm>
#include <cstdint>

namespace hf {

void PacedQueue::add_text(int port, std::string_view text, uint32_t number) {
  bool first = true;
  for (char c : text) {
    // Only a text's first byte takes over the waiting pauses, so they are waited out once.
    bytes_.push_back(
        {static_cast<uint8_t>(c), port, first, first ? trailing_gap_ns_ : 0, false, number});
    first = false;
  }
  // An empty text leaves those pauses for the next one, and back() needs a byte.
  if (text.empty()) return;
  bytes_.back().ends_text = true;
  trailing_gap_ns_ = 0;
}

void PacedQueue::add_gap(int64_t ns) {
  if (ns <= 0) return;
  trailing_gap_ns_ += ns;
  // Moving a pause from the trailing gap to a byte leaves this total alone.
  queued_gap_ns_ += ns;
}

int64_t PacedQueue::next_deadline_ns() const {
  if (bytes_.empty()) return NONE;
  // Chained from the last deadline, and never closer than a character time to the last write
  // (which is later than its deadline when the wake-up came late).
  const int64_t chained = last_deadline_ns_ + character_ns_;
  const int64_t after_write = last_write_ns_ + character_ns_;
  // With 10 ms characters, a deadline at 100 and its write at 103, the next byte is due at 113
  // plus its gap.
  return std::max(chained, after_write) + bytes_.front().gap_ns;
}

const PacedByte* PacedQueue::due(int64_t now_ns) const {
  if (bytes_.empty()) return nullptr;
  if (now_ns < next_deadline_ns()) return nullptr;
  return &bytes_.front();
}

void PacedQueue::wrote(int64_t now_ns) {
  if (bytes_.empty()) return;
  // Taken before the pop and the updates below, which change what it is computed from.
  const int64_t deadline = next_deadline_ns();
  queued_gap_ns_ -= bytes_.front().gap_ns;
  bytes_.pop_front();
  last_deadline_ns_ = deadline;
  last_write_ns_ = now_ns;
}

void PacedQueue::drop_text() {
  if (bytes_.empty()) return;
  int64_t gap = 0;
  do {
    gap += bytes_.front().gap_ns;
    bytes_.pop_front();
  } while (!bytes_.empty() && !bytes_.front().starts_text);
  // The pauses only change place here, so queued_gap_ns_ stays as it is.
  if (bytes_.empty())
    trailing_gap_ns_ += gap;
  else
    bytes_.front().gap_ns += gap;
}

// The last write and deadline are kept, so a byte queued afterwards still keeps its distance.
void PacedQueue::clear() {
  bytes_.clear();
  trailing_gap_ns_ = 0;
  queued_gap_ns_ = 0;
}

bool PacedQueue::holds_text(uint32_t number) const {
  return std::any_of(bytes_.begin(), bytes_.end(),
                     [number](const PacedByte& b) { return b.text == number; });
}

int64_t PacedQueue::queued_line_ns() const {
  return static_cast<int64_t>(bytes_.size()) * character_ns_ + queued_gap_ns_;
}

}  // namespace hf

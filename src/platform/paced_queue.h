// The serial link's output schedule, with no clock and no device of its own: texts and pauses are
// queued in the order they are made, and the caller, given the time, learns which byte to write
// and when the next one is due. The serial link drives it from the main loop (serial_link.cpp);
// unit tests feed it times.
//
// What the radio sees: at least one character time between two writes; a text's bytes one after
// the other, never mixed with another text's; a pause as that much more silence before the next
// byte. A line that has been quiet for a character time takes the next byte at once. Deadlines
// are chained: the next byte is due one character time after the last one's deadline, and never
// less than a character time after the last write, so a late wake-up delays the rest without ever
// shortening a gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace hf {

struct PacedByte {
  uint8_t value = 0;
  int port = 0;              // where it goes: the port selected when its text was queued
  bool starts_text = false;  // the first byte of a text (a command)
  int64_t gap_ns = 0;        // pauses queued before it, on top of the character time
  bool ends_text = false;    // the last byte of its text
  uint32_t text = 0;         // the caller's number for its text
};

class PacedQueue {
 public:
  static constexpr int64_t NONE = INT64_MAX;  // next_deadline_ns() with nothing queued: never

  explicit PacedQueue(int64_t character_ns) : character_ns_(character_ns) {}

  int64_t character_ns() const { return character_ns_; }

  // Queues the bytes of text for port after everything queued so far, under the caller's number
  // for it. An empty text queues nothing.
  void add_text(int port, std::string_view text, uint32_t number = 0);
  // Queues a pause of ns nanoseconds between what was queued so far and what comes next.
  void add_gap(int64_t ns);

  // The byte to write at now_ns, or nullptr while the next one is not due or nothing is queued.
  const PacedByte* due(int64_t now_ns) const;
  // The byte due() gave went out at now_ns.
  void wrote(int64_t now_ns);
  // The byte due() gave could not go out (its port is gone): it and the rest of its text are
  // dropped, so that the radio never gets half a command later; the line stays as it was. The
  // pauses queued with them still come before the next text.
  void drop_text();
  // Drops everything queued (an ending that ran out of time).
  void clear();
  // True while a byte of the text with that number is queued.
  bool holds_text(uint32_t number) const;

  // When the next byte is due, on the clock of the times given; NONE with nothing queued. On a
  // line quiet for long enough the deadline has passed: the byte may go at once.
  int64_t next_deadline_ns() const;
  // How long what is queued takes on the line: a character time per byte, and the pauses.
  int64_t queued_line_ns() const;
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }

 private:
  int64_t character_ns_;
  std::deque<PacedByte> bytes_;
  int64_t trailing_gap_ns_ = 0;  // pauses queued after the last byte, for the next text
  int64_t queued_gap_ns_ = 0;    // the pauses of the queued bytes, with the trailing ones
  // Before the first write the line has been quiet for ever.
  static constexpr int64_t LONG_AGO = INT64_MIN / 4;
  int64_t last_write_ns_ = LONG_AGO;
  int64_t last_deadline_ns_ = LONG_AGO;
};

}  // namespace hf

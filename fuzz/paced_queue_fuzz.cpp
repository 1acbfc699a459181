// Fuzz target: the serial link's output schedule under any mix of texts for either port, pauses,
// wake-ups early or late and ports that are gone. Whatever the order, no two writes are closer
// than a character time (plus the pauses queued between them), every text that goes out goes
// whole, right after the one before it, on its own port, and texts go in the order queued.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/paced_queue.h"

namespace {

constexpr int64_t C = 1000;

// What the queue should hold: the texts not yet out, the next byte of the first one, and the
// pauses that must come before each one's first byte.
struct Text {
  int port;
  std::string bytes;
  int64_t gap_before;
  size_t next = 0;
};

}  // namespace

// Each input byte is one step: its low two bits choose what happens, the rest give a size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf::PacedQueue queue(C);
  std::deque<Text> model;
  int64_t trailing_gap = 0;
  bool written = false;
  int64_t last_write = 0;
  int64_t now = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t step = data[i];
    const int arg = step >> 2;
    switch (step & 3) {
      case 0: {  // a text of 1 to 16 bytes for port 0 or 1
        std::string bytes;
        for (int k = 0; k <= (arg & 15); ++k) bytes.push_back(static_cast<char>(i * 16 + k));
        model.push_back({arg >> 5, bytes, trailing_gap});
        trailing_gap = 0;
        queue.add_text(arg >> 5, bytes);
        break;
      }
      case 1:  // a pause
        trailing_gap += arg * 10;
        queue.add_gap(arg * 10);
        break;
      case 2:  // time passes: the next look comes at any moment, early or late
        now += arg * 97;
        break;
      case 3: {  // whatever is due now goes out, or its port is gone
        const hf::PacedByte* byte = queue.due(now);
        if (byte == nullptr) {
          if (!queue.empty() && queue.next_deadline_ns() <= now) std::abort();
          if (queue.empty() != model.empty()) std::abort();
          break;
        }
        if (model.empty()) std::abort();
        Text& front = model.front();
        // The next byte of the oldest text, on its port, and nothing else.
        if (byte->value != static_cast<uint8_t>(front.bytes[front.next]) ||
            byte->port != front.port || byte->starts_text != (front.next == 0))
          std::abort();
        if ((arg & 7) == 7) {  // the port is gone: the rest of the text with it
          const int64_t carried = front.next == 0 ? front.gap_before : 0;
          model.pop_front();
          if (model.empty())
            trailing_gap += carried;
          else
            model.front().gap_before += carried;
          queue.drop_text();
          break;
        }
        // A character time since the last write, and the pauses before a text on top.
        const int64_t least = C + (front.next == 0 ? front.gap_before : 0);
        if (written && now - last_write < least) std::abort();
        written = true;
        last_write = now;
        queue.wrote(now);
        if (++front.next == front.bytes.size()) model.pop_front();
        break;
      }
    }
    if (queue.empty() != (queue.next_deadline_ns() == hf::PacedQueue::NONE)) std::abort();
    if (queue.empty() != model.empty()) std::abort();
  }
  return 0;
}

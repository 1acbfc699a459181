// Trace lines of both directions, made under one mutex and handed whole to the line writer, which
// never makes the caller wait.
#include "platform/trace.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/monotonic.h"

namespace hf {

bool Trace::open(const std::string& path, std::string& error) {
  // The callback captures nothing of this Trace and uses only static formatting; a loss line
  // carries the time at which the callback runs.
  writer_.set_loss_note([](uint64_t lost) { return loss_line(monotonic_us(), lost); });
  if (!writer_.open(path)) {
    // errno is copied first because building the message string may change it.
    const int code = errno;
    error = "cannot open trace file " + path + ": " + std::strerror(code);
    return false;
  }
  return true;
}

Trace::~Trace() {
  // Unfinished replies go to the writer while it still takes lines, so this has to come before
  // close().
  flush_partial();
  writer_.close();
}

std::string Trace::loss_line(int64_t monotonic_us, uint64_t lost) {
  const std::string text = std::to_string(lost) + (lost == 1 ? " line lost" : " lines lost");
  return format_line(monotonic_us, "TRACE", '!', reinterpret_cast<const uint8_t*>(text.data()),
                     text.size());
}

int64_t Trace::notice_now_ms() const {
  return notice_clock_ ? notice_clock_() : monotonic_ms();
}

// A second after the last message at the soonest, the health as it is then.
void Trace::make_message(int64_t now_ms) {
  // With the last message at 5000 ms, a call at 5400 only sets message_owed_, and one at 6000 goes
  // on. The initial reported_at_ms_ lies far enough back for a first message to pass at once.
  message_owed_ = now_ms - reported_at_ms_ < 1000;
  if (message_owed_) return;
  const LineWriterHealth now = writer_.health();
  // A change that has reverted by the time the second is up gives no message and does not restart
  // the second.
  if (now == reported_) return;
  reported_ = now;
  reported_at_ms_ = now_ms;
  const std::string lost = "Trace incomplete: " + std::to_string(now.lost_lines) + " lines lost";
  if (now.error != 0 && now.lost_lines == 0)
    message_ = std::string("Trace file: ") + std::strerror(now.error) + ", lines held back";
  else if (now.error != 0)
    message_ = lost + " (" + std::strerror(now.error) + ")";
  else if (now.lost_lines > 0)
    message_ = lost;
  else
    message_ =
        now.stalled ? "Trace file takes nothing, lines held back" : "Trace file written again";
}

int Trace::Notices::poll_fds(pollfd* fds, int max) {
  const int fd = trace_.writer_.notice_fd();
  if (fd < 0 || max < 1) return 0;
  fds[0] = {fd, POLLIN, 0};
  return 1;
}

void Trace::Notices::poll_done(const pollfd* fds, int count) {
  // take_notice() is called only when the descriptor reported something. An owed message is tried
  // again after each wait, whatever woke it, and make_message keeps it owed until its second is
  // up.
  const bool notice = count == 1 && fds[0].revents != 0 && trace_.writer_.take_notice();
  if (notice || trace_.message_owed_) trace_.make_message(trace_.notice_now_ms());
}

// The clock is read only while a message is owed.
int64_t Trace::Notices::poll_timeout_ns() {
  if (!trace_.message_owed_) return -1;
  // Last message at 5000 ms and now 5400 leaves 600 ms, returned as 600,000,000 ns; a time already
  // past gives 0, never a negative value.
  const int64_t left_ms = trace_.reported_at_ms_ + 1000 - trace_.notice_now_ms();
  return left_ms <= 0 ? 0 : left_ms * 1'000'000;
}

std::string Trace::format_line(int64_t monotonic_us, const char* port, char direction,
                               const uint8_t* bytes, size_t n) {
  char head[64];
  // The fraction is padded to six digits: 12000345 becomes "12.000345". A port name too long for
  // head is cut off, not written past its end.
  std::snprintf(head, sizeof head, "%lld.%06lld %s %c ",
                static_cast<long long>(monotonic_us / 1000000),
                static_cast<long long>(monotonic_us % 1000000), port, direction);
  std::string line = head;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    // The backslash is escaped as well, so that one in the text always starts an escape. A newline
    // becomes \x0A, which keeps each record on one line.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      line.push_back(static_cast<char>(b));
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      line += esc;
    }
  }
  line.push_back('\n');
  return line;
}

void Trace::write_line(const char* port, char direction, const uint8_t* bytes, size_t n) {
  // Callers hold mutex_, so the time is read and the line queued in one step, and lines of
  // different threads stay in time order.
  writer_.put(format_line(monotonic_us(), port, direction, bytes, n));
}

void Trace::sent(const char* port, const char* text) {
  if (!writer_.is_open()) return;
  std::lock_guard lock(mutex_);
  write_line(port, '>', reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void Trace::note(const char* port, char direction, const std::string& text) {
  if (!writer_.is_open()) return;
  std::lock_guard lock(mutex_);
  write_line(port, direction, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Trace::received(int port_index, const char* port, const uint8_t* bytes, size_t n) {
  if (!writer_.is_open() || port_index < 0 || port_index > 1) return;
  std::lock_guard lock(mutex_);
  std::string& partial = partial_[port_index];
  // Only the pointer is kept, and flush_partial reads it later, even from the destructor: the name
  // must live that long.
  partial_port_[port_index] = port;
  for (size_t i = 0; i < n; ++i) {
    partial.push_back(static_cast<char>(bytes[i]));
    // A line per reply; a stream without ";" is cut into lines of at most 256 bytes.
    if (bytes[i] == ';' || partial.size() >= 256) {
      // The line's time is that of its last byte. "FA;IF" writes "FA;" and keeps "IF" for the next
      // call.
      write_line(port, '<', reinterpret_cast<const uint8_t*>(partial.data()), partial.size());
      partial.clear();
    }
  }
}

// At the end of a run: the unfinished replies, and a short wait for the file to take the rest.
void Trace::flush_partial() {
  if (!writer_.is_open()) return;
  {
    // The lock ends with this block, before drain(), so that other threads can trace while this
    // one waits.
    std::lock_guard lock(mutex_);
    for (int i = 0; i < 2; ++i) {
      if (partial_[i].empty()) continue;
      write_line(partial_port_[i], '<', reinterpret_cast<const uint8_t*>(partial_[i].data()),
                 partial_[i].size());
      partial_[i].clear();
    }
  }
  writer_.drain();
}

}  // namespace hf

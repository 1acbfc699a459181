// The link trace: every byte sent and received, one line per command or reply, with a monotonic
// timestamp, the port and the direction — what an operator sends along when the link misbehaves.
// Neither thread ever waits for the trace's reader or disk: lines that cannot be written are
// counted, noted in the trace when it takes lines again, and reported for row 24. The writer
// tells of such a change through a descriptor, so the trace's notices are a source of the main
// loop's wait: nothing asks the writer how it is while all is well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/line_writer.h"
#include "platform/poll_source.h"

namespace hf {

class Trace {
 public:
  // Opens path for appending without following a symlink, created with mode 0600. On failure
  // error is set and the trace stays closed.
  bool open(const std::string& path, std::string& error);
  ~Trace();
  bool is_open() const { return writer_.is_open(); }

  // One command as sent on a port ("COM1" or "COM2").
  void sent(const char* port, const char* text);
  // Bytes received on a port: a line is written at each ";" (and a partial one at close, when
  // flush_partial also waits a moment for the file to take what is queued).
  void received(int port_index, const char* port, const uint8_t* bytes, size_t n);
  void flush_partial();
  // One line of its own in a direction ('>' asked, '<' answered): a request to a rig-control
  // library and what it gave back ("get_freq VFOA = 14074000").
  void note(const char* port, char direction, const std::string& text);

  // The writer's notices, to be registered with the main loop's wait (PosixEventWait::
  // add_source) while the trace is open: served after a wait that found one, a message for row 24
  // is made (or, within a second of the last, made when the second is up).
  PollSource& notices() { return notices_; }

  // The message for row 24 that the notices made, once: the trace lost lines, its file fails or
  // takes nothing for a while, or all is well again; at most one a second, else "". On the main
  // thread, which serves the notices.
  std::string take_status_message() { return std::exchange(message_, std::string()); }
  // The clock of "at most one a second", in milliseconds: the monotonic one unless a test gives
  // its own. (Not the main loop's turn clock: the notices are served inside the wait, before the
  // next turn has read the time.)
  void set_notice_clock(std::function<int64_t()> now_ms) { notice_clock_ = std::move(now_ms); }

  // A line: "<seconds.micro> <port> <dir> <text>", printable ASCII as is, others as \xNN.
  static std::string format_line(int64_t monotonic_us, const char* port, char direction,
                                 const uint8_t* bytes, size_t n);
  // The line that stands for lines lost before it: "<seconds.micro> TRACE ! N lines lost".
  static std::string loss_line(int64_t monotonic_us, uint64_t lost);

 private:
  void write_line(const char* port, char direction, const uint8_t* bytes, size_t n);
  void make_message(int64_t now_ms);
  int64_t notice_now_ms() const;

  class Notices final : public PollSource {
   public:
    explicit Notices(Trace& trace) : trace_(trace) {}
    int poll_fds(pollfd* fds, int max) override;
    void poll_done(const pollfd* fds, int count) override;
    int64_t poll_timeout_ns() override;

   private:
    Trace& trace_;
  };

  LineWriter writer_;
  Notices notices_{*this};
  std::mutex mutex_;
  std::string partial_[2];  // received bytes of each port not yet ended by ";"
  const char* partial_port_[2] = {"COM1", "COM2"};
  // The notices' side, on the main thread only.
  LineWriterHealth reported_;
  int64_t reported_at_ms_ = -1'000'000;
  bool message_owed_ = false;  // a notice came within a second of the last message
  std::function<int64_t()> notice_clock_;
  std::string message_;
};

}  // namespace hf

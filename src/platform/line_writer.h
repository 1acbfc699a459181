// Whole text lines to a file, a FIFO or a terminal without the caller ever waiting: put() only
// copies the line into a bounded buffer, and a thread of the writer's own writes it out. Whatever
// the reader does (a FIFO nobody reads, a terminal stopped with Ctrl-S, a full disk), put() returns
// at once; a line without room is counted as lost instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hf {

struct LineWriterHealth {
  uint64_t lost_lines = 0;  // lines dropped for want of room, since open
  int error = 0;            // errno of the last failed write (ENOSPC, EFBIG, EPIPE...), 0 once
                            // writing works again
  bool stalled = false;     // lines wait, and the output has taken nothing for STALL_MS (as the
                            // writing thread found it, when it raised its notice)
  friend bool operator==(const LineWriterHealth&, const LineWriterHealth&) = default;
};

class LineWriter {
 public:
  static constexpr size_t DEFAULT_CAPACITY = 256 * 1024;
  // How long close() goes on writing what is buffered before it gives up.
  static constexpr int CLOSE_WAIT_MS = 200;
  static constexpr int STALL_MS = 2000;

  explicit LineWriter(size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity) {}
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Opens path for appending (created 0600, a symlink not followed, never waiting for a FIFO's
  // reader) and starts the writing thread. On failure returns false with errno set.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }

  // Queues one line, ending in '\n'. A line that does not fit is not queued and is counted; the
  // first line that fits after a loss is preceded by loss_note(lines lost since the last note).
  // Never blocks on the output. Thread-safe.
  bool put(const std::string& line);
  void set_loss_note(std::function<std::string(uint64_t)> note) { loss_note_ = std::move(note); }

  LineWriterHealth health();

  // Raised (readable) when health() changed: a line lost, a write failed or works again, the
  // output stalled or took lines again. Raised by whichever thread saw the change (the writing
  // thread, or put()'s caller for a loss), once until take_notice(); -1 while closed.
  int notice_fd() const { return notice_fd_; }
  // Lowers the notice; true when it was raised.
  bool take_notice();

  // At the end of a run: waits until what is queued is written, for at most CLOSE_WAIT_MS counted
  // from the first drain() or close(), however many follow; true when it was written.
  bool drain();

  // Writes out what is buffered (within the CLOSE_WAIT_MS of the end), stops the thread, closes.
  void close();

 private:
  void run();
  int write_some(std::unique_lock<std::mutex>& lock);
  void wait_for_output(std::unique_lock<std::mutex>& lock, bool writable_wait);
  void raise_notice();  // with mutex_ held

  size_t capacity_;
  int fd_ = -1;
  int stop_fd_ = -1;    // an eventfd raised by close()
  int notice_fd_ = -1;  // an eventfd raised by raise_notice()
  bool notice_raised_ = false;
  bool stalled_ = false;  // the writing thread found the output stalled and said so
  bool regular_ = false;
  std::function<std::string(uint64_t)> loss_note_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable drained_;
  std::string buffer_;  // whole lines not yet written; with a pipe or terminal, may begin with the
                        // rest of a line written in part
  bool stopping_ = false;
  int64_t stop_deadline_ms_ = 0;
  int64_t end_deadline_ms_ = -1;  // set by the first drain() or close()
  int64_t progress_ms_ = 0;       // when the output last took something, or lines began to wait
  uint64_t lost_ = 0;
  uint64_t lost_unnoted_ = 0;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace hf

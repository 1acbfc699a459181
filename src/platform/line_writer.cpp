// The line writer's thread. The descriptor is non-blocking, so the thread itself never waits on
// the output longer than it chooses: it polls for room together with the stop eventfd. A regular
// file written in part (a full disk, the file size limit) is cut back to its last whole line, so
// the file never holds a torn line; a pipe or terminal keeps the rest of a line to finish it.
// The thread runs with every signal blocked: SIGPIPE and SIGXFSZ of its writes become EPIPE and
// EFBIG, and the main thread keeps the signals it waits for.
#include "platform/line_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace hf {
namespace {

constexpr int RETRY_MS = 1000;
constexpr size_t MAX_WRITE =
    64 * 1024;  // a full disk or a FIFO without a reader is tried again this often

int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

LineWriter::~LineWriter() {
  close();
}

// A FIFO without a reader yet is opened for reading and writing, which does not wait for one: the
// pipe keeps the first lines for the reader that comes later.
bool LineWriter::open(const std::string& path) {
  constexpr int FLAGS = O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | FLAGS, 0600);
  if (fd < 0 && errno == ENXIO) fd = ::open(path.c_str(), O_RDWR | FLAGS);
  if (fd < 0) return false;
  struct stat info {};
  regular_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  stop_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  notice_fd_ = stop_fd_ < 0 ? -1 : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notice_fd_ < 0) {
    const int error = errno;
    ::close(fd);
    if (stop_fd_ >= 0) ::close(stop_fd_);
    stop_fd_ = -1;
    errno = error;
    return false;
  }
  fd_ = fd;
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return true;
}

bool LineWriter::put(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || stopping_) return false;
  std::string note;
  if (lost_unnoted_ > 0 && loss_note_) note = loss_note_(lost_unnoted_);
  if (buffer_.size() + note.size() + line.size() > capacity_) {
    ++lost_;
    ++lost_unnoted_;
    raise_notice();
    return false;
  }
  if (buffer_.empty()) progress_ms_ = now_ms();
  buffer_ += note;
  lost_unnoted_ = 0;
  buffer_ += line;
  ready_.notify_one();
  return true;
}

LineWriterHealth LineWriter::health() {
  std::lock_guard lock(mutex_);
  return {lost_, error_, stalled_};
}

void LineWriter::raise_notice() {
  if (notice_raised_ || notice_fd_ < 0) return;
  notice_raised_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(notice_fd_, &one, sizeof one);
}

bool LineWriter::take_notice() {
  std::lock_guard lock(mutex_);
  if (!notice_raised_) return false;
  notice_raised_ = false;
  uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(notice_fd_, &value, sizeof value);
  return true;
}

bool LineWriter::drain() {
  std::unique_lock lock(mutex_);
  if (end_deadline_ms_ < 0) end_deadline_ms_ = now_ms() + CLOSE_WAIT_MS;
  const int64_t left = std::max<int64_t>(0, end_deadline_ms_ - now_ms());
  return drained_.wait_for(lock, std::chrono::milliseconds(left),
                           [this] { return buffer_.empty(); });
}

void LineWriter::close() {
  if (!thread_.joinable()) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (end_deadline_ms_ < 0) end_deadline_ms_ = now_ms() + CLOSE_WAIT_MS;
    stop_deadline_ms_ = end_deadline_ms_;
  }
  ready_.notify_one();
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(fd_);
  ::close(stop_fd_);
  ::close(notice_fd_);
  fd_ = -1;
  stop_fd_ = -1;
  notice_fd_ = -1;
  notice_raised_ = false;
}

void LineWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !buffer_.empty(); });
    if (buffer_.empty() || (stopping_ && now_ms() >= stop_deadline_ms_)) return;
    const int error = write_some(lock);
    if (buffer_.empty()) drained_.notify_all();
    if (error == 0) continue;
    if (error != EAGAIN && error != error_) {
      error_ = error;
      raise_notice();
    }
    wait_for_output(lock, error == EAGAIN);
  }
}

// Writes from the buffer without the lock held, so that put() never waits for the write; 0 when
// something was written, else the errno that stopped it. A file gets whole lines only.
int LineWriter::write_some(std::unique_lock<std::mutex>& lock) {
  size_t length = std::min(buffer_.size(), MAX_WRITE);
  if (const size_t end = buffer_.rfind('\n', length - 1); regular_ && end != std::string::npos)
    length = end + 1;  // put() queues whole lines, so this is only short of one too long
  const std::string chunk = buffer_.substr(0, length);
  lock.unlock();
  const off_t before = regular_ ? lseek(fd_, 0, SEEK_END) : 0;
  ssize_t n = ::write(fd_, chunk.data(), chunk.size());
  int error = n < 0 ? errno : 0;
  if (regular_ && n > 0 && static_cast<size_t>(n) < chunk.size() && chunk[n - 1] != '\n') {
    // A torn line: finished if the file takes the rest of it, else cut off to go again later,
    // and the write that failed says why.
    const size_t torn = static_cast<size_t>(n);
    const size_t line_end = chunk.find('\n', torn) + 1;
    size_t done = torn;
    while (done < line_end) {
      const ssize_t more = ::write(fd_, chunk.data() + done, line_end - done);
      if (more <= 0) break;
      done += static_cast<size_t>(more);
    }
    if (done < line_end) {
      error = errno;
      const size_t whole = chunk.rfind('\n', torn - 1);
      const ssize_t keep = whole == std::string::npos ? 0 : static_cast<ssize_t>(whole + 1);
      if (ftruncate(fd_, before + keep) == 0) done = static_cast<size_t>(keep);
    }
    n = static_cast<ssize_t>(done);
  }
  lock.lock();
  if (n > 0) {
    buffer_.erase(0, static_cast<size_t>(n));
    progress_ms_ = now_ms();
    if (std::exchange(stalled_, false)) raise_notice();
  }
  if (n > 0 && static_cast<size_t>(n) == chunk.size() && std::exchange(error_, 0) != 0)
    raise_notice();
  if (n > 0) return 0;
  if (n == 0 && error == 0) error = ENOSPC;
  return error == EINTR ? 0 : error;
}

// EAGAIN: waits until the output takes more; any other failure is tried again after RETRY_MS.
// Either way a stop ends the wait, and a stop's deadline bounds it. A wait that reaches STALL_MS
// without progress ends there, so that the stall is told when it begins.
void LineWriter::wait_for_output(std::unique_lock<std::mutex>& lock, bool writable_wait) {
  int64_t timeout = RETRY_MS;
  if (!stalled_)
    timeout = std::min(timeout, std::max<int64_t>(0, progress_ms_ + STALL_MS - now_ms()));
  if (stopping_) timeout = std::max<int64_t>(0, stop_deadline_ms_ - now_ms());
  // Once stopping, the raised stop_fd would end every wait at once: only the deadline counts.
  const int watch_stop = stopping_ ? -1 : stop_fd_;
  lock.unlock();
  pollfd fds[2] = {{watch_stop, POLLIN, 0},
                   {fd_, static_cast<short>(writable_wait ? POLLOUT : 0), 0}};
  poll(fds, 2, static_cast<int>(timeout));
  lock.lock();
  if (!stalled_ && !buffer_.empty() && now_ms() - progress_ms_ >= STALL_MS) {
    stalled_ = true;
    raise_notice();
  }
  if (stopping_ && now_ms() >= stop_deadline_ms_) {
    buffer_.clear();
    drained_.notify_all();
  }
}

}  // namespace hf

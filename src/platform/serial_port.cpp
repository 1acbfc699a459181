// Opening a serial device for our use alone, setting its line, and giving it back as it was: the
// lock file, the flock and TIOCEXCL keep other programs out; the saved termios is put back on
// close. A tcp: device is a socket to a serial server instead, written with send().
#include "platform/serial_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/monotonic.h"
#include "platform/tcp_endpoint.h"
#include "platform/uucp_lock.h"

namespace hf {

namespace {

struct ConditionText {
  SerialCondition condition;
  const char* text;  // nullptr: the text of errno alone
  bool with_error;   // followed by ": " and the text of errno
};

constexpr ConditionText CONDITION_TEXTS[] = {
    {SerialCondition::OK, "ready", false},
    {SerialCondition::OPEN_FAILED, nullptr, true},
    {SerialCondition::IN_USE, "is in use by another program", false},
    {SerialCondition::NOT_SERIAL, "is not a serial device", false},
    {SerialCondition::SETTINGS, "refused the line settings", true},
    {SerialCondition::LOST, "device lost, retrying", false},
    {SerialCondition::RECONNECTED, "reconnected", false},
    {SerialCondition::BAD_ADDRESS, "is not of the form tcp:HOST:PORT", false},
    {SerialCondition::UNRESOLVED, nullptr, true},
    {SerialCondition::CONNECTING, "connecting", false},
    {SerialCondition::LOCK_UNTRUSTED, "untrusted lock file, used without one", false},
};

constexpr const char* PERMISSION_HINT = " (is the user in group dialout?)";
constexpr std::string_view LIST_PORTS_HINT = " - see hfpanel --list-ports";

std::string error_text(SerialStatus status) {
  if (status.condition == SerialCondition::UNRESOLVED) return gai_strerror(status.error);
  return std::system_category().message(status.error);
}

}  // namespace

namespace {

// ---- What a crash must still give back: an open device's exclusive mode and line settings, and
// our lock file. A signal handler can reach nothing else, so these few slots are static; a slot is
// filled before its descriptor is published and emptied before the descriptor is closed.

}  // namespace

struct CrashSlot {
  std::atomic<int> fd{-1};
  // The command that switches the transmitter off, sent first: written into the buffer the
  // handler is not reading, then named by unkey_at (-1: nothing to send).
  char unkey[2][CRASH_UNKEY_MAX + 1] = {};
  std::atomic<int> unkey_at{-1};
  int64_t character_ns = 0;
  termios saved{};
  bool restore_settings = false;
  char lock_file[512] = {};
};

namespace {

CrashSlot crash_slots[4];

// Prepares text for the handler; one that is empty or too long sends nothing.
void arm_unkey(CrashSlot& slot, const std::string& text) {
  if (text.empty() || text.size() > CRASH_UNKEY_MAX) {
    slot.unkey_at.store(-1, std::memory_order_release);
    return;
  }
  const int next = slot.unkey_at.load(std::memory_order_acquire) == 0 ? 1 : 0;
  std::memcpy(slot.unkey[next], text.data(), text.size());
  slot.unkey[next][text.size()] = '\0';
  slot.unkey_at.store(next, std::memory_order_release);
}

// Everything is in place before the descriptor is: a crash meanwhile sends nothing of the slot's
// last user.
CrashSlot* publish_for_crash(int fd, const termios* saved, const std::string& lock_file,
                             int64_t character_ns, const std::string& unkey) {
  for (CrashSlot& slot : crash_slots) {
    if (slot.fd.load(std::memory_order_acquire) != -1) continue;
    slot.character_ns = character_ns;
    arm_unkey(slot, unkey);
    slot.restore_settings = saved != nullptr;
    if (saved != nullptr) slot.saved = *saved;
    const size_t n = std::min(lock_file.size(), sizeof slot.lock_file - 1);
    std::memcpy(slot.lock_file, lock_file.data(), n);
    slot.lock_file[n] = '\0';
    slot.fd.store(fd, std::memory_order_release);
    return &slot;
  }
  return nullptr;
}

struct Speed {
  uint32_t baud;
  speed_t constant;
};
constexpr Speed SPEEDS[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                            {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

speed_t speed_constant(uint32_t baud) {
  for (const Speed& speed : SPEEDS)
    if (speed.baud == baud) return speed.constant;
  return B0;
}

int lines_told_off(const LineSettings& line) {
  return (line.dtr ? 0 : TIOCM_DTR) | (line.rts ? 0 : TIOCM_RTS);
}

class PosixModemLines final : public ModemLines {
 public:
  int raise(int fd, int lines) override { return ioctl(fd, TIOCMBIS, &lines) == 0 ? 0 : errno; }
  int lower(int fd, int lines) override { return ioctl(fd, TIOCMBIC, &lines) == 0 ? 0 : errno; }
};

constexpr int CLOSE_DRAIN_MS = 150;

// What is still queued for the device gets a moment to go out (the last command may be the one
// that ends a transmission); what a stuck line still holds after that is dropped, because the
// close would otherwise wait for it (on a serial port up to its closing wait, half a minute).
void drain_briefly(int fd) {
  const int64_t until = monotonic_ms() + CLOSE_DRAIN_MS;
  int queued = 0;
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && monotonic_ms() < until) {
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  if (queued > 0) tcflush(fd, TCOFLUSH);
}

}  // namespace

std::string serial_status_text(SerialStatus status) {
  for (const ConditionText& entry : CONDITION_TEXTS) {
    if (entry.condition != status.condition) continue;
    std::string text = entry.text != nullptr ? entry.text : "";
    if (entry.with_error && status.error != 0) {
      text += text.empty() ? error_text(status) : ": " + error_text(status);
      const bool denied = status.error == EACCES || status.error == EPERM;
      if (denied && status.condition != SerialCondition::UNRESOLVED) text += PERMISSION_HINT;
    }
    return text;
  }
  return "failed";
}

std::string serial_port_message(const char* port_name, const std::string& path,
                                SerialStatus status) {
  std::string text = std::string(port_name) + " " + path + ": " + serial_status_text(status);
  // A serial device that would not open: where to look for the right one, if the row has room.
  const SerialCondition c = status.condition;
  const bool not_opened = c == SerialCondition::OPEN_FAILED || c == SerialCondition::IN_USE ||
                          c == SerialCondition::NOT_SERIAL;
  if (not_opened && !is_tcp_device(path) && text.size() + LIST_PORTS_HINT.size() <= 80) {
    text += LIST_PORTS_HINT;
  }
  return text;
}

ModemLines& posix_modem_lines() {
  static PosixModemLines lines;
  return lines;
}

speed_t line_speed_constant(uint32_t baud) {
  return speed_constant(baud);
}

bool no_modem_lines(int err) {
  return err == ENOTTY || err == EINVAL;
}

SerialPort::SerialPort(std::string lock_dir, LineSettings line, ModemLines* lines)
    : lock_dir_(std::move(lock_dir)),
      line_(line),
      lines_(lines != nullptr ? lines : &posix_modem_lines()) {}

SerialPort::~SerialPort() {
  close();
}

SerialStatus SerialPort::open(const std::string& path, int wait_ms, int64_t now_ms) {
  const int64_t began = monotonic_ms();
  const int64_t start = now_ms < 0 ? began : now_ms;
  const auto now = [&] { return start + monotonic_ms() - began; };  // the caller's clock
  const int64_t until = start + wait_ms;
  SerialStatus status = start_open(path, start);
  while (status.condition == SerialCondition::CONNECTING) {
    const int64_t at = now();
    if (at >= until && at < connector_.deadline_ms()) return status;
    pollfd ready{connector_.fd(), POLLOUT, 0};
    const int64_t left = std::min(connector_.deadline_ms(), until) - at;
    if (left > 0) poll(&ready, 1, static_cast<int>(left));
    status = resume_open(now());
  }
  return status;
}

SerialStatus SerialPort::start_open(const std::string& path, int64_t now_ms) {
  close();
  path_ = path;
  if (is_tcp_device(path)) {
    TcpAddress address;
    if (!parse_tcp_device(path_, address)) return {SerialCondition::BAD_ADDRESS, 0};
    return tcp_outcome(connector_.start(address, CONNECT_TIMEOUT_MS, now_ms));
  }
  lock_file_ = lock_file_for(lock_dir_, path);
  const LockResult lock = take_lock(lock_dir_, lock_file_);
  if (lock != LockResult::LOCKED) lock_file_.clear();
  lock_untrusted_ = lock == LockResult::UNTRUSTED;
  if (lock == LockResult::BUSY) return {SerialCondition::IN_USE, 0};

  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    undo_lock();
    return {error == EBUSY ? SerialCondition::IN_USE : SerialCondition::OPEN_FAILED, error};
  }
  // The driver raised DTR and RTS as the device opened (unless its speed was left at 0): a line
  // told to stay low goes low again at once, before anything else is done with the device.
  if (const int off = lines_told_off(line_); off != 0) lines_->lower(fd_, off);
  const SerialStatus status = lock_and_configure();
  if (!status.ok()) {
    close();
    return status;
  }
  crash_slot_ = publish_for_crash(fd_, settings_saved_ ? &saved_ : nullptr, lock_file_,
                                  character_time_ns(line_), unkey_on_crash_);
  return status;
}

SerialStatus SerialPort::resume_open(int64_t now_ms) {
  if (!is_connecting()) return {SerialCondition::OPEN_FAILED, EINVAL};
  return tcp_outcome(connector_.resume(now_ms));
}

// No lock file, flock or termios for a socket: the server at the far end owns the serial line.
SerialStatus SerialPort::tcp_outcome(TcpStep step) {
  if (step == TcpStep::WAITING) return {SerialCondition::CONNECTING, 0};
  if (step == TcpStep::FAILED && connector_.gai_error() != 0) {
    return {SerialCondition::UNRESOLVED, connector_.gai_error()};
  }
  if (step == TcpStep::FAILED) return {SerialCondition::OPEN_FAILED, connector_.error()};
  fd_ = connector_.release();
  socket_ = true;
  return {};
}

SerialStatus SerialPort::lock_and_configure() {
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return {SerialCondition::IN_USE, 0};
  }
  if (!isatty(fd_)) return {SerialCondition::NOT_SERIAL, 0};
  exclusive_ = ioctl(fd_, TIOCEXCL) == 0;
  return apply_settings();
}

// Raw bytes both ways at the chosen speed, 8 data bits, no parity, 1 or 2 stop bits, RTS/CTS
// handshake or none; a read returns as soon as one byte is there. HUPCL is kept as found: where it
// is set, the driver drops DTR and RTS when the device is closed.
SerialStatus SerialPort::apply_settings() {
  if (tcgetattr(fd_, &saved_) != 0) return {SerialCondition::NOT_SERIAL, errno};
  settings_saved_ = true;
  const speed_t speed = speed_constant(line_.baud);
  if (speed == B0) return {SerialCondition::SETTINGS, EINVAL};
  const tcflag_t framing = CS8 | (line_.stop_bits == 2 ? CSTOPB : 0);
  const tcflag_t flow = line_.rtscts ? CRTSCTS : 0;
  termios line = saved_;
  cfmakeraw(&line);
  cfsetispeed(&line, speed);
  cfsetospeed(&line, speed);
  line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  line.c_cflag |= framing | flow | CLOCAL | CREAD;
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &line) != 0) return {SerialCondition::SETTINGS, errno};
  termios applied{};
  if (tcgetattr(fd_, &applied) != 0 || cfgetospeed(&applied) != speed ||
      (applied.c_cflag & (CSIZE | PARENB | CSTOPB)) != framing ||
      (applied.c_cflag & CRTSCTS) != flow) {
    return {SerialCondition::SETTINGS, EINVAL};
  }
  return set_modem_lines();
}

// Leaving speed 0 makes the driver raise DTR and RTS once more, so the lines are set after the
// termios. A line told to stay low that the device will not lower is a line that may key the
// transmitter: the device is refused. A device without modem lines has nothing to hold low.
SerialStatus SerialPort::set_modem_lines() {
  const int off = lines_told_off(line_);
  const int on = (TIOCM_DTR | TIOCM_RTS) & ~off;
  if (off != 0) {
    const int error = lines_->lower(fd_, off);
    if (error != 0 && !no_modem_lines(error)) return {SerialCondition::SETTINGS, error};
  }
  if (on != 0) lines_->raise(fd_, on);
  return {};
}

void SerialPort::close() {
  connector_.cancel();
  if (fd_ >= 0 && socket_) {
    ::close(fd_);
    fd_ = -1;
  } else if (fd_ >= 0) {
    if (crash_slot_ != nullptr) crash_slot_->fd.store(-1, std::memory_order_release);
    crash_slot_ = nullptr;
    drain_briefly(fd_);
    if (settings_saved_) tcsetattr(fd_, TCSANOW, &saved_);
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
  settings_saved_ = false;
  exclusive_ = false;
  lock_untrusted_ = false;
  stuck_ = false;
  socket_ = false;
  undo_lock();
}

void SerialPort::undo_lock() {
  if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
  lock_file_.clear();
}

ssize_t SerialPort::read_some(uint8_t* buffer, size_t max) {
  return ::read(fd_, buffer, max);
}

// A device that took nothing for a whole timeout is not waited for again until it takes a byte.
WriteResult SerialPort::write_byte(uint8_t byte, int timeout_ms) {
  const int64_t deadline = monotonic_ms() + (stuck_ ? 0 : timeout_ms);
  const WriteResult result = write_within(byte, deadline);
  stuck_ = result == WriteResult::DROPPED;
  return result;
}

WriteResult SerialPort::write_within(uint8_t byte, int64_t deadline) {
  for (bool waited = false;; waited = true) {
    // send() reports a dropped connection as EPIPE even where SIGPIPE is not ignored.
    const ssize_t n = socket_ ? ::send(fd_, &byte, 1, MSG_NOSIGNAL) : ::write(fd_, &byte, 1);
    if (n == 1) return waited ? WriteResult::WRITTEN_AFTER_WAIT : WriteResult::WRITTEN;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return WriteResult::FAILED;
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return WriteResult::DROPPED;
    pollfd room{fd_, POLLOUT, 0};
    const int ready = poll(&room, 1, static_cast<int>(left));
    if (ready == 0) return WriteResult::DROPPED;
    if (ready > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return WriteResult::FAILED;
    }
  }
}

bool SerialPort::drain(int timeout_ms) {
  if (fd_ < 0) return true;
  const int64_t deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    if (monotonic_ms() >= deadline) return false;
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  if (!socket_ && !line_.rtscts) tcdrain(fd_);
  return true;
}

void SerialPort::set_unkey_on_crash(std::string_view text) {
  unkey_on_crash_ = text;
  if (crash_slot_ != nullptr) arm_unkey(*crash_slot_, unkey_on_crash_);
}

namespace {

// Async-signal-safe: each byte after one character time, as the commands are paced; then at
// most 200 ms for the device to send them.
void send_unkey_after_crash(const CrashSlot& slot, int fd, const char* text) {
  const timespec pause{0, static_cast<long>(slot.character_ns)};
  for (const char* byte = text; *byte != '\0'; ++byte) {
    nanosleep(&pause, nullptr);
    if (::write(fd, byte, 1) != 1) return;
  }
  for (int waited_ms = 0; waited_ms < 200; ++waited_ms) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
  }
}

}  // namespace

void release_serial_ports_after_crash() {
  for (CrashSlot& slot : crash_slots) {
    const int fd = slot.fd.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) continue;
    if (const int at = slot.unkey_at.load(std::memory_order_acquire); at >= 0)
      send_unkey_after_crash(slot, fd, slot.unkey[at]);
    if (slot.restore_settings) tcsetattr(fd, TCSANOW, &slot.saved);
    ioctl(fd, TIOCNXCL);
    if (slot.lock_file[0] != '\0') unlink(slot.lock_file);
  }
}

}  // namespace hf

// One serial device on POSIX: opened for exclusive use (lock file, flock, TIOCEXCL), set to raw
// 8 data bits at the speed, stop bits and flow control of its LineSettings, with DTR and RTS as
// told, read and written without blocking, and given back as found; or a raw TCP serial server
// named tcp:HOST:PORT, reached over a socket in the same way.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/line_settings.h"
#include "platform/tcp_endpoint.h"
#include "platform/uucp_lock.h"

namespace hf {

// What became of a device: the result of opening it, or what the link noticed later. The texts
// the operator reads are in one table (serial_port.cpp).
enum class SerialCondition : uint8_t {
  OK,
  OPEN_FAILED,  // open() failed; errno says why
  IN_USE,       // another program holds the device
  NOT_SERIAL,   // the path is not a terminal device
  SETTINGS,     // the line settings could not be applied
  LOST,         // the device went away; the link tries to open it again
  RECONNECTED,  // a lost device is back
  BAD_ADDRESS,  // a tcp: name that is not tcp:HOST:PORT
  UNRESOLVED,   // the host or port of a tcp: name did not resolve; error is a getaddrinfo code
  CONNECTING,   // a TCP connection is under way (start_open, resume_open)
  // Opened, but what stands under the lock file's name is no regular file (a FIFO, a device, a
  // symlink someone put there): the device is used without a lock file. A notice, not a failure.
  LOCK_UNTRUSTED,
};

struct SerialStatus {
  SerialCondition condition = SerialCondition::OK;
  int error = 0;  // errno where the condition has one (a getaddrinfo code for UNRESOLVED)
  bool ok() const { return condition == SerialCondition::OK; }
};

// "Permission denied (is the user in group dialout?)", "is in use by another program", ...
std::string serial_status_text(SerialStatus status);
// The row-24 form: "COM1 /dev/ttyS0: " followed by the status text.
std::string serial_port_message(const char* port_name, const std::string& path,
                                SerialStatus status);

// WRITTEN_AFTER_WAIT: the device's queue was full, and the byte went in once room came.
enum class WriteResult : uint8_t { WRITTEN, WRITTEN_AFTER_WAIT, DROPPED, FAILED };

struct CrashSlot;
// The longest text a crash sends to switch the transmitter off.
constexpr std::size_t CRASH_UNKEY_MAX = 31;

// The modem-control lines of an open device (TIOCM_DTR, TIOCM_RTS), behind an interface so that
// tests can record what is done to them. Each returns 0 or an errno.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  virtual int raise(int fd, int lines) = 0;  // TIOCMBIS
  virtual int lower(int fd, int lines) = 0;  // TIOCMBIC
};
// The real ioctls.
ModemLines& posix_modem_lines();

// The termios speed constant of a speed in LINE_SPEEDS, else B0.
speed_t line_speed_constant(uint32_t baud);

// True when err says that the device has no modem-control lines at all (a pty, some USB
// adapters): nothing to hold low, so nothing can key a transmitter.
bool no_modem_lines(int err);

class SerialPort {
 public:
  // lock_dir holds the UUCP-style lock files; a directory we cannot write to means no lock file.
  // A line told to stay low (line.dtr or line.rts off) is never raised by us; lines defaults to
  // posix_modem_lines().
  explicit SerialPort(std::string lock_dir = "/var/lock", LineSettings line = {},
                      ModemLines* lines = nullptr);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures path; on failure nothing is left open or locked. A tcp:HOST:PORT name
  // connects instead (no lock, no line settings), waiting at most wait_ms: CONNECTING when the
  // attempt goes on after that (see start_open). That wait blocks (start-up, before the main loop
  // runs), so it is measured on the monotonic clock; the attempt's deadline is told on the
  // caller's clock, read as now_ms when open() was called (-1: the monotonic clock itself).
  SerialStatus open(const std::string& path, int wait_ms = CONNECT_TIMEOUT_MS, int64_t now_ms = -1);
  // The same without waiting for a TCP server: CONNECTING means that the attempt goes on; call
  // resume_open when connecting_fd() is writable or in error, or when connect_deadline_ms() has
  // passed, until the result is something else. Other devices open at once, as with open().
  // now_ms is the caller's time (the serial link's clock), which connect_deadline_ms() is on.
  SerialStatus start_open(const std::string& path, int64_t now_ms);
  SerialStatus resume_open(int64_t now_ms);
  // Restores the saved line settings, unlocks and closes; gives up a connection under way. Safe
  // when not open.
  void close();

  static constexpr int CONNECT_TIMEOUT_MS = 2000;

  bool is_open() const { return fd_ >= 0; }
  bool is_socket() const { return socket_; }
  bool is_connecting() const { return connector_.fd() >= 0; }
  int connecting_fd() const { return connector_.fd(); }
  int64_t connect_deadline_ms() const { return connector_.deadline_ms(); }
  int fd() const { return fd_; }
  // After a successful open: the lock file's place held something that is no lock (see
  // LOCK_UNTRUSTED), so the device is open without one.
  bool lock_untrusted() const { return lock_untrusted_; }
  const std::string& path() const { return path_; }
  const LineSettings& line() const { return line_; }

  // Reads at most max bytes without waiting; the result of read(2).
  ssize_t read_some(uint8_t* buffer, size_t max);
  // Writes one byte; when the device's queue is full waits at most timeout_ms for room, then
  // gives up (DROPPED), and until a byte goes out again does not wait at all. FAILED when the
  // device reports an error.
  WriteResult write_byte(uint8_t byte, int timeout_ms);
  // Waits until what was written has left: the output queue empty within timeout_ms, then, on a
  // serial line without handshake (which could hold it back for ever), tcdrain for the last
  // characters in the device. False when the queue did not empty in time.
  bool drain(int timeout_ms);
  // A crash sends text (the radio's command that switches the transmitter off, at most
  // CRASH_UNKEY_MAX characters; "": nothing) on this device before giving it back
  // (release_serial_ports_after_crash): set on the port the commands go to, so that a crash never
  // leaves the transmitter keyed. Copied now, for a signal handler can prepare nothing.
  void set_unkey_on_crash(std::string_view text);

 private:
  SerialStatus tcp_outcome(TcpStep step);
  SerialStatus lock_and_configure();
  SerialStatus apply_settings();
  SerialStatus set_modem_lines();
  void undo_lock();
  WriteResult write_within(uint8_t byte, int64_t deadline_ms);

  std::string lock_dir_;
  LineSettings line_;
  ModemLines* lines_;
  std::string path_;
  std::string lock_file_;            // the lock file we created, or ""
  CrashSlot* crash_slot_ = nullptr;  // where a crash handler finds this open device
  int fd_ = -1;
  bool socket_ = false;
  bool exclusive_ = false;
  bool lock_untrusted_ = false;
  bool stuck_ = false;  // the last write gave up for want of room
  bool settings_saved_ = false;
  std::string unkey_on_crash_;
  termios saved_{};
  TcpConnector connector_;
};

// For a crash handler (async-signal-safe): sends the text set_unkey_on_crash gave the device,
// paced by character times and waited for at most 200 ms, then gives back what open devices
// took — exclusive mode, line settings, our lock files — so that the next program can open them
// at once.
void release_serial_ports_after_crash();

}  // namespace hf

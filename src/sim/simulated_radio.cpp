// Serves the simulated transceiver from a thread of its own, on a pty master or on TCP connections
// one at a time: poll() on the descriptor and a stop wake-up, replies paced at the line's rate.
// Idle, the thread blocks; while the radio scans it wakes every SCAN_TICK_MS.
#include "sim/simulated_radio.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/serial_port.h"
#include "platform/waker.h"
#include "sim/transceiver.h"

namespace hf::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

constexpr int SCAN_TICK_MS = 100;
constexpr size_t MAX_PENDING_OUTPUT = 64 * 1024;  // beyond this, replies nobody reads are lost

int64_t to_ms(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Bytes waiting for the line. Each byte takes 1/cps on the line and is handed over once its time
// there has passed, so a reply arrives no sooner than it would over the real serial line.
class PacedOutput {
 public:
  explicit PacedOutput(double cps)
      : byte_time_(cps > 0 ? Nanos(std::llround(1e9 / cps)) : Nanos(0)) {}

  void add(const std::string& bytes, SteadyClock::time_point now) {
    if (bytes.empty()) return;
    if (pending_.empty()) line_free_ = std::max(line_free_, now);
    queue_whole_replies(pending_, bytes, MAX_PENDING_OUTPUT);
  }
  // How many bytes have had their time on the line by now.
  size_t due(SteadyClock::time_point now) const {
    if (byte_time_.count() == 0) return pending_.size();
    if (now <= line_free_) return 0;
    return std::min(pending_.size(), static_cast<size_t>((now - line_free_) / byte_time_));
  }
  // Milliseconds until the next byte is due: 0 now, -1 when nothing waits.
  int wait_ms(SteadyClock::time_point now) const {
    if (pending_.empty()) return -1;
    const Nanos left = line_free_ + byte_time_ - now;
    if (left.count() <= 0) return 0;
    return static_cast<int>((left.count() + 999'999) / 1'000'000);
  }
  const char* data() const { return pending_.data(); }
  void consumed(size_t n) {
    pending_.erase(0, n);
    line_free_ += byte_time_ * static_cast<int64_t>(n);
  }
  void clear() { pending_.clear(); }

 private:
  Nanos byte_time_;
  SteadyClock::time_point line_free_{};  // when the line has sent the byte before pending_[0]
  std::string pending_;
};

enum class Served { STOPPED, CLOSED };

class RadioServer final : public SimulatedRadio {
 public:
  // fd is the pty master (held_fd its slave) or, with listening, a listening socket.
  RadioServer(const SimOptions& options, int fd, int held_fd, bool listening)
      : fd_(fd),
        held_fd_(held_fd),
        listening_(listening),
        line_(options.line),
        silent_(options.silent),
        radio_(factory_state(), options.style),
        output_(options.effective_rate()) {}
  ~RadioServer() override {
    stop();
    close(fd_);
    if (held_fd_ >= 0) close(held_fd_);
  }
  void start() {
    thread_ = std::thread([this] {
      if (listening_)
        run_listener();
      else
        serve(fd_, false);
    });
  }
  void stop() override {
    if (!thread_.joinable()) return;
    stop_.wake();
    thread_.join();
  }
  void turn_dial(int steps) override {
    dial_steps_.fetch_add(steps, std::memory_order_relaxed);
    dial_.wake();
  }

 private:
  void run_listener();
  Served serve(int fd, bool is_socket);
  int wait_ms(SteadyClock::time_point now) const;
  bool read_input(int fd);
  bool write_due(int fd, bool is_socket, SteadyClock::time_point now);
  bool line_mismatched() const;
  void take_dial_turns();

  int fd_;
  int held_fd_;
  bool listening_;
  LineSettings line_;
  bool silent_;
  Transceiver radio_;
  PacedOutput output_;
  bool blocked_ = false;  // the last write found no room: wait for POLLOUT
  Waker stop_;
  Waker dial_;
  std::atomic<int> dial_steps_{0};
  std::thread thread_;
};

// Garbage, as a line at the wrong speed or framing gives it: never a ";", so nothing is understood.
char garbled(char byte) {
  return static_cast<char>((static_cast<unsigned char>(byte) ^ 0x2A) | 0x80);
}

// On a pty the radio sees what the panel set on its side of the line; over TCP the far end owns
// the line and nothing can differ.
bool RadioServer::line_mismatched() const {
  if (held_fd_ < 0) return false;
  termios panel{};
  if (tcgetattr(held_fd_, &panel) != 0) return false;
  const bool two_stop_bits = (panel.c_cflag & CSTOPB) != 0;
  return cfgetospeed(&panel) != line_speed_constant(line_.baud) ||
         two_stop_bits != (line_.stop_bits == 2);
}

void RadioServer::take_dial_turns() {
  dial_.drain();
  if (const int steps = dial_steps_.exchange(0, std::memory_order_relaxed); steps != 0)
    radio_.turn_dial(steps);
}

int RadioServer::wait_ms(SteadyClock::time_point now) const {
  const int line = blocked_ ? -1 : output_.wait_ms(now);
  if (!radio_.needs_ticks()) return line;
  return line < 0 ? SCAN_TICK_MS : std::min(line, SCAN_TICK_MS);
}

// Feeds what arrived to the radio; false when the other side has gone.
bool RadioServer::read_input(int fd) {
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // Garbage from a line at the wrong speed never makes a command, and the radio forgets it.
  if (n > 0 && line_mismatched())
    radio_.discard_partial_command();
  else if (n > 0 && !silent_)
    radio_.feed(std::string_view(buffer, static_cast<size_t>(n)));
  if (n == 0) return false;
  return n > 0 || errno == EAGAIN || errno == EINTR;
}

// Hands over the bytes that are due; false when the descriptor failed.
bool RadioServer::write_due(int fd, bool is_socket, SteadyClock::time_point now) {
  const size_t n = output_.due(now);
  if (n == 0) return true;
  const ssize_t w =
      is_socket ? send(fd, output_.data(), n, MSG_NOSIGNAL) : write(fd, output_.data(), n);
  if (w < 0) {
    if (errno != EAGAIN && errno != EINTR) return false;
    blocked_ = errno == EAGAIN;
    return true;
  }
  output_.consumed(static_cast<size_t>(w));
  blocked_ = static_cast<size_t>(w) < n;
  return true;
}

Served RadioServer::serve(int fd, bool is_socket) {
  output_.clear();
  blocked_ = false;
  for (;;) {
    pollfd fds[3] = {{fd, static_cast<short>(POLLIN | (blocked_ ? POLLOUT : 0)), 0},
                     {stop_.fd(), POLLIN, 0},
                     {dial_.fd(), POLLIN, 0}};
    if (poll(fds, 3, wait_ms(SteadyClock::now())) < 0 && errno != EINTR) return Served::CLOSED;
    if (fds[1].revents != 0) return Served::STOPPED;
    if (fds[2].revents != 0) take_dial_turns();
    if (fds[0].revents & POLLIN) {
      if (!read_input(fd)) return Served::CLOSED;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return Served::CLOSED;
    }
    if (fds[0].revents & POLLOUT) blocked_ = false;
    const SteadyClock::time_point now = SteadyClock::now();
    radio_.tick(to_ms(now));
    std::string out = radio_.take_output();
    if (silent_) out.clear();
    if (line_mismatched()) std::transform(out.begin(), out.end(), out.begin(), garbled);
    output_.add(out, now);
    if (!blocked_ && !write_due(fd, is_socket, now)) return Served::CLOSED;
  }
}

// One connection at a time; between connections the radio keeps its state (and keeps scanning).
void RadioServer::run_listener() {
  for (;;) {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}, {dial_.fd(), POLLIN, 0}};
    if (poll(fds, 3, radio_.needs_ticks() ? SCAN_TICK_MS : -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[2].revents != 0) take_dial_turns();
    radio_.tick(to_ms(SteadyClock::now()));
    radio_.take_output();  // nobody is connected to hear it
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int conn = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) continue;
    const int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    radio_.discard_partial_command();
    const Served how = serve(conn, true);
    close(conn);
    if (how == Served::STOPPED) return;
  }
}

// Opens the slave of a fresh pty and makes the line raw at the radio's own speed and framing (what
// a program that sets nothing then talks at); -1 with error set on failure.
int open_raw_slave(int master, const LineSettings& line, std::string& slave_path,
                   std::string& error) {
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    error = errno_text("pty");
    return -1;
  }
  const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    error = errno_text(name);
    return -1;
  }
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    cfmakeraw(&t);  // no echo of the radio's own replies, no line editing
    cfsetspeed(&t, line_speed_constant(line.baud));
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    tcsetattr(slave, TCSANOW, &t);
  }
  slave_path = name;
  return slave;
}

std::string address_text(const sockaddr* addr, socklen_t len) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(addr, len, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  std::string text = host;
  if (text.find(':') != std::string::npos) text = '[' + text + ']';
  return text + ':' + port;
}

// A listening socket on the first address host:port resolves to; -1 with error set on failure.
int listen_on(const std::string& host, const std::string& port, std::string& bound,
              std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (const int rc =
          getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    error = host + ":" + port + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 1) != 0) {
    error = errno_text(host + ":" + port);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (fd >= 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    bound = address_text(reinterpret_cast<sockaddr*>(&addr), len);
  return fd;
}

}  // namespace

std::unique_ptr<SimulatedRadio> SimulatedRadio::start_on_pty(const SimOptions& options,
                                                             std::string& slave_path,
                                                             std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    error = errno_text("posix_openpt");
    return nullptr;
  }
  // The slave stays open here as well, so that the master never sees a hang-up while the panel
  // has not opened it yet, or has closed it.
  const int slave = open_raw_slave(master, options.line, slave_path, error);
  if (slave < 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0) {
    if (slave >= 0) error = errno_text("pty");
    if (slave >= 0) close(slave);
    close(master);
    return nullptr;
  }
  auto radio = std::make_unique<RadioServer>(options, master, slave, false);
  radio->start();
  return radio;
}

std::unique_ptr<SimulatedRadio> SimulatedRadio::start_listening(const SimOptions& options,
                                                                const std::string& host,
                                                                const std::string& port,
                                                                std::string& bound_address,
                                                                std::string& error) {
  const int fd = listen_on(host, port, bound_address, error);
  if (fd < 0) return nullptr;
  auto radio = std::make_unique<RadioServer>(options, fd, -1, true);
  radio->start();
  return radio;
}

}  // namespace hf::sim

// Connecting to a raw TCP serial server: getaddrinfo, a non-blocking connect to each address in
// turn under one deadline, and the socket options that keep single command bytes moving and let
// a vanished peer be noticed.
#include "platform/tcp_endpoint.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/monotonic.h"

namespace hf {

namespace {

constexpr const char* PREFIX = "tcp:";
constexpr size_t PREFIX_LEN = 4;
constexpr int KEEPALIVE_IDLE_S = 10;  // quiet time before the first probe
constexpr int KEEPALIVE_INTERVAL_S = 5;
constexpr int KEEPALIVE_PROBES = 3;
constexpr int USER_TIMEOUT_MS = 30'000;  // data unacknowledged for this long ends the link

bool valid_port(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

void set_option(int fd, int level, int name, int value) {
  [[maybe_unused]] const int ignored = setsockopt(fd, level, name, &value, sizeof value);
}

// Commands are a few bytes each and must not wait for more; a peer that went away without a word
// (a cut cable at the far site) is noticed by the keepalive probes.
void tune_socket(int fd) {
  set_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  set_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  set_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, KEEPALIVE_IDLE_S);
  set_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, KEEPALIVE_INTERVAL_S);
  set_option(fd, IPPROTO_TCP, TCP_KEEPCNT, KEEPALIVE_PROBES);
  set_option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, USER_TIMEOUT_MS);
}

}  // namespace

int64_t tcp_clock_ms() {
  return monotonic_ms();
}

bool is_tcp_device(const std::string& device) {
  return device.compare(0, PREFIX_LEN, PREFIX) == 0;
}

bool parse_tcp_device(const std::string& device, TcpAddress& address) {
  if (!is_tcp_device(device)) return false;
  const std::string rest = device.substr(PREFIX_LEN);
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of("[]") != std::string::npos) {
    return false;
  }
  const std::string port = rest.substr(colon + 1);
  if (host.empty() || !valid_port(port)) return false;
  address = {host, port};
  return true;
}

TcpConnector::~TcpConnector() {
  cancel();
}

void TcpConnector::cancel() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (found_ != nullptr) freeaddrinfo(found_);
  found_ = nullptr;
  current_ = nullptr;
}

int TcpConnector::release() {
  const int fd = fd_;
  fd_ = -1;
  cancel();
  return fd;
}

TcpStep TcpConnector::start(const TcpAddress& address, int timeout_ms) {
  cancel();
  error_ = 0;
  gai_error_ = 0;
  deadline_ms_ = tcp_clock_ms() + timeout_ms;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const int gai = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found_);
  if (gai != 0) {
    const int error = errno != 0 ? errno : EIO;
    found_ = nullptr;
    if (gai == EAI_SYSTEM) return fail(error);
    gai_error_ = gai;
    return TcpStep::FAILED;
  }
  return try_from(found_);
}

// Starts on ai and goes on down the list past every address that fails at once.
TcpStep TcpConnector::try_from(const addrinfo* ai) {
  int error = EADDRNOTAVAIL;
  for (current_ = ai; current_ != nullptr; current_ = current_->ai_next) {
    if (tcp_clock_ms() >= deadline_ms_) return fail(ETIMEDOUT);
    fd_ = socket(current_->ai_family, current_->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                 current_->ai_protocol);
    if (fd_ < 0) {
      error = errno;
      continue;
    }
    if (connect(fd_, current_->ai_addr, current_->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS || errno == EINTR) return TcpStep::WAITING;
    error = errno;
    close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return fail(error);
  tune_socket(fd_);
  return TcpStep::CONNECTED;
}

TcpStep TcpConnector::resume() {
  if (fd_ < 0 || current_ == nullptr) return TcpStep::FAILED;
  pollfd p{fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) {
    return tcp_clock_ms() >= deadline_ms_ ? fail(ETIMEDOUT) : TcpStep::WAITING;
  }
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  if (error == 0) {
    tune_socket(fd_);
    return TcpStep::CONNECTED;
  }
  close(fd_);
  fd_ = -1;
  const addrinfo* next = current_->ai_next;
  if (next == nullptr) return fail(error);
  return try_from(next);
}

TcpStep TcpConnector::fail(int error) {
  error_ = error;
  cancel();
  return TcpStep::FAILED;
}

}  // namespace hf

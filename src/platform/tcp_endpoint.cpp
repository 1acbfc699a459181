// Connecting to a raw TCP serial server: getaddrinfo, a non-blocking connect to each address in
// turn under one deadline, and the socket options that keep single command bytes moving and let
// a vanished peer be noticed.
#include "platform/tcp_endpoint.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace hf {

namespace {

constexpr const char* PREFIX = "tcp:";
constexpr size_t PREFIX_LEN = 4;
constexpr int KEEPALIVE_IDLE_S = 10;  // quiet time before the first probe
constexpr int KEEPALIVE_INTERVAL_S = 5;
constexpr int KEEPALIVE_PROBES = 3;
constexpr int USER_TIMEOUT_MS = 30'000;  // data unacknowledged for this long ends the link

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

bool valid_port(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// A getaddrinfo on a thread of its own, shared by the connector and the thread, which may outlive
// the connector. The thread closes the write end of a pipe when it is done; the connector polls
// the read end.
struct NameLookup {
  NameLookup(std::string h, std::string p) : host(std::move(h)), port(std::move(p)) {}
  ~NameLookup() {
    if (result != nullptr) freeaddrinfo(result);
    if (done_fd >= 0) close(done_fd);
  }
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  const std::string host;
  const std::string port;
  int done_fd = -1;
  std::mutex mutex;
  bool done = false;
  addrinfo* result = nullptr;
  int gai = 0;
  int error = 0;
};

namespace {

bool numeric_host(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const bool numeric = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0;
  if (found != nullptr) freeaddrinfo(found);
  return numeric;
}

// The thread takes no signals, so the main thread keeps the ones it waits for.
std::shared_ptr<NameLookup> start_lookup(const TcpAddress& address) {
  auto lookup = std::make_shared<NameLookup>(address.host, address.port);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  lookup->done_fd = ends[0];
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  try {
    std::thread([lookup, write_end = ends[1]] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* found = nullptr;
      const int gai = getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &found);
      const int error = errno;
      {
        std::lock_guard lock(lookup->mutex);
        lookup->gai = gai;
        lookup->error = error != 0 ? error : EIO;
        lookup->result = gai == 0 ? found : nullptr;
        lookup->done = true;
      }
      close(write_end);
    }).detach();
  } catch (const std::system_error&) {
    close(ends[1]);
    lookup = nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return lookup;
}

}  // namespace

bool is_tcp_device(const std::string& device) {
  return device.compare(0, PREFIX_LEN, PREFIX) == 0;
}

bool parse_tcp_device(const std::string& device, TcpAddress& address) {
  if (!is_tcp_device(device)) return false;
  const std::string rest = device.substr(PREFIX_LEN);
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.find_first_of("[]") != std::string::npos) return false;
  const std::string port = rest.substr(colon + 1);
  if (host.empty() || !valid_port(port)) return false;
  address = {host, port};
  return true;
}

TcpConnector::~TcpConnector() {
  cancel();
}

void TcpConnector::cancel() {
  give_up_lookup();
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

TcpStep TcpConnector::start(const TcpAddress& address, int timeout_ms, int64_t now_ms) {
  cancel();
  error_ = 0;
  gai_error_ = 0;
  deadline_ms_ = now_ms + timeout_ms;
  // A numeric address needs no resolver: looked up at once, as a failure of its port is too.
  if (numeric_host(address.host)) {
    abandoned_ = nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const int gai = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found_);
    if (gai != 0) {
      const int error = errno != 0 ? errno : EIO;
      found_ = nullptr;
      if (gai == EAI_SYSTEM) return fail(error);
      gai_error_ = gai;
      return TcpStep::FAILED;
    }
    return try_from(found_, now_ms);
  }
  const bool same =
      abandoned_ != nullptr && abandoned_->host == address.host && abandoned_->port == address.port;
  lookup_ = same ? std::move(abandoned_) : start_lookup(address);
  abandoned_ = nullptr;
  if (lookup_ == nullptr) return fail(EAGAIN);
  fd_ = dup(lookup_->done_fd);  // closed like a socket; the lookup keeps its own
  if (fd_ < 0) return fail(errno);
  return resume(now_ms);
}

TcpStep TcpConnector::lookup_done(int64_t now_ms) {
  std::shared_ptr<NameLookup> lookup = std::move(lookup_);
  close(fd_);
  fd_ = -1;
  int gai = 0;
  int error = 0;
  {
    std::lock_guard lock(lookup->mutex);
    gai = lookup->gai;
    error = lookup->error;
    found_ = std::exchange(lookup->result, nullptr);
  }
  if (gai == EAI_SYSTEM) return fail(error);
  if (gai != 0) {
    gai_error_ = gai;
    cancel();
    return TcpStep::FAILED;
  }
  return try_from(found_, now_ms);
}

// A lookup under way is left to finish on its own, kept for the next attempt at the same name.
void TcpConnector::give_up_lookup() {
  if (lookup_ == nullptr) return;
  abandoned_ = std::move(lookup_);
  lookup_ = nullptr;
}

// Starts on ai and goes on down the list past every address that fails at once.
TcpStep TcpConnector::try_from(const addrinfo* ai, int64_t now_ms) {
  int error = EADDRNOTAVAIL;
  for (current_ = ai; current_ != nullptr; current_ = current_->ai_next) {
    if (now_ms >= deadline_ms_) return fail(ETIMEDOUT);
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

TcpStep TcpConnector::resume(int64_t now_ms) {
  if (lookup_ != nullptr) {
    bool done = false;
    {
      std::lock_guard lock(lookup_->mutex);
      done = lookup_->done;
    }
    if (done) return lookup_done(now_ms);
    if (now_ms < deadline_ms_) return TcpStep::WAITING;
    gai_error_ = EAI_AGAIN;
    cancel();
    return TcpStep::FAILED;
  }
  if (fd_ < 0 || current_ == nullptr) return TcpStep::FAILED;
  pollfd p{fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) {
    return now_ms >= deadline_ms_ ? fail(ETIMEDOUT) : TcpStep::WAITING;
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
  return try_from(next, now_ms);
}

TcpStep TcpConnector::fail(int error) {
  error_ = error;
  cancel();
  return TcpStep::FAILED;
}

}  // namespace hf

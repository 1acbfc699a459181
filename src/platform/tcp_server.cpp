// The listening server: getaddrinfo and bind, accept4 of everything waiting, reads bounded per
// call, and a per-client output queue written as the socket takes it. The listener and every
// client are on one level-triggered epoll set, so its descriptor stays readable while work waits.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/monotonic.h"

namespace hf {
namespace {

constexpr uint64_t LISTENER = 0;  // the epoll key of the listening socket; clients count from 1
constexpr int EVENTS_PER_CALL = 64;
constexpr int BACKLOG = 16;
constexpr std::size_t READ_CHUNK = 4096;
constexpr const char* DEFAULT_HOST = "127.0.0.1";

// The address of a socket's peer or its own; an IPv4 client of a dual-stack socket is IPv4.
IpAddress ip_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(address);
    return ip_address_of(a6.sin6_addr.s6_addr, true);
  }
  const auto& a4 = reinterpret_cast<const sockaddr_in&>(address);
  return ip_address_of(reinterpret_cast<const uint8_t*>(&a4.sin_addr.s_addr), false);
}

std::string peer_text(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "?";
  // The port sits at the same place in both address families.
  const unsigned port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  const IpAddress ip = ip_of(address);
  const bool v6 = ip.v6;
  if (address.ss_family == AF_INET || address.ss_family == AF_INET6)
    inet_ntop(v6 ? AF_INET6 : AF_INET, ip.bytes.data(), host, sizeof host);
  char text[INET6_ADDRSTRLEN + 16];
  std::snprintf(text, sizeof text, v6 ? "[%s]:%u" : "%s:%u", host, port);
  return text;
}

sockaddr_storage bound_address(int fd) {
  sockaddr_storage address{};
  socklen_t len = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) address = {};
  return address;
}

// A socket bound and listening on one of the addresses, or -1 with errno of the last failure.
int listen_on(const addrinfo* found, int& error) {
  error = EADDRNOTAVAIL;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    const int fd =
        socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // An IPv6 socket takes IPv4 clients too ("::" serves both, whatever the system's default).
    const int off = 0;
    if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, BACKLOG) == 0) return fd;
    error = errno;
    ::close(fd);
  }
  return -1;
}

bool watch(int epoll_fd, int op, int fd, uint64_t key, uint32_t events) {
  epoll_event e{};
  e.events = events;
  e.data.u64 = key;
  return epoll_ctl(epoll_fd, op, fd, &e) == 0;
}

}  // namespace

bool parse_listen_address(const std::string& text, TcpAddress& address) {
  const std::size_t colon = text.rfind(':');
  std::string host = colon == std::string::npos ? DEFAULT_HOST : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of("[]:") != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  if (host.empty() || !valid_port(port)) return false;
  address = {host, port};
  return true;
}

std::unique_ptr<TcpServer> TcpServer::listen(const TcpAddress& address, std::string& error,
                                             TcpServerLimits limits,
                                             std::function<int64_t()> now_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = address.host + " port " + address.port;
  if (const int gai = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
      gai != 0) {
    error = "cannot listen on " + where + ": " + gai_strerror(gai);
    return nullptr;
  }
  int failure = 0;
  const int fd = listen_on(found, failure);
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot listen on " + where + ": " + std::strerror(failure);
    return nullptr;
  }
  const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd < 0 || !watch(epoll_fd, EPOLL_CTL_ADD, fd, LISTENER, EPOLLIN)) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    ::close(fd);
    if (epoll_fd >= 0) ::close(epoll_fd);
    return nullptr;
  }
  if (!now_ms) now_ms = [] { return monotonic_ms(); };
  return std::unique_ptr<TcpServer>(new TcpServer(fd, epoll_fd, std::move(limits), now_ms));
}

TcpServer::TcpServer(int listen_fd, int epoll_fd, TcpServerLimits limits,
                     std::function<int64_t()> now_ms)
    : listen_fd_(listen_fd),
      epoll_fd_(epoll_fd),
      limits_(std::move(limits)),
      now_ms_(std::move(now_ms)) {
  const sockaddr_storage bound = bound_address(listen_fd);
  port_ = ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  loopback_only_ = is_loopback(ip_of(bound));
  bound_text_ = peer_text(bound);
}

TcpServer::~TcpServer() {
  for (auto& [id, client] : clients_) ::close(client.fd);
  ::close(listen_fd_);
  ::close(epoll_fd_);
}

std::vector<ServerEvent> TcpServer::take_events() {
  // Clients reported closed whose last answers are written (or that got none) go now.
  for (auto it = clients_.begin(); it != clients_.end();) {
    const bool done = it->second.closing && it->second.queued.empty();
    auto next = std::next(it);
    if (done) drop(it->first);
    it = next;
  }
  std::vector<ServerEvent> events;
  close_idle_when_full(events);
  epoll_event ready[EVENTS_PER_CALL];
  const int n = epoll_wait(epoll_fd_, ready, EVENTS_PER_CALL, 0);
  for (int i = 0; i < n; ++i) {
    const uint64_t key = ready[i].data.u64;
    if (key == LISTENER) {
      accept_all(events);
      continue;
    }
    const int id = static_cast<int>(key);
    auto it = clients_.find(id);
    if (it == clients_.end()) continue;  // closed by an earlier event of this call
    const uint32_t what = ready[i].events;
    if (it->second.closing) {
      // Already reported: only its last answers are waited for.
      if (what & (EPOLLHUP | EPOLLERR))
        drop(id);
      else if (what & EPOLLOUT)
        flush(id, it->second);
      continue;
    }
    // A paused client is watched for its hang-up alone; once it comes, the client is read to
    // its end as any other.
    const bool hung_up = (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
    if (((what & EPOLLIN) != 0 || hung_up) && !read_from(id, hung_up, events)) continue;
    if ((what & EPOLLOUT) && !flush(id, clients_[id]))
      events.push_back({ServerEvent::Kind::closed, id, "lost"});
  }
  return events;
}

// A client that stays without a complete line this long while others are kept out is let go: it
// holds a place and does nothing with it. The clients are looked at once the first of them can be
// idle (a line since only puts its time later), not at every call.
void TcpServer::close_idle_when_full(std::vector<ServerEvent>& events) {
  if (clients_.size() < limits_.max_clients) return;
  const int64_t now = now_ms_();
  if (now < next_idle_ms_) return;
  next_idle_ms_ = std::numeric_limits<int64_t>::max();
  for (auto it = clients_.begin(); it != clients_.end();) {
    const int id = it->first;
    const Client& client = it->second;
    ++it;
    // A paused client is not idle: it is its own commands that wait.
    if (client.closing || client.paused) continue;
    if (now - client.last_line_ms < limits_.idle_ms_when_full) {
      idle_from(client.last_line_ms);
      continue;
    }
    events.push_back({ServerEvent::Kind::closed, id,
                      "closed: no command for " + std::to_string(limits_.idle_ms_when_full / 1000) +
                          " s while every place was taken"});
    drop(id);
  }
}

void TcpServer::accept_all(std::vector<ServerEvent>& events) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the waiting connection would keep the listener ready and the loop
      // spinning. Accepting rests until a client goes.
      if (errno == EMFILE || errno == ENFILE) pause_accepting(true);
      return;  // else nothing more is waiting (or a connection went away meanwhile)
    }
    if (!networks_allow(limits_.allow, ip_of(address))) {
      ::close(fd);
      events.push_back({ServerEvent::Kind::not_allowed, 0, peer_text(address)});
      continue;
    }
    if (clients_.size() >= limits_.max_clients) close_idle_when_full(events);
    if (clients_.size() >= limits_.max_clients) {
      ::close(fd);
      events.push_back({ServerEvent::Kind::refused, 0, peer_text(address)});
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // answers are short lines
    const int id = next_id_++;
    if (!watch(epoll_fd_, EPOLL_CTL_ADD, fd, static_cast<uint64_t>(id), EPOLLIN | EPOLLRDHUP)) {
      ::close(fd);
      continue;
    }
    clients_[id] = Client{fd, {}, EPOLLIN | EPOLLRDHUP, false, now_ms_()};
    idle_from(clients_[id].last_line_ms);
    events.push_back({ServerEvent::Kind::connected, id, peer_text(address)});
  }
}

// A read that leaves the chunk short has taken all the socket held: what comes later finds the
// level-triggered set ready again, so no read is spent on learning that nothing is left. Only a
// client that hung up is read until its end shows.
bool TcpServer::read_from(int id, bool hung_up, std::vector<ServerEvent>& events) {
  Client& client = clients_[id];
  const int fd = client.fd;
  std::string bytes;
  char chunk[READ_CHUNK];
  const char* why = nullptr;
  while (bytes.size() < limits_.max_read_bytes) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof chunk && !hung_up) break;
      continue;
    }
    if (n == 0)
      why = "disconnected";
    else if (errno == EINTR)
      continue;
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
      why = "lost";
    break;
  }
  if (bytes.find('\n') != std::string::npos) client.last_line_ms = now_ms_();
  if (!bytes.empty()) events.push_back({ServerEvent::Kind::received, id, std::move(bytes)});
  if (why == nullptr) return true;
  events.push_back({ServerEvent::Kind::closed, id, why});
  if (std::strcmp(why, "lost") == 0) {
    drop(id);
  } else {
    // A client that only closed its sending side still reads the answers to its last lines.
    client.closing = true;
    update_watch(id, client);
  }
  return false;
}

bool TcpServer::send(int id, std::string_view text) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return false;
  Client& client = it->second;
  if (client.queued.size() + text.size() > limits_.max_queued_bytes) {
    drop(id);
    return false;
  }
  client.queued.append(text);
  return flush(id, client);
}

// Writes what the socket takes; watches for room while something is left. False when the
// connection failed (the client is dropped).
bool TcpServer::flush(int id, Client& client) {
  while (!client.queued.empty()) {
    const ssize_t n = ::send(client.fd, client.queued.data(), client.queued.size(), MSG_NOSIGNAL);
    if (n > 0) {
      client.queued.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    drop(id);
    return false;
  }
  if (client.closing && client.queued.empty()) {
    drop(id);
    return true;
  }
  update_watch(id, client);
  return true;
}

void TcpServer::update_watch(int id, Client& client) {
  const uint32_t input = client.closing  ? 0u
                         : client.paused ? uint32_t{EPOLLRDHUP}
                                         : uint32_t{EPOLLIN | EPOLLRDHUP};
  const uint32_t events = input | (client.queued.empty() ? 0u : EPOLLOUT);
  if (events == client.watched) return;
  watch(epoll_fd_, EPOLL_CTL_MOD, client.fd, static_cast<uint64_t>(id), events);
  client.watched = events;
}

void TcpServer::pause_reading(int id, bool paused) {
  auto it = clients_.find(id);
  if (it == clients_.end() || it->second.paused == paused) return;
  it->second.paused = paused;
  if (!paused) {
    it->second.last_line_ms = now_ms_();  // its idle time starts when it is read again
    idle_from(it->second.last_line_ms);
  }
  update_watch(id, it->second);
}

void TcpServer::close(int id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  if (it->second.queued.empty()) {
    drop(id);
    return;
  }
  it->second.closing = true;  // its last answers are written first
  update_watch(id, it->second);
}

void TcpServer::drop(int id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  ::close(it->second.fd);  // closing also takes it off the epoll set
  clients_.erase(it);
  pause_accepting(false);
}

void TcpServer::idle_from(int64_t last_line_ms) {
  next_idle_ms_ = std::min(next_idle_ms_, last_line_ms + limits_.idle_ms_when_full);
}

void TcpServer::pause_accepting(bool pause) {
  if (accepting_paused_ == pause) return;
  watch(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, LISTENER, pause ? 0u : uint32_t{EPOLLIN});
  accepting_paused_ = pause;
}

}  // namespace hf

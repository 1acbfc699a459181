// A listening TCP socket on loopback for the tests of network endpoints: IPv4 or IPv6, on the port
// asked for (0: a free one). With backlog 0 it takes one connection that nobody accepts, and the
// handshakes of later ones go unanswered, so their connects hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace hf::testing {

struct Listener {
  explicit Listener(int family = AF_INET, int wanted_port = 0, int backlog = 8) {
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t len = 0;
    const uint16_t wanted = htons(static_cast<uint16_t>(wanted_port));
    if (family == AF_INET6) {
      auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
      a6.sin6_family = AF_INET6;
      a6.sin6_port = wanted;
      a6.sin6_addr = in6addr_loopback;
      len = sizeof a6;
    } else {
      auto& a4 = reinterpret_cast<sockaddr_in&>(address);
      a4.sin_family = AF_INET;
      a4.sin_port = wanted;
      a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof a4;
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
      stop();
      return;
    }
    port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);  // same place in both
  }
  ~Listener() { stop(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void stop() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // The next connection, or -1 after three seconds without one.
  int accept_one() const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) != 1) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // The device name that reaches it over IPv4.
  std::string device() const { return "tcp:127.0.0.1:" + std::to_string(port); }

  int fd = -1;
  int port = 0;
};

}  // namespace hf::testing

// The network server on loopback: the listen address, events in order, answers written back, the
// bound on clients, a client that stops reading, a client that closes its sending side, and the
// wait descriptor the main loop polls.
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hf {
namespace {

TEST(ListenAddress, PortWithOrWithoutAnAddress) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"4532", true, "127.0.0.1", "4532"},
      {"0.0.0.0:4532", true, "0.0.0.0", "4532"},
      {"localhost:4534", true, "localhost", "4534"},
      {"[::1]:4532", true, "::1", "4532"},
      {"[::]:65535", true, "::", "65535"},
      {"", false, "", ""},
      {"0", false, "", ""},
      {"65536", false, "", ""},
      {"45x2", false, "", ""},
      {"host:", false, "", ""},
      {":4532", false, "", ""},
      {"::1:4532", false, "", ""},  // an IPv6 address needs brackets
      {"[::1:4532", false, "", ""},
  };
  for (const Case& c : cases) {
    TcpAddress a;
    ASSERT_EQ(parse_listen_address(c.text, a), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

int connect_to(uint16_t port, int family = AF_INET) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address{};
  socklen_t len = 0;
  if (family == AF_INET6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    a6.sin6_addr = in6addr_loopback;
    len = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(address);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a4;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

// Reads what arrives within a short time; "" when the peer closed without more.
std::string read_some(int fd) {
  std::string text;
  char buf[4096];
  while (readable(fd, text.empty() ? 2000 : 50)) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

bool at_end(int fd) {
  char byte = 0;
  return readable(fd, 2000) && read(fd, &byte, 1) == 0;
}

struct Server {
  explicit Server(TcpServerLimits limits = {}, const char* host = "127.0.0.1",
                  std::function<int64_t()> now_ms = {}) {
    std::string error;
    server = TcpServer::listen({host, "0"}, error, std::move(limits), std::move(now_ms));
    EXPECT_NE(server, nullptr) << error;
  }
  // Waits on the server's descriptor as the main loop does, until an event of that kind comes.
  std::vector<ServerEvent> until(ServerEvent::Kind kind) {
    std::vector<ServerEvent> all;
    for (int i = 0; i < 100; ++i) {
      if (!readable(server->wait_fd(), 50)) continue;
      for (ServerEvent& e : server->take_events()) all.push_back(std::move(e));
      for (const ServerEvent& e : all)
        if (e.kind == kind) return all;
    }
    ADD_FAILURE() << "no event of kind " << static_cast<int>(kind);
    return all;
  }
  std::unique_ptr<TcpServer> server;
};

using Kind = ServerEvent::Kind;

TEST(TcpServer, ClientsBytesComeInAndAnswersGoOut) {
  Server s;
  const int fd = connect_to(s.server->port());
  ASSERT_GE(fd, 0);
  const std::vector<ServerEvent> opened = s.until(Kind::connected);
  ASSERT_EQ(opened.size(), 1u);
  const int id = opened[0].client;
  EXPECT_EQ(opened[0].data.rfind("127.0.0.1:", 0), 0u) << opened[0].data;
  EXPECT_FALSE(readable(s.server->wait_fd(), 0));  // nothing left to do: the loop may sleep

  ASSERT_EQ(write(fd, "f\n", 2), 2);
  const std::vector<ServerEvent> got = s.until(Kind::received);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].client, id);
  EXPECT_EQ(got[0].data, "f\n");
  EXPECT_TRUE(s.server->send(id, "14074000\n"));
  EXPECT_EQ(read_some(fd), "14074000\n");

  close(fd);
  const std::vector<ServerEvent> gone = s.until(Kind::closed);
  EXPECT_EQ(gone.back().client, id);
  EXPECT_EQ(gone.back().data, "disconnected");
  s.server->take_events();  // answers to its last bytes had their chance: it is let go
  EXPECT_EQ(s.server->client_count(), 0u);
  EXPECT_FALSE(s.server->send(id, "late\n"));
}

// Each ready client is read once a call unless it sent more than a read takes: what two clients
// sent comes in whole and in each one's order, a burst beyond one read's chunk included, and
// bytes that come after a short read make the server ready again (nothing waits unseen).
TEST(TcpServer, EveryClientsBytesComeInWholeAndInOrder) {
  Server s;
  const int a = connect_to(s.server->port());
  const int b = connect_to(s.server->port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::vector<ServerEvent> opened = s.until(Kind::connected);
  while (opened.size() < 2) {
    std::vector<ServerEvent> more = s.until(Kind::connected);
    opened.insert(opened.end(), more.begin(), more.end());
  }
  std::string burst;
  for (int i = 0; burst.size() < 10'000; ++i) burst += "F " + std::to_string(7'000'000 + i) + "\n";
  ASSERT_EQ(write(a, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
  ASSERT_EQ(write(b, "f\nm\n", 4), 4);
  std::map<int, std::string> got;
  const auto take = [&](std::size_t a_bytes, std::size_t b_bytes) {
    for (int i = 0; i < 100 && (got[opened[0].client].size() < a_bytes ||
                                got[opened[1].client].size() < b_bytes);
         ++i) {
      if (!readable(s.server->wait_fd(), 50)) continue;
      for (const ServerEvent& e : s.server->take_events()) {
        ASSERT_EQ(e.kind, Kind::received);
        got[e.client] += e.data;
      }
    }
  };
  take(burst.size(), 4);
  EXPECT_EQ(got[opened[0].client], burst);
  EXPECT_EQ(got[opened[1].client], "f\nm\n");
  EXPECT_FALSE(readable(s.server->wait_fd(), 0));

  ASSERT_EQ(write(b, "v\n", 2), 2);
  take(burst.size(), 6);
  EXPECT_EQ(got[opened[1].client], "f\nm\nv\n");
  close(a);
  close(b);
}

// A paused client is not read (its bytes wait in the system, the loop may sleep), and what it sent
// meanwhile comes in once it is resumed; its hang-up is still told while paused.
TEST(TcpServer, APausedClientIsNotReadUntilResumed) {
  Server s;
  const int fd = connect_to(s.server->port());
  ASSERT_GE(fd, 0);
  const int id = s.until(Kind::connected)[0].client;
  s.server->pause_reading(id, true);
  ASSERT_EQ(write(fd, "F 7000000\n", 10), 10);
  EXPECT_FALSE(readable(s.server->wait_fd(), 200)) << "a paused client woke the loop";
  EXPECT_TRUE(s.server->take_events().empty());
  s.server->pause_reading(id, false);
  const std::vector<ServerEvent> got = s.until(Kind::received);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, "F 7000000\n");
  s.server->pause_reading(id, true);
  close(fd);
  EXPECT_EQ(s.until(Kind::closed).back().client, id);
}

TEST(TcpServer, ListensOnIpv6Loopback) {
  Server s({}, "::1");
  const int fd = connect_to(s.server->port(), AF_INET6);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(s.until(Kind::connected)[0].data.rfind("[::1]:", 0), 0u);
  close(fd);
}

TEST(TcpServer, AClientBeyondTheBoundIsRefused) {
  Server s(TcpServerLimits{.max_clients = 2});
  const int a = connect_to(s.server->port());
  const int b = connect_to(s.server->port());
  s.until(Kind::connected);
  while (s.server->client_count() < 2) s.until(Kind::connected);
  const int c = connect_to(s.server->port());
  s.until(Kind::refused);
  EXPECT_TRUE(at_end(c));
  EXPECT_EQ(s.server->client_count(), 2u);
  // The others are untouched.
  ASSERT_EQ(write(a, "v\n", 2), 2);
  EXPECT_EQ(s.until(Kind::received).back().data, "v\n");
  for (int fd : {a, b, c}) close(fd);
}

TEST(TcpServer, AClientThatStopsReadingIsClosed) {
  Server s(TcpServerLimits{.max_queued_bytes = 64 * 1024});
  const int fd = connect_to(s.server->port());
  const int shrink = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &shrink, sizeof shrink);
  const int id = s.until(Kind::connected)[0].client;
  const std::string answer(1000, 'x');
  int sent = 0;
  while (s.server->send(id, answer) && sent < 100'000) ++sent;
  EXPECT_LT(sent, 100'000) << "the queue never overflowed";
  EXPECT_EQ(s.server->client_count(), 0u);
  close(fd);
}

TEST(TcpServer, AClientThatClosedItsSideStillGetsItsAnswers) {
  Server s;
  const int fd = connect_to(s.server->port());
  const int id = s.until(Kind::connected)[0].client;
  ASSERT_EQ(write(fd, "f\n", 2), 2);
  shutdown(fd, SHUT_WR);  // as `echo f | nc` does
  const std::vector<ServerEvent> events = s.until(Kind::closed);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].kind, Kind::received);
  EXPECT_TRUE(s.server->send(id, "14074000\n"));
  EXPECT_EQ(read_some(fd), "14074000\n");
  EXPECT_TRUE(at_end(fd));
  EXPECT_EQ(s.server->client_count(), 0u);
  close(fd);
}

TEST(TcpServer, AClosedClientStillGetsWhatWasSentToIt) {
  Server s;
  const int fd = connect_to(s.server->port());
  const int shrink = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &shrink, sizeof shrink);
  const int id = s.until(Kind::connected)[0].client;
  // More than the socket takes at once, so that some of it is still queued at the close.
  const std::string answer(20'000, 'x');
  ASSERT_TRUE(s.server->send(id, answer + "\n"));
  s.server->close(id);
  std::string got;
  char buf[4096];
  for (int i = 0; i < 1000; ++i) {  // ten seconds at most
    if (readable(s.server->wait_fd(), 0)) s.server->take_events();
    if (!readable(fd, 10)) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, answer + "\n");
  s.server->take_events();
  EXPECT_EQ(s.server->client_count(), 0u);
  close(fd);
}

TEST(TcpServer, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
  Server s;
  const int first = connect_to(s.server->port());
  s.until(Kind::connected);
  const int waiting = connect_to(s.server->port());  // in the backlog, not yet accepted
  ASSERT_GE(waiting, 0);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  const int lowest_free = dup(0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  ASSERT_TRUE(readable(s.server->wait_fd(), 1000));
  s.server->take_events();  // accept4 fails: EMFILE
  const bool still_ready = readable(s.server->wait_fd(), 100);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(still_ready) << "the loop would spin on the waiting connection";
  // A client going frees a descriptor and accepting goes on.
  close(first);
  s.until(Kind::closed);
  // The next round lets it go, and takes the waiting connection.
  std::vector<ServerEvent> next = s.server->take_events();
  if (next.empty()) next = s.until(Kind::connected);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.back().kind, Kind::connected);
  close(waiting);
}

TEST(TcpServer, AnAddressInUseIsTold) {
  Server s;
  std::string error;
  const std::string port = std::to_string(s.server->port());
  EXPECT_EQ(TcpServer::listen({"127.0.0.1", port}, error), nullptr);
  EXPECT_NE(error.find("cannot listen on 127.0.0.1 port " + port), std::string::npos) << error;
}

// A client from the given loopback address (127.0.0.0/8 is all this machine's).
int connect_from(const char* source, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// While every place is taken, a client that has sent no complete line for 30 s (on the server's
// clock, a fake one here) is closed, and the newcomer it kept out gets its place. Bytes without
// a line end (a client trickling) do not count; while places are free nobody is closed.
TEST(TcpServer, AnIdleClientMakesRoomWhenTheServerIsFull) {
  int64_t now = 0;
  Server s(TcpServerLimits{.max_clients = 2}, "127.0.0.1", [&now] { return now; });
  const int busy = connect_to(s.server->port());
  const int busy_id = s.until(Kind::connected).back().client;
  now = 5'000;
  const int idle = connect_to(s.server->port());
  const int idle_id = s.until(Kind::connected).back().client;

  now = 29'000;
  ASSERT_EQ(write(busy, "f\n", 2), 2);
  s.until(Kind::received);
  ASSERT_EQ(write(idle, "f", 1), 1);  // no line end: still idle
  s.until(Kind::received);
  now = 34'999;
  const int early = connect_to(s.server->port());
  s.until(Kind::refused);
  EXPECT_TRUE(at_end(early)) << "idle only 29.999 s: the newcomer is refused";

  now = 35'000;
  const int newcomer = connect_to(s.server->port());
  const std::vector<ServerEvent> events = s.until(Kind::connected);
  ASSERT_GE(events.size(), 2u);
  const ServerEvent& closed = events[events.size() - 2];
  EXPECT_EQ(closed.kind, Kind::closed);
  EXPECT_EQ(closed.client, idle_id);
  EXPECT_EQ(closed.data, "closed: no command for 30 s while every place was taken");
  EXPECT_TRUE(at_end(idle));
  EXPECT_EQ(s.server->client_count(), 2u);
  ASSERT_EQ(write(busy, "v\n", 2), 2);
  EXPECT_EQ(s.until(Kind::received).back().client, busy_id) << "the busy client stays";

  close(newcomer);
  s.until(Kind::closed);
  s.server->take_events();
  now = 1'000'000;
  EXPECT_TRUE(s.server->take_events().empty()) << "a place is free: nobody is closed";
  EXPECT_EQ(s.server->client_count(), 1u);
  for (int fd : {busy, idle, early}) close(fd);
}

// --rigctld-allow: a client from outside the list is refused at once, one inside is served.
TEST(TcpServer, OnlyAllowedAddressesAreServed) {
  TcpServerLimits limits;
  std::string error;
  ASSERT_TRUE(parse_ip_networks("127.0.0.2,::1", limits.allow, error)) << error;
  Server s(limits);
  const int outside = connect_from("127.0.0.1", s.server->port());
  ASSERT_GE(outside, 0);
  const std::vector<ServerEvent> refused = s.until(Kind::not_allowed);
  EXPECT_EQ(refused.back().data.rfind("127.0.0.1:", 0), 0u) << refused.back().data;
  EXPECT_TRUE(at_end(outside));
  EXPECT_EQ(s.server->client_count(), 0u);
  const int inside = connect_from("127.0.0.2", s.server->port());
  ASSERT_GE(inside, 0);
  EXPECT_EQ(s.until(Kind::connected).back().data.rfind("127.0.0.2:", 0), 0u);
  for (int fd : {outside, inside}) close(fd);
}

// An IPv6 socket takes IPv4 clients too (as "::" must): bound to the IPv4-mapped loopback address,
// it serves an IPv4 client, shown by its IPv4 address; and the bound address is told as loopback.
TEST(TcpServer, AnIpv6ListenerServesIpv4Clients) {
  Server s({}, "::ffff:127.0.0.1");
  ASSERT_NE(s.server, nullptr);
  const int fd = connect_to(s.server->port(), AF_INET);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(s.until(Kind::connected).back().data.rfind("127.0.0.1:", 0), 0u);
  EXPECT_TRUE(s.server->loopback_only());
  EXPECT_EQ(s.server->bound_text(), "127.0.0.1:" + std::to_string(s.server->port()));
  close(fd);
  Server v6({}, "::1");
  EXPECT_TRUE(v6.server->loopback_only());
  EXPECT_EQ(v6.server->bound_text(), "[::1]:" + std::to_string(v6.server->port()));
}

}  // namespace
}  // namespace hf

// A TCP server for many small clients in one thread: a non-blocking listener and its connections
// on one epoll set, whose descriptor the main loop's poll() watches. Bytes in are handed over as
// they come; bytes out are queued per client within a bound, and a client that lets its queue
// overflow is closed. Connections from addresses outside the allow list are refused at once. While
// every place is taken, a client that has sent no complete line for a while is closed, so that
// idle connections cannot lock the other programs out. No thread, no timer: the idle clients are
// looked for whenever the server is served (a newcomer knocking serves it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip_networks.h"
#include "io/platform.h"
#include "platform/tcp_endpoint.h"

namespace hf {

struct TcpServerLimits {
  std::size_t max_clients = 32;
  std::size_t max_queued_bytes = 64 * 1024;  // per client
  std::size_t max_read_bytes = 64 * 1024;    // per client and call, so that none starves the rest
  // While all max_clients places are taken: how long a client may go without a complete line.
  int64_t idle_ms_when_full = 30'000;
  std::vector<IpNetwork> allow{};  // the client addresses served; empty: every address
};

// "[ADDR:]PORT": ADDR defaults to 127.0.0.1; an IPv6 address goes in brackets ("[::1]:4532").
bool parse_listen_address(const std::string& text, TcpAddress& address);

class TcpServer final : public ClientServer {
 public:
  // Listens on the address (a name resolving to several tries each in turn); nullptr with a
  // message in error when it cannot. The IPv6 address "::" takes IPv4 clients as well. `now_ms`
  // is the clock of the idle rule (default: the monotonic clock).
  static std::unique_ptr<TcpServer> listen(const TcpAddress& address, std::string& error,
                                           TcpServerLimits limits = {},
                                           std::function<int64_t()> now_ms = {});
  ~TcpServer() override;
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Readable while take_events has something to do.
  int wait_fd() const { return epoll_fd_; }
  // The idle rule's clock from now on: the panel gives the time its turn read once, since
  // take_events runs in the turn.
  void set_clock(std::function<int64_t()> now_ms) { now_ms_ = std::move(now_ms); }
  uint16_t port() const { return port_; }
  // Whether only this machine can reach the bound address (127.0.0.0/8, ::1), and that address as
  // text ("0.0.0.0:4532", "[::]:4532").
  bool loopback_only() const { return loopback_only_; }
  const std::string& bound_text() const { return bound_text_; }
  std::size_t client_count() const { return clients_.size(); }

  std::vector<ServerEvent> take_events() override;
  bool send(int client, std::string_view text) override;
  void close(int client) override;
  void pause_reading(int client, bool paused) override;

 private:
  struct Client {
    int fd = -1;
    std::string queued;
    uint32_t watched = 0;      // the epoll events asked for
    bool closing = false;      // reported closed; kept only until the queue is written
    int64_t last_line_ms = 0;  // when it connected or last sent a line end
    bool paused = false;       // not read (pause_reading): not idle meanwhile
  };

  TcpServer(int listen_fd, int epoll_fd, TcpServerLimits limits, std::function<int64_t()> now_ms);
  // While every place is taken: the clients idle for idle_ms_when_full are closed.
  void close_idle_when_full(std::vector<ServerEvent>& events);
  // A client's idle time runs from last_line_ms: the next look is due no later than its end.
  void idle_from(int64_t last_line_ms);
  void accept_all(std::vector<ServerEvent>& events);
  // False once the client is gone (its closed event is added). hung_up: the set reported its
  // end (or an error), so it is read until that shows.
  bool read_from(int id, bool hung_up, std::vector<ServerEvent>& events);
  bool flush(int id, Client& client);
  void update_watch(int id, Client& client);
  void drop(int id);
  void pause_accepting(bool pause);

  int listen_fd_;
  int epoll_fd_;
  uint16_t port_ = 0;
  bool loopback_only_ = true;
  std::string bound_text_;
  TcpServerLimits limits_;
  std::function<int64_t()> now_ms_;
  int next_id_ = 1;
  bool accepting_paused_ = false;
  int64_t next_idle_ms_ = 0;  // no client can be idle before this

  std::map<int, Client> clients_;
};

}  // namespace hf

// A TCP server for many small clients in one thread: a non-blocking listener and its connections
// on one epoll set, whose descriptor the main loop's poll() watches. Bytes in are handed over as
// they come; bytes out are queued per client within a bound, and a client that lets its queue
// overflow is closed. No thread, no timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"
#include "platform/tcp_endpoint.h"

namespace hf {

struct TcpServerLimits {
  std::size_t max_clients = 32;
  std::size_t max_queued_bytes = 64 * 1024;  // per client
  std::size_t max_read_bytes = 64 * 1024;    // per client and call, so that none starves the rest
};

// "[ADDR:]PORT": ADDR defaults to 127.0.0.1; an IPv6 address goes in brackets ("[::1]:4532").
bool parse_listen_address(const std::string& text, TcpAddress& address);

class TcpServer final : public ClientServer {
 public:
  // Listens on the address (a name resolving to several tries each in turn); nullptr with a
  // message in error when it cannot.
  static std::unique_ptr<TcpServer> listen(const TcpAddress& address, std::string& error,
                                           TcpServerLimits limits = {});
  ~TcpServer() override;
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Readable while take_events has something to do.
  int wait_fd() const { return epoll_fd_; }
  uint16_t port() const { return port_; }
  std::size_t client_count() const { return clients_.size(); }

  std::vector<ServerEvent> take_events() override;
  bool send(int client, std::string_view text) override;
  void close(int client) override;
  void pause_reading(int client, bool paused) override;

 private:
  struct Client {
    int fd = -1;
    std::string queued;
    uint32_t watched = 0;  // the epoll events asked for
    bool closing = false;  // reported closed; kept only until the queue is written
    bool paused = false;   // not read (pause_reading)
  };

  TcpServer(int listen_fd, int epoll_fd, uint16_t port, TcpServerLimits limits);
  void accept_all(std::vector<ServerEvent>& events);
  // False once the client is gone (its closed event is added).
  bool read_from(int id, std::vector<ServerEvent>& events);
  bool flush(int id, Client& client);
  void update_watch(int id, Client& client);
  void drop(int id);
  void pause_accepting(bool pause);

  int listen_fd_;
  int epoll_fd_;
  uint16_t port_;
  TcpServerLimits limits_;
  int next_id_ = 1;
  bool accepting_paused_ = false;
  std::map<int, Client> clients_;
};

}  // namespace hf

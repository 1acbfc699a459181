// Devices named tcp:HOST:PORT, a raw TCP serial server standing in for a serial port: the name
// taken apart, and a connection made step by step from a poll() loop within a time limit, with the
// options a command link wants.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <string>

namespace hf {

struct TcpAddress {
  std::string host;  // a name or a numeric address, without the brackets of "[::1]"
  std::string port;  // decimal, 1 to 65535
};

// Whether a device name asks for a TCP connection: it starts with "tcp:".
bool is_tcp_device(const std::string& device);

// Splits "tcp:HOST:PORT" or "tcp:[V6ADDRESS]:PORT". False when the host is empty or the port is
// not a number from 1 to 65535.
bool parse_tcp_device(const std::string& device, TcpAddress& address);

enum class TcpStep : uint8_t { CONNECTED, WAITING, FAILED };

// One connection attempt: each address the host resolves to is tried in turn until one accepts or
// the time is up. The socket is non-blocking and close-on-exec, with TCP_NODELAY and keepalive
// probes that notice a dead peer within half a minute. Resolving a name may block.
class TcpConnector {
 public:
  TcpConnector() = default;
  ~TcpConnector();
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;

  TcpStep start(const TcpAddress& address, int timeout_ms);
  // After poll() found fd() writable or in error, or once the deadline has passed.
  TcpStep resume();
  // Gives up the attempt (or the connected socket not yet released).
  void cancel();
  // Hands over the connected socket; the connector is idle afterwards.
  int release();

  int fd() const { return fd_; }
  int64_t deadline_ms() const { return deadline_ms_; }
  int error() const { return error_; }          // errno of a failure (ETIMEDOUT, ECONNREFUSED...)
  int gai_error() const { return gai_error_; }  // set instead when the name did not resolve

 private:
  TcpStep try_from(const addrinfo* ai);
  TcpStep fail(int error);

  addrinfo* found_ = nullptr;
  const addrinfo* current_ = nullptr;
  int fd_ = -1;
  int64_t deadline_ms_ = 0;
  int error_ = 0;
  int gai_error_ = 0;
};

// Milliseconds of CLOCK_MONOTONIC, the clock of the connector's deadline.
int64_t tcp_clock_ms();

}  // namespace hf

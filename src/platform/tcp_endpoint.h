// Devices named tcp:HOST:PORT, a raw TCP serial server standing in for a serial port: the name
// taken apart, and a connection made step by step from a poll() loop within a time limit, with the
// options a command link wants.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace hf {

struct TcpAddress {
  std::string host;  // a name or a numeric address, without the brackets of "[::1]"
  std::string port;  // decimal, 1 to 65535
};

// Whether a device name asks for a TCP connection: it starts with "tcp:".
bool is_tcp_device(const std::string& device);

// A decimal port number from 1 to 65535, without sign or blanks.
bool valid_port(const std::string& port);

// Splits "tcp:HOST:PORT" or "tcp:[V6ADDRESS]:PORT". False when the host is empty or the port is
// not a number from 1 to 65535.
bool parse_tcp_device(const std::string& device, TcpAddress& address);

enum class TcpStep : uint8_t { CONNECTED, WAITING, FAILED };

struct NameLookup;

// One connection attempt: each address the host resolves to is tried in turn until one accepts or
// the time is up. The socket is non-blocking and close-on-exec, with TCP_NODELAY and keepalive
// probes that notice a dead peer within half a minute. A host name is looked up on a helper
// thread, so no step ever waits for the resolver: while the lookup runs, fd() is a descriptor that
// poll() reports hung up once it is done. A lookup still running when the time is up fails the
// attempt (EAI_AGAIN) and is taken over by the next attempt instead of starting another.
class TcpConnector {
 public:
  TcpConnector() = default;
  ~TcpConnector();
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;

  // The attempt's deadline is now_ms + timeout_ms on the caller's clock (the serial link's), which
  // each later step is given the time of.
  TcpStep start(const TcpAddress& address, int timeout_ms, int64_t now_ms);
  // After poll() found fd() writable, hung up or in error, or once the deadline has passed.
  TcpStep resume(int64_t now_ms);
  // Gives up the attempt (or the connected socket not yet released).
  void cancel();
  // Hands over the connected socket; the connector is idle afterwards.
  int release();

  int fd() const { return fd_; }
  int64_t deadline_ms() const { return deadline_ms_; }
  int error() const { return error_; }          // errno of a failure (ETIMEDOUT, ECONNREFUSED...)
  int gai_error() const { return gai_error_; }  // set instead when the name did not resolve

 private:
  TcpStep try_from(const addrinfo* ai, int64_t now_ms);
  TcpStep fail(int error);
  TcpStep lookup_done(int64_t now_ms);
  void give_up_lookup();

  std::shared_ptr<NameLookup> lookup_;     // the lookup this attempt waits for
  std::shared_ptr<NameLookup> abandoned_;  // one that outlived an earlier attempt
  addrinfo* found_ = nullptr;
  const addrinfo* current_ = nullptr;
  int fd_ = -1;
  int64_t deadline_ms_ = 0;
  int error_ = 0;
  int gai_error_ = 0;
};

}  // namespace hf

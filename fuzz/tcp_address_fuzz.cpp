// Fuzz target: any device name through the tcp:HOST:PORT parser. A name it takes has a host and a
// port from 1 to 65535, and written out again (with brackets for an IPv6 host) it parses to the
// same; a name that does not start with "tcp:" is never taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/tcp_endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  hf::TcpAddress address;
  const bool taken = hf::parse_tcp_device(name, address);
  if (!taken) return 0;
  if (!hf::is_tcp_device(name) || address.host.empty() || address.port.empty()) std::abort();
  long port = 0;
  for (char c : address.port) {
    if (c < '0' || c > '9') std::abort();
    port = port * 10 + (c - '0');
    if (port > 65535) std::abort();
  }
  if (port < 1) std::abort();
  const bool v6 = address.host.find(':') != std::string::npos;
  const std::string again =
      "tcp:" + (v6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
  hf::TcpAddress reparsed;
  if (!hf::parse_tcp_device(again, reparsed)) std::abort();
  if (reparsed.host != address.host || reparsed.port != address.port) std::abort();
  return 0;
}

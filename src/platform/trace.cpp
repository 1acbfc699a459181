// Trace file writing. Lines are written whole with one write() on an O_APPEND descriptor, from
// the main thread (sent) and the receive thread (received) under one mutex.
#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/monotonic.h"

namespace hf {

bool Trace::open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error = "cannot open trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

Trace::~Trace() {
  flush_partial();
  if (fd_ >= 0) close(fd_);
}

std::string Trace::format_line(int64_t monotonic_us, const char* port, char direction,
                               const uint8_t* bytes, size_t n) {
  char head[64];
  std::snprintf(head, sizeof head, "%lld.%06lld %s %c ",
                static_cast<long long>(monotonic_us / 1000000),
                static_cast<long long>(monotonic_us % 1000000), port, direction);
  std::string line = head;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      line.push_back(static_cast<char>(b));
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      line += esc;
    }
  }
  line.push_back('\n');
  return line;
}

void Trace::write_line(const char* port, char direction, const uint8_t* bytes, size_t n) {
  const std::string line = format_line(monotonic_us(), port, direction, bytes, n);
  [[maybe_unused]] ssize_t w = write(fd_, line.data(), line.size());
}

void Trace::sent(const char* port, const char* text) {
  if (fd_ < 0) return;
  std::lock_guard lock(mutex_);
  write_line(port, '>', reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void Trace::received(int port_index, const char* port, const uint8_t* bytes, size_t n) {
  if (fd_ < 0 || port_index < 0 || port_index > 1) return;
  std::lock_guard lock(mutex_);
  std::string& partial = partial_[port_index];
  partial_port_[port_index] = port;
  for (size_t i = 0; i < n; ++i) {
    partial.push_back(static_cast<char>(bytes[i]));
    // A line per reply; a stream without ";" is cut into lines of at most 256 bytes.
    if (bytes[i] == ';' || partial.size() >= 256) {
      write_line(port, '<', reinterpret_cast<const uint8_t*>(partial.data()), partial.size());
      partial.clear();
    }
  }
}

void Trace::flush_partial() {
  if (fd_ < 0) return;
  std::lock_guard lock(mutex_);
  for (int i = 0; i < 2; ++i) {
    if (partial_[i].empty()) continue;
    write_line(partial_port_[i], '<', reinterpret_cast<const uint8_t*>(partial_[i].data()),
               partial_[i].size());
    partial_[i].clear();
  }
}

}  // namespace hf

// The link trace: every byte sent and received, one line per command or reply, with a monotonic
// timestamp, the port and the direction — what an operator sends along when the link misbehaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace hf {

class Trace {
 public:
  // Opens path for appending without following a symlink, created with mode 0600. On failure
  // error is set and the trace stays closed.
  bool open(const std::string& path, std::string& error);
  ~Trace();
  bool is_open() const { return fd_ >= 0; }

  // One command as sent on a port ("COM1" or "COM2").
  void sent(const char* port, const char* text);
  // Bytes received on a port: a line is written at each ";" (and a partial one at close).
  void received(int port_index, const char* port, const uint8_t* bytes, size_t n);
  void flush_partial();

  // A line: "<seconds.micro> <port> <dir> <text>", printable ASCII as is, others as \xNN.
  static std::string format_line(int64_t monotonic_us, const char* port, char direction,
                                 const uint8_t* bytes, size_t n);

 private:
  void write_line(const char* port, char direction, const uint8_t* bytes, size_t n);

  int fd_ = -1;
  std::mutex mutex_;
  std::string partial_[2];  // received bytes of each port not yet ended by ";"
  const char* partial_port_[2] = {"COM1", "COM2"};
};

}  // namespace hf

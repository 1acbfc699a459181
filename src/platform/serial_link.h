// The real serial driver: both ports opened on POSIX devices and read on the main thread (the
// main loop's wait watches them as a PollSource) into the receive path it is handed, and paced
// sending on the selected port, driven by the main loop (send_due_bytes at the deadlines it
// returns).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/line_settings.h"
#include "base/receive_path.h"
#include "io/serial_driver.h"
#include "platform/poll_source.h"

namespace hf {

class Trace;

struct SerialLinkConfig {
  std::string com1_device;  // path, or later tcp:HOST:PORT
  std::string com2_device;
  bool open_com1 = true;  // --simulate opens only the selected port
  bool open_com2 = true;
  std::string lock_dir = "/var/lock";  // where the devices' lock files go
  Trace* trace = nullptr;              // when set, every command and reply is traced
  // Both ports. Ten pacing units (a tenth of a character time each, rounded up) are the least time
  // between two bytes written.
  LineSettings line{};
  // The clock of pacing and retries, in nanoseconds; empty: the monotonic clock. Tests give a fake
  // one, to check the schedule exactly (a fake that stands still must be at a byte's deadline
  // when the link is asked to write it: the link waits out the last stretch on the clock).
  std::function<int64_t()> clock_ns{};
};

class SerialLink final : public SerialDriver, public PollSource {
 public:
  // What the ports deliver goes to receive, which must outlive the link.
  SerialLink(ReceivePath& receive, SerialLinkConfig config);
  ~SerialLink() override;

  void select_port(uint8_t selector) override;
  void init_serial_ports() override;
  void set_unkey_on_crash(const char* text) override;
  void hook_serial_vectors() override;
  void enable_serial_irqs() override;
  void close_serial_link() override;
  void send_text(const char* text) override;
  void pace_delay(int16_t units) override;
  int64_t send_due_bytes() override;
  int64_t queued_line_ns() const override;
  std::string take_status_message() override;

  bool take_waiting_bytes() override;
  bool take_reconnect() override;
  std::string selected_port_description() override;
  void wait_until_sent() override;
  uint32_t texts_sent() const override;
  void follow_last_text() override;
  TextFate followed_fate() const override;

  // The ports as the main loop's wait watches them; nothing before enable_serial_irqs or after
  // close_serial_link. A status message queued since the last wait ends the next one at once.
  int poll_fds(pollfd* fds, int max) override;
  void poll_done(const pollfd* fds, int count) override;
  int64_t poll_timeout_ns() override;
  // One wait of the link's own on its ports, of at most timeout_ms (-1: until something comes),
  // then what poll_done does: for callers without a main loop (tests, benchmarks).
  void serve(int timeout_ms);

  // Queues one byte for selector's port as a text of its own (for tests).
  void send_byte(uint8_t byte, uint8_t selector);

  // A tenth of one character time at the line's speed, rounded up: the pacing unit.
  static int64_t pacing_unit_ns(const LineSettings& line);

 private:
  // Writes out what is queued, paced, until limit_ns at most; the rest is dropped.
  void flush_queue(int64_t limit_ns);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf

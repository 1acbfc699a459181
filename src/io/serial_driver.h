// The serial driver as the controller sees it: opening both ports, queueing texts for the port
// it was told to use, writing them paced byte by byte when the main loop says, and closing.
// The real driver (platform/serial_link.h) reads POSIX devices from the main loop's wait; unit
// tests use a recording fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rig_link.h"

namespace hf {

// Where command texts go: each command's text (link/command_encoder.h) with exactly one call.
class CommandSink {
 public:
  virtual ~CommandSink() = default;
  // Sends the bytes of a NUL-terminated text in order, without the NUL. A paced driver queues
  // them (after everything queued before) and returns at once.
  virtual void send_text(const char* text) = 0;
};

// What became of a text: still queued, written whole to the port's device, or dropped (the port
// was not there, or went away before its last byte was written).
enum class TextFate : uint8_t { queued, written, dropped };

class SerialDriver : public CommandSink {
 public:
  // The port the texts go to from now on (PORT_COM1, PORT_COM2; anything else: none), and whose
  // troubles init_serial_ports reports. PORT_COM1 until told.
  virtual void select_port(uint8_t selector) = 0;
  virtual void init_serial_ports() = 0;
  // The command that switches the transmitter off in the radio's dialect: a crash sends it on the
  // selected port before the program dies. Composed by the caller now, for the signal handler that
  // sends it can compose nothing; "" sends nothing.
  virtual void set_unkey_on_crash(const char* /*text*/) {}
  virtual void hook_serial_vectors() = 0;
  virtual void enable_serial_irqs() = 0;
  virtual void close_serial_link() = 0;
  // A pause of that many pacing units (a unit is a tenth of a character time at the line's speed)
  // between the text queued so far and the next one; it never holds up the caller.
  virtual void pace_delay(int16_t units) = 0;
  // Writes the queued bytes whose time has come. Returns the nanoseconds until the next one is
  // due (0: at once), or -1 with nothing queued: the main loop's wait must not outlast it.
  virtual int64_t send_due_bytes() { return -1; }
  // How long what is queued takes on the line, in nanoseconds.
  virtual int64_t queued_line_ns() const { return 0; }
  // A message for row 24 (a port that could not be opened, a device lost or back), or "".
  virtual std::string take_status_message() { return {}; }
  // Hands the receive path what the devices hold now, without waiting, where the last read may
  // have left bytes behind: true when that changed its ring or its count of replies (the main
  // loop has more to do before it draws and waits).
  virtual bool take_waiting_bytes() { return false; }
  // True once after the selected port came back from being lost (the radio may have been
  // switched off meanwhile and lost its settings).
  virtual bool take_reconnect() { return false; }
  // The port commands go to, as the operator should check it: "COM1 /dev/ttyUSB0 at 4800 baud
  // 8N1" (a TCP device without the line); "" while that port is not open.
  virtual std::string selected_port_description() { return {}; }
  // Writes out everything queued, paced, and waits until it has left the selected port, for at
  // most a second in all (a device that takes nothing does not hold up an ending); what is still
  // queued then is dropped. close_serial_link writes out the queue within the same bound.
  virtual void wait_until_sent() {}
  // How many texts send_text has been given so far.
  virtual uint32_t texts_sent() const { return 0; }
  // Follows the text given to send_text last: followed_fate tells what became of it, until the
  // next call. A driver that writes at once has written it (or dropped it) already.
  virtual void follow_last_text() {}
  virtual TextFate followed_fate() const { return TextFate::written; }
};

// A link that takes the panel's requests themselves rather than command texts: a radio reached
// through a rig-control library (--rig-model), whose calls block and so run away from the main
// loop. Requests are queued and never wait; reports come back to the main loop's wait.
class RigPort {
 public:
  virtual ~RigPort() = default;
  // Queues a request for the radio, behind those queued before.
  virtual void submit(const RigRequest& request) = 0;
  // The reports that came back since the last call, in the order their requests were queued.
  virtual std::vector<RigReport> take_reports() = 0;
  // True while reports wait to be taken.
  virtual bool reports_waiting() const = 0;
  // What the model can do; known once the radio is open.
  virtual const RigAbilities& abilities() const = 0;
  // When the radio was first asked without an answer since (a request outstanding or failed for
  // want of an answer), in the clock's milliseconds; -1 while it answers.
  virtual int64_t unanswered_since_ms() const = 0;
};

}  // namespace hf

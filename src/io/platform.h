// The narrow interfaces through which the rest of the program reaches the terminal, the clock,
// the console before the panel, the wait of the main loop and the network server. The POSIX
// implementations live in platform/; unit tests use fakes (tests/unit/fakes.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class Screen;

// The full-screen terminal: draws the screen model and delivers keystrokes as PC key bytes
// (ordinary keys as their byte, extended keys as 0 followed by the PC scan code).
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends what changed in the model since the last call, and the cursor, to the terminal.
  virtual void present(const Screen& screen) = 0;
  // True when a PC key byte can be read at once. Never waits.
  virtual bool key_waiting() = 0;
  // Milliseconds until a key the terminal holds back becomes a key byte on its own (a lone
  // Escape waiting to see whether a function key follows), or -1 when none is held. The loop's
  // wait must not outlast it.
  virtual int ms_until_held_key() { return -1; }
  // The next PC key byte; only after key_waiting() returned true.
  virtual uint8_t read_key_byte() = 0;
  // True when what comes next from the keyboard is pasted text rather than a key; key_waiting()
  // is false meanwhile. Never waits.
  virtual bool paste_waiting() { return false; }
  // Takes that paste: the bytes the terminal sent as pasted (possibly only their start). Pasted
  // bytes never come as key bytes.
  virtual std::string take_paste() { return {}; }
  // Gives the terminal back as it was found (cooked, echo, cursor visible). Safe to call twice.
  virtual void restore() = 0;
};

// The main loop's one way of waiting: until any of the sources the platform watches has something
// (terminal input, the serial link's ports, the network server, a termination signal) or the
// timeout has passed. Sources are registered with the platform's implementation
// (platform/posix_event_wait.h); the loop learns what happened by asking them, not the wait.
class EventWait {
 public:
  virtual ~EventWait() = default;
  // Blocks for at most timeout_ns (< 0: no timeout), less when a source has something or its own
  // timeout is sooner; every source is served before it returns.
  virtual void wait_ns(int64_t timeout_ns) = 0;
  // The termination signal received so far, or 0.
  virtual int pending_signal() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The date and time in UTC from the system clock, to the second, whatever the local zone is.
  virtual std::tm utc_time() = 0;
  // Milliseconds until the clock's next second begins (1 to 1000), or -1 when a source of the
  // clock's own wakes the wait then.
  virtual int ms_until_next_second() = 0;
  // A monotonic time in milliseconds, for pacing the terminal updates.
  virtual int64_t monotonic_ms() = 0;
};

// The ordinary console before the panel starts: plain text out.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write_text(const char* text) = 0;
};

// What the network server saw since it was last asked.
struct ServerEvent {
  enum class Kind : uint8_t {
    connected,    // data: the client's address
    received,     // data: the bytes
    closed,       // the connection ended; data: why
    refused,      // a connection came while the server was full; data: its address
    not_allowed,  // a connection came from an address the server does not serve; data: it
  };
  Kind kind;
  int client;  // unique for the server's life; 0 for refused
  std::string data;
};

// The server as the main loop sees it; unit tests use a fake.
class ClientServer {
 public:
  virtual ~ClientServer() = default;
  // Accepts, reads and writes what is ready, without waiting. A client that closed its side is
  // reported closed after its last bytes; what is sent to it within the same batch of events is
  // still written before the connection is let go.
  virtual std::vector<ServerEvent> take_events() = 0;
  // Queues text for a client and writes what the socket takes now. False when the client is gone
  // or was closed because its queue overflowed (no closed event follows then).
  virtual bool send(int client, std::string_view text) = 0;
  // Ends a connection once what was sent to it is written (or cannot be); nothing more of it is
  // read, and no closed event follows.
  virtual void close(int client) = 0;
  // While paused, a client's socket is not read: what it sends waits in the system (and, once
  // that is full, in the client), which slows a client that outruns the radio. A hang-up is still
  // reported.
  virtual void pause_reading(int client, bool paused) = 0;
};

}  // namespace hf

// The controller: owns the radio state, the two rings, the screen model and the shared counters,
// and reaches the terminal, the serial driver, the clock and the wait through the interfaces it is
// given. Each test builds a fresh one with fakes.
#pragma once

#include <atomic>
#include <cstdint>

#include "console/screen.h"
#include "core/byte_ring.h"
#include "core/radio_state.h"
#include "link/serial_driver.h"
#include "platform/platform.h"

namespace hf {

struct Services {
  Terminal& terminal;
  SerialDriver& serial;
  Clock& clock;
  EventWait& events;
};

struct Controller {
  explicit Controller(Services s)
      : terminal(s.terminal), serial(s.serial), clock(s.clock), events(s.events) {}

  RadioState radio;
  uint8_t copy_target = COPY_IDLE;
  uint8_t port_select = PORT_COM1;
  ByteRing key_ring;
  ByteRing rx_ring;                         // filled by the receive thread
  std::atomic<int16_t> pending_replies{0};  // complete replies in rx_ring; raised by the receiver
  int32_t timezone_offset = 0;
  Screen screen;
  // Set when bytes of an overlong reply were discarded: the rest of it, up to its ";", is dropped.
  bool dropping_overlong_reply = false;
  // When the radio was last asked for its state with no reply since (-1: a reply came), and
  // whether row 24 says that it does not answer.
  int64_t unanswered_since_ms = -1;
  bool no_answer_shown = false;
  // The panel sent TX; and no RX; since: reports still on their way may say that the radio
  // receives while it already transmits.
  bool transmit_sent = false;

  Terminal& terminal;
  SerialDriver& serial;
  Clock& clock;
  EventWait& events;

  // Polls without ever waiting, as a loop on a machine without an event wait would: only for
  // measuring what the waiting saves (HFPANEL_BUSY_POLL=1).
  bool busy_poll = false;

  // Set by shut_down: the main loop returns exit_code.
  bool ended = false;
  int exit_code = 0;
};

void start_up(Controller& c);
void query_radio(Controller& c);
// The start-up burst alone: switches automatic reports on and asks for both VFOs, the memory
// channel, the mode, clears the RIT offset and asks for the whole operating state.
void send_query_burst(Controller& c);
// After the selected port came back from being lost: reports on again and the state asked for,
// nothing that changes the radio (no RC, no MD) and no memory reply (which could complete an
// armed copy with the wrong channel).
void send_reconnect_burst(Controller& c);
// How long the radio may stay silent after it was asked before row 24 says so.
constexpr int64_t NO_ANSWER_MS = 3000;
// Ends the program's run: unless the last report said the radio receives (and the panel has not
// sent TX; since), sends RX; and waits until it has left the port; then closes the serial link
// and shows the cursor. The main loop
// returns exit_code afterwards; the caller restores the terminal and exits.
void shut_down(Controller& c, int exit_code = 0);

// One pass of the main loop; returns false once the program has ended.
bool main_loop_pass(Controller& c);
// Runs passes until shut_down, waiting without spinning when there is nothing to do.
int run_main_loop(Controller& c);

// Blocks until a key byte is waiting, or returns false when a termination signal arrived (the
// prompts use it; the screen is presented first so the operator sees what they typed).
bool wait_for_key(Controller& c);

}  // namespace hf

// The controller: owns the radio state, the key ring, the receive path, the screen model and the
// serial link it makes for the receive path, and reaches the terminal, the clock and the wait
// through the interfaces it is given. Each test builds a fresh one with fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/byte_ring.h"
#include "base/effects.h"
#include "base/radio_state.h"
#include "base/receive_path.h"
#include "base/screen.h"
#include "clock/utc_clock.h"
#include "console/prompt.h"
#include "console/status_panel.h"
#include "console/status_row.h"
#include "core/refusals.h"
#include "core/transmit_book.h"
#include "io/platform.h"
#include "io/serial_driver.h"
#include "link/reply_parser.h"

namespace hf {

struct RigctlService;

struct Services {
  Terminal& terminal;
  Clock& clock;
  EventWait& events;
};

// The loop's clock. Within a turn of the main loop (or a pass run on its own) every reading of the
// monotonic time is the one taken when the turn began: the turn's timers, the network service's
// and the status row's included, all see one `now`, and a test's fake clock decides it exactly.
// Outside a turn (start-up, an ending) it reads the clock it wraps.
class TurnClock final : public Clock {
 public:
  explicit TurnClock(Clock& clock) : clock_(clock) {}
  std::tm utc_time() override { return clock_.utc_time(); }
  int ms_until_next_second() override { return clock_.ms_until_next_second(); }
  int64_t monotonic_ms() override { return now_ms_ >= 0 ? now_ms_ : clock_.monotonic_ms(); }
  // Takes the turn's reading; false (and nothing changed) inside a turn already.
  bool begin_turn() {
    if (now_ms_ >= 0) return false;
    now_ms_ = clock_.monotonic_ms();
    return true;
  }
  void end_turn() { now_ms_ = -1; }

 private:
  Clock& clock_;
  int64_t now_ms_ = -1;  // the turn's reading, -1 outside a turn
};

// Makes the serial link, handed the receive path it feeds (which lives in the controller and
// outlives the link).
using LinkFactory = std::function<std::unique_ptr<SerialDriver>(ReceivePath&)>;

// Whom a batch of effects is for: a reply of the radio, the operator (a key, an answered prompt),
// a network client (by its id), or the panel itself (start-up, reconnect, asking after silence,
// the transmit limit, endings).
struct Origin {
  enum class Kind : uint8_t { radio, operator_keys, client, panel };
  Kind kind = Kind::radio;
  int client = 0;
  static Origin radio() { return {Kind::radio, 0}; }
  static Origin keys() { return {Kind::operator_keys, 0}; }
  static Origin of_client(int id) { return {Kind::client, id}; }
  static Origin panel() { return {Kind::panel, 0}; }
};

struct Controller {
  // make_link is called once, here, and must return a driver.
  Controller(Services s, const LinkFactory& make_link)
      : link(make_link(receive)),
        terminal(s.terminal),
        serial(*link),
        clock(s.clock),
        events(s.events) {}

  RadioState radio;
  uint8_t copy_target = COPY_IDLE;
  uint8_t port_select = PORT_COM1;  // told to the link at start_up
  ByteRing key_ring;
  ReceivePath receive;  // fed by the serial link
  Screen screen;
  StatusDrawn status_drawn;  // what the status fields on screen were drawn from
  ClockShown clock_shown;    // and the time the clock line shows
  // When the radio was last asked for its state with no reply since (-1: a reply came), and
  // whether row 24 says that it does not answer.
  int64_t unanswered_since_ms = -1;
  bool no_answer_shown = false;
  // Who holds the transmitter, by the commands that went out (transmit_book.h).
  TransmitBook transmit;
  // The longest a transmission lasts before the panel sends RX; by itself (0: no limit).
  int64_t tx_limit_ms = int64_t{DEFAULT_TX_LIMIT_S} * 1000;
  // Row 24 and who wrote it.
  StatusRow status_row;
  // When the panel asks IF; because the radio said nothing after the operator's or a client's
  // command (-1: not to be asked).
  int64_t ask_state_at_ms = -1;
  // Whether an information reply of no known layout has been noted on row 24 already.
  bool unplaced_information_noted = false;
  // The dialect asked for (--dialect); with automatic, the radio is asked with reads only until
  // probe_until_ms (-1: not asking), and the replies it gave meanwhile are counted.
  DialectChoice dialect_choice = DialectChoice::classic;
  int64_t probe_until_ms = -1;
  int probe_replies = 0;
  bool probe_for_reconnect = false;
  bool dialect_named = false;  // row 24 has named the dialect since start-up
  // How often the state is read from a radio that does not report by itself (0: never).
  int poll_ms = 500;
  // The commands sent that the radio has not yet answered or refused (core/refusals.h); whether
  // it refused its automatic reports or read them back off, and when it is next read then.
  SentCommands sent;
  bool reports_off = false;
  int64_t next_poll_ms = -1;
  // The open row-23 prompt, if any: while it is open, typed key bytes go to it, not to key_ring,
  // and the keys already in key_ring wait until it is answered.
  PromptLine prompt;

  // Declared after everything it uses, so that it is made after them and gone (its ports closed)
  // before them.
  std::unique_ptr<SerialDriver> link;

  Terminal& terminal;
  SerialDriver& serial;
  mutable TurnClock clock;  // reading it changes nothing of the controller
  EventWait& events;

  // Polls without ever waiting, as a loop on a machine without an event wait would: only for
  // measuring what the waiting saves (HFPANEL_BUSY_POLL=1).
  bool busy_poll = false;

  int64_t last_present_ms = 0;  // when the loop last brought the terminal up to date
  // The network clients (--rigctld), or nullptr when the server is off.
  RigctlService* rigctl = nullptr;
  // The radio through a rig-control library (--rig-model), or nullptr on the native link: then
  // the commands go to it as requests, not to the encoder, and its reports stand for replies.
  RigPort* rig = nullptr;
  RigReport rig_reading;  // the last poll's reading, once there is one
  bool rig_read = false;

  // Set by shut_down: the main loop returns exit_code.
  bool ended = false;
  int exit_code = 0;
};

// While the link holds more than this much line time of commands, the keys and the network
// clients' sets wait (keys in key_ring, which loses them when full, as ever): a key held down or a
// client's burst cannot put the radio seconds behind.
constexpr int64_t LINK_BACKLOG_NS = 100'000'000;
inline bool link_backed_up(const Controller& c) {
  return c.serial.queued_line_ns() > LINK_BACKLOG_NS;
}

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
// How long the radio may take to answer the reads that tell its dialect.
constexpr int64_t PROBE_MS = 300;
// How long the radio may stay silent after an operator's command before the panel asks it.
constexpr int64_t ASK_AFTER_SILENCE_MS = 300;
// Ends the program's run: unless the last report said the radio receives and nobody holds the
// transmitter (transmit_book.h), sends RX; and waits until it has left the port; then closes the
// serial link (which first writes out what is still queued, within a second) and shows the
// cursor. The main loop returns exit_code afterwards; the caller restores the terminal and exits.
void shut_down(Controller& c, int exit_code = 0);

// The program is about to stop (Ctrl-Z, SIGTSTP): a transmission the operator or a client started
// ends first, RX; on the wire within a second as at every ending, and row 24 says so. (A SIGSTOP
// cannot be seen coming: the same is done as soon as the program continues.) Network clients wait
// while the program is stopped.
void before_stop(Controller& c);
// The program continues after a stop: the radio is asked for its state again (nothing that
// changes it), since it may have been changed meanwhile.
void after_continue(Controller& c);

// How long a row-24 message about the transmitter stays, unless it says the limit was reached.
constexpr int64_t TRANSMITTER_MESSAGE_MS = 5000;
// Switches the transmitter off for the panel (the limit, an ending, a client that went): RX;
// goes out, and row 24 says note once it is on the wire, for hold_ms (-1: until replaced).
void switch_transmitter_off(Controller& c, const std::string& note,
                            int64_t hold_ms = TRANSMITTER_MESSAGE_MS);
// A network client is gone: deliberately (quit: it keeps what it asked for, bounded by the
// limit) or not (its transmit, if it held the transmitter alone, is switched off). The row-24
// message is text with ", transmitter switched off" (or what became of it) before count.
void client_departed(Controller& c, int client, bool quit, const std::string& text,
                     const std::string& count);

// One pass of the main loop; returns false once the program has ended.
bool main_loop_pass(Controller& c);
// Runs passes until shut_down, waiting without spinning when there is nothing to do.
int run_main_loop(Controller& c);

// One turn of run_main_loop: a pending termination signal ends the program, then one pass, then
// the link's bytes that are due, then the wait when nothing is left to do (or a present while
// busy); the wait ends by the next byte's deadline. False once the program ended.
bool main_loop_turn(Controller& c);

// Hands one command's text (link/command_encoder.h) to sink in one send_text; nothing for a code
// that is never sent. Only apply_effects calls it for the radio.
void send_command(CommandSink& sink, CommandCode code, int16_t value, double number);
// The same in model's dialect.
void send_command(CommandSink& sink, const RadioModel& model, CommandCode code, int16_t value,
                  double number);

// The one way out for a command, inside apply_effects: to the command encoder and the serial
// link, or, on a rig-control link, as the request that does the same there (row 24 says when the
// radio lacks it, and nothing is sent). dialect: the table to write it in (nullptr: the radio's).
void send_radio_command(Controller& c, const Command& command, const RadioModel* dialect = nullptr);

// The one way out: applies what a reply, a keystroke, an answered prompt, a network client or the
// panel itself made happen, in this order: the commands go out (the only place that hands them
// to the encoder, and that keeps the transmit book), row 24, the titles and the status are
// redrawn, a prompt opens, the program ends. After an operator's or a client's commands the
// panel asks the radio for its state if it says nothing within ASK_AFTER_SILENCE_MS.
void apply_effects(Controller& c, const Effects& effects, Origin origin = Origin::radio());

// Takes one reply out of the receive path and applies it. Precondition: receive.pending_replies
// >= 1.
void handle_reply(Controller& c);
// The receive path's deaf-ring rule; true when it discarded.
bool discard_deaf_ring(Controller& c);
// Takes one keystroke out of key_ring and performs it. Precondition: ring_count(key_ring) >= 1.
void handle_key(Controller& c);
// Feeds one typed key byte to the open prompt; an answered prompt's effects are applied.
void handle_prompt_byte(Controller& c, uint8_t byte);
// Pasted text goes into the open prompt's line and nowhere else: with no prompt that takes it, it
// is dropped and row 24 says so. Nothing pasted is ever a key.
void handle_paste(Controller& c, std::string_view text);
constexpr const char* PASTE_DROPPED_TEXT =
    "paste ignored: pasted text goes only into an open prompt";
constexpr int64_t PASTE_NOTE_MS = 5000;  // how long row 24 says so

}  // namespace hf

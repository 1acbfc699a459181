// Start-up, the command burst that asks the radio for its state, the main loop and shutdown.
// The loop keeps the fixed order of its stages (every waiting key byte first; then at most one
// reply, one key and the clock) but blocks in the platform's wait when nothing is left to do. A
// prompt is a state of the loop: while it is open, typed bytes go to its line editor and replies
// and the clock go on as ever.
#include "core/controller.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "base/panel_layout.h"
#include "base/printable_text.h"
#include "clock/utc_clock.h"
#include "console/key_dispatcher.h"
#include "console/panel_image.h"
#include "console/status_panel.h"
#include "core/rigctl_service.h"
#include "link/command_encoder.h"
#include "link/rig_requests.h"

namespace hf {
namespace {

// While the loop stays busy the terminal is still brought up to date this often.
constexpr int64_t BUSY_PRESENT_INTERVAL_MS = 16;

constexpr int64_t NS_PER_MS = 1'000'000;

// The command that switches the transmitter off, for row 24.
std::string unkey_text(const Controller& c) {
  return command_text(model_of(c.radio), CMD_RX, 0, 0.0).text;
}

void reset_radio_state(RadioState& r) {
  r.vfo_a_mhz = 0.0;
  r.vfo_b_mhz = 0.0;
  r.memory_mhz = 0.0;
  r.operating_mhz = 0.0;
  r.rit_khz = 0.0f;
  r.band_index = 0;
  r.rit_on = 0;
  r.memory_channel = 0;
  r.scan_on = 0;
  r.split_on = 0;
  r.mode = model_of(r).assumed_mode;
  r.receiving = 17;
  r.known = 0;  // nothing reported yet: the panel shows every field as unknown
  // xit_on, function_select and lock_on keep their values from program start.
}

// A start-up or reconnect text of the radio model, each command followed by a short pause.
void send_burst(Controller& c, std::span<const BurstStep> burst) {
  // Through a rig-control library the state is read (IF; stands for the whole reading), and
  // nothing else is sent.
  if (c.rig != nullptr) {
    Effects e;
    e.commands.push(CMD_IF, 0, 0.0);
    apply_effects(c, e, Origin::panel());
    return;
  }
  for (const BurstStep& step : burst) {
    const double number = step.with_memory_channel ? c.radio.memory_channel : 0.0;
    Effects e;
    e.commands.push(step.code, step.value, number);
    e.pause_units = 5;
    apply_effects(c, e, Origin::panel());
  }
  c.unanswered_since_ms = c.clock.monotonic_ms();
}

// What came from outside in a message (a device name) has its control bytes escaped.
void show_on_status_row(Controller& c, RowWriter writer, const std::string& message) {
  post_status(c.status_row, c.screen, writer, printable_text(message));
}

constexpr const char* NO_ANSWER_TEXT = "no answer (radio off? port, speed, cable?)";

// Once the radio has been silent for NO_ANSWER_MS since it was asked, row 24 names the port and
// says so; a port that is not open has its own message there already. A long device name gives
// way to its last part, so that the likely causes still fit.
void check_radio_answers(Controller& c) {
  if (c.unanswered_since_ms < 0 || c.no_answer_shown) return;
  if (c.clock.monotonic_ms() - c.unanswered_since_ms < NO_ANSWER_MS) return;
  std::string port = c.serial.selected_port_description();
  if (port.empty()) {  // asked again when the port is back
    c.unanswered_since_ms = -1;
    return;
  }
  const std::string tail = std::string(": ") + NO_ANSWER_TEXT;
  if (port.size() + tail.size() > SCREEN_COLS) {
    const size_t device = port.find(' ') + 1;
    const size_t slash = port.rfind('/', port.find(' ', device));
    if (slash != std::string::npos && slash > device) port.erase(device, slash + 1 - device);
  }
  show_on_status_row(c, RowWriter::radio_quiet, port + tail);
  c.no_answer_shown = true;
}

// A reply came: the radio answers.
void note_reply(Controller& c) {
  c.unanswered_since_ms = -1;
  c.ask_state_at_ms = -1;
  if (!c.no_answer_shown) return;
  c.no_answer_shown = false;
  withdraw_status(c.status_row, c.screen, RowWriter::radio_quiet);
}

// Milliseconds until check_radio_answers has something to do, or -1.
int ms_until_no_answer(Controller& c) {
  if (c.unanswered_since_ms < 0 || c.no_answer_shown) return -1;
  const int64_t left = c.unanswered_since_ms + NO_ANSWER_MS - c.clock.monotonic_ms();
  return static_cast<int>(std::clamp<int64_t>(left, 0, NO_ANSWER_MS));
}

// A message of the serial driver on row 24; it takes the place of the no-answer notice.
void show_status_message(Controller& c) {
  const std::string message = c.serial.take_status_message();
  if (message.empty()) return;
  show_on_status_row(c, RowWriter::port, message);
  c.no_answer_shown = false;
}

// A radio that reports only the changes made at its own front panel says nothing after a command:
// when no reply at all comes within ASK_AFTER_SILENCE_MS of the last command of the operator or a
// client, the panel asks IF;, so that it shows what the radio made of it. A radio that reports by
// itself is never asked.
void ask_state_if_silent(Controller& c) {
  if (c.ask_state_at_ms < 0 || c.clock.monotonic_ms() < c.ask_state_at_ms) return;
  c.ask_state_at_ms = -1;
  Effects e;
  e.commands.push(CMD_IF, 0, 0.0);
  apply_effects(c, e, Origin::panel());
}

// How long a note of the rig-control link stays on row 24.
constexpr int64_t RIG_NOTE_MS = 5000;

void show_rig_note(Controller& c, const std::string& text) {
  post_status(c.status_row, c.screen, RowWriter::rig, text, c.clock.monotonic_ms() + RIG_NOTE_MS);
}

// The rig-control link's reports: a poll's reading becomes the panel's state, a refusal is told on
// row 24, and the radio's silence is timed as the native link's is.
void take_rig_reports(Controller& c) {
  for (const RigReport& report : c.rig->take_reports()) {
    if (report.answered) note_reply(c);
    if (!report.refused.empty()) show_rig_note(c, "the radio refused: " + report.refused);
    if (report.op == RigOp::read_state && report.answered) {
      c.rig_reading = report;
      c.rig_read = true;
    }
    apply_effects(c, apply_rig_report(report, c.radio));
  }
  c.unanswered_since_ms = c.rig->unanswered_since_ms();
  if (c.unanswered_since_ms < 0 && c.no_answer_shown) note_reply(c);
}

int ms_until_state_asked(Controller& c) {
  if (c.ask_state_at_ms < 0) return -1;
  return static_cast<int>(
      std::clamp<int64_t>(c.ask_state_at_ms - c.clock.monotonic_ms(), 0, ASK_AFTER_SILENCE_MS));
}

// The shorter of two timeouts, where -1 means none.
int64_t earliest(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

int64_t ms_to_ns(int64_t ms) {
  return ms < 0 ? -1 : ms * NS_PER_MS;
}

// Moves one waiting key byte into key_ring; a full ring loses the key. An extended key's 0 that
// would take the ring's last slot is dropped together with its scan code: stored alone, the 0 would
// take the next key's byte for its scan code (a typed D would act as F10, an A as F7).
void queue_key_byte(Controller& c) {
  const uint8_t byte = c.terminal.read_key_byte();
  if (byte == 0 && ring_count(c.key_ring) == RING_CAPACITY - 1) {
    if (c.terminal.key_waiting()) c.terminal.read_key_byte();
    return;
  }
  ring_put(c.key_ring, byte);
}

// Keys in key_ring are no work while a prompt is open (they wait for its answer), nor while the
// link is backed up (they wait for the line).
// Nor while the dialect is being asked: they wait to go out in the radio's own words.
bool keys_to_dispatch(const Controller& c) {
  return !prompt_open(c.prompt) && ring_count(c.key_ring) > 0 && !link_backed_up(c) &&
         c.probe_until_ms < 0;
}

// A paste waits behind the keys already in key_ring (a prompt that they open takes it); an open
// prompt takes it at once.
bool paste_to_take(Controller& c) {
  return (prompt_open(c.prompt) || ring_count(c.key_ring) == 0) && c.terminal.paste_waiting();
}

bool nothing_to_do(Controller& c) {
  if (c.rig != nullptr && c.rig->reports_waiting()) return false;
  return c.receive.pending_replies <= 0 && !keys_to_dispatch(c) && !c.terminal.key_waiting() &&
         !paste_to_take(c) &&
         !(c.rigctl != nullptr && rigctl_busy(*c.rigctl) && !link_backed_up(c));
}

// Notes a TX; or RX; that went out. An RX; is followed to the wire: one that did not reach the port
// is owed, and goes first when the port is back; its note shows on row 24 once it is written.
// While TX; is out and no RX; since, the panel shows the transmitter on the air whatever the radio
// reports (the T key then switches it off, as the operator expects from what the panel shows).
// A TX; or RX; of a client or of the panel itself is shown as the key's own is.
void show_transmitter(Controller& c, bool on_air) {
  const uint8_t receiving = on_air ? 0 : 1;
  if (c.radio.receiving == receiving) return;
  c.radio.receiving = receiving;
  draw_status(c.radio, c.screen, c.status_drawn);
}

void book_command(Controller& c, const Command& command, Origin origin, const StatusNote& note) {
  TransmitBook& book = c.transmit;
  if (command.code == CMD_TX) {
    const int holder = origin.kind == Origin::Kind::client ? origin.client : OPERATOR_HOLDER;
    book_keyed(book, holder, c.clock.monotonic_ms());
    show_transmitter(c, true);
  } else if (command.code == CMD_RX) {
    show_transmitter(c, false);
    book_unkeyed(book);
    c.serial.follow_last_text();
    book.rx_in_flight = true;
    book.rx_note = note.text;
    book.rx_note_hold_ms = note.hold_ms;
    book.rx_owed = false;
  }
}

// What became of the last RX;: on the wire (its note shows), or dropped (it is owed).
void follow_unkey(Controller& c) {
  TransmitBook& book = c.transmit;
  if (!book.rx_in_flight) return;
  const TextFate fate = c.serial.followed_fate();
  if (fate == TextFate::queued) return;
  book.rx_in_flight = false;
  const int64_t now = c.clock.monotonic_ms();
  if (fate == TextFate::dropped) {
    book.rx_owed = true;
    if (!book.rx_note.empty())
      post_status(c.status_row, c.screen, RowWriter::transmitter,
                  "port away: " + unkey_text(c) +
                      " goes out first when it is back (the transmitter may be on)");
    return;
  }
  if (!book.rx_note.empty())
    post_status(c.status_row, c.screen, RowWriter::transmitter, book.rx_note,
                book.rx_note_hold_ms < 0 ? -1 : now + book.rx_note_hold_ms);
  book.rx_note.clear();
}

// The transmit limit: at it, RX; goes out whoever keyed, and row 24 says so until replaced.
void check_transmit_limit(Controller& c) {
  const int64_t at = book_limit_at(c.transmit, c.tx_limit_ms);
  if (at < 0 || c.clock.monotonic_ms() < at) return;
  switch_transmitter_off(c,
                         "transmit limit of " + std::to_string(c.tx_limit_ms / 1000) +
                             " s reached: transmitter switched off",
                         -1);
  follow_unkey(c);
}

int64_t ms_until_transmit_limit(Controller& c) {
  const int64_t at = book_limit_at(c.transmit, c.tx_limit_ms);
  if (at < 0) return -1;
  return std::max<int64_t>(at - c.clock.monotonic_ms(), 0);
}

// A crash switches the transmitter off in the radio's own words: the link is given the text as
// the dialect is settled, for the signal handler that sends it can compose nothing.
void prepare_crash_unkey(Controller& c) {
  c.serial.set_unkey_on_crash(command_text(model_of(c.radio), CMD_RX, 0, 0.0).text);
}

// The reads that tell the dialects apart: a radio that answers FR; in kind speaks the newer one.
// They are the newer dialect's texts, and change nothing in a radio of either.
void start_probe(Controller& c, bool for_reconnect) {
  const RadioModel& newer = radio_model(Dialect::newer);
  for (const CommandCode code : {CMD_ID, CMD_FR}) {
    Effects e;
    e.commands.push(code, READ_VALUE, 0.0);
    e.dialect = &newer;
    e.pause_units = 5;
    apply_effects(c, e, Origin::panel());
  }
  c.probe_until_ms = c.clock.monotonic_ms() + PROBE_MS;
  c.probe_replies = 0;
  c.probe_for_reconnect = for_reconnect;
  c.unanswered_since_ms = c.clock.monotonic_ms();
}

void finish_probe(Controller& c, Dialect dialect) {
  c.probe_until_ms = -1;
  c.radio.dialect = dialect;
  prepare_crash_unkey(c);
  if (c.probe_for_reconnect)
    send_reconnect_burst(c);
  else
    send_query_burst(c);
}

// A reply while the dialect is asked: FR answered in kind decides for the newer dialect; both
// reads answered otherwise (or refused), for the classic one.
void note_probe_reply(Controller& c, const Effects& e) {
  if (c.probe_until_ms < 0) return;
  ++c.probe_replies;
  if (reply_of(radio_model(Dialect::newer), CMD_FR, e.reply_code)) {
    finish_probe(c, Dialect::newer);
    return;
  }
  if (c.probe_replies >= 2) finish_probe(c, Dialect::classic);
}

void end_probe_when_due(Controller& c) {
  if (c.probe_until_ms >= 0 && c.clock.monotonic_ms() >= c.probe_until_ms)
    finish_probe(c, Dialect::classic);
}

int64_t ms_until_probe_ends(const Controller& c) {
  if (c.probe_until_ms < 0) return -1;
  return std::clamp<int64_t>(c.probe_until_ms - c.clock.monotonic_ms(), 0, PROBE_MS);
}

// Once the dialect is settled, the first reply names it on row 24 for a few seconds, unless the
// row holds another message.
void name_dialect(Controller& c) {
  if (c.dialect_named || c.probe_until_ms >= 0) return;
  c.dialect_named = true;
  if (c.status_row.writer != RowWriter::none) return;
  post_status(c.status_row, c.screen, RowWriter::radio_words,
              std::string("radio dialect: ") + model_of(c.radio).name,
              c.clock.monotonic_ms() + NOTE_HOLD_MS);
}

// Automatic reports refused or read back off: from now on the state is read every poll_ms (and
// only then); back on: no more reading.
void set_reports_off(Controller& c, bool off) {
  c.reports_off = off;
  c.next_poll_ms = off && c.poll_ms > 0 ? c.clock.monotonic_ms() + c.poll_ms : -1;
}

void poll_when_due(Controller& c) {
  if (c.next_poll_ms < 0 || c.rig != nullptr || c.clock.monotonic_ms() < c.next_poll_ms) return;
  c.next_poll_ms = c.clock.monotonic_ms() + c.poll_ms;
  if (link_backed_up(c) || c.probe_until_ms >= 0) return;
  Effects e;
  e.commands.push(CMD_IF, 0, 0.0);
  e.commands.push(CMD_FA, 0, 0.0);
  e.commands.push(CMD_FB, 0, 0.0);
  apply_effects(c, e, Origin::panel());
}

int64_t ms_until_poll(const Controller& c) {
  if (c.next_poll_ms < 0 || c.rig != nullptr) return -1;
  return std::clamp<int64_t>(c.next_poll_ms - c.clock.monotonic_ms(), 0, c.poll_ms);
}

// A reply the radio sent: the command it answers, or the one it refuses, and its reports' switch
// read back.
void note_answer_or_refusal(Controller& c, const char* code) {
  const std::optional<Command> refused =
      note_answer(c.sent, model_of(c.radio), code, c.clock.monotonic_ms());
  if (reply_of(model_of(c.radio), CMD_AI, code) && code[2] != '\0')
    set_reports_off(c, code[2] == '0');
  if (!is_refusal(code)) return;
  const std::string text = refused ? std::string(command_text(model_of(c.radio), refused->code,
                                                              refused->value, refused->number)
                                                     .text)
                                   : std::string("a command");
  bool reports_refused = false;
  Effects e;
  if (refused)
    e = refusal_effects(*refused, text, c.radio, c.copy_target, reports_refused);
  else
    e.status = {RowWriter::radio_words, "the radio refused a command", NOTE_HOLD_MS};
  apply_effects(c, e, Origin::panel());
  if (reports_refused) set_reports_off(c, true);
}

// The port came back: an owed RX; goes first, before the texts that ask the radio again (and,
// with --dialect auto, ask which dialect it speaks: another radio may stand there now).
void port_back(Controller& c) {
  if (c.transmit.rx_owed)
    switch_transmitter_off(
        c, "transmitter switched off: " + unkey_text(c) + " sent as the port came back", -1);
  if (c.dialect_choice == DialectChoice::automatic && c.rig == nullptr)
    start_probe(c, true);
  else
    send_reconnect_burst(c);
}

}  // namespace

void before_stop(Controller& c) {
  if (c.ended || (c.radio.receiving == 1 && !book_on_air(c.transmit))) return;
  switch_transmitter_off(c, "transmitter switched off for the stop (Ctrl-Z)", -1);
  c.serial.wait_until_sent();
  follow_unkey(c);
}

void after_continue(Controller& c) {
  if (!c.ended) send_reconnect_burst(c);
}

void switch_transmitter_off(Controller& c, const std::string& note, int64_t hold_ms) {
  Effects e;
  e.commands.push(CMD_RX, 0, 0.0);
  e.when_unkeyed = {RowWriter::transmitter, note, hold_ms};
  apply_effects(c, e, Origin::panel());
}

void client_departed(Controller& c, int client, bool quit, const std::string& text,
                     const std::string& count) {
  TransmitBook& book = c.transmit;
  const int64_t until = c.clock.monotonic_ms() + TRANSMITTER_MESSAGE_MS;
  if (quit && book_holds(book, client)) {
    book_quit(book, client);
    const std::string limit =
        c.tx_limit_ms > 0 ? " (limit " + std::to_string(c.tx_limit_ms / 1000) + " s)" : "";
    post_status(c.status_row, c.screen, RowWriter::transmitter,
                text + ", transmitter kept on as asked" + limit + count, until);
    return;
  }
  if (!book_release(book, client)) {
    post_status(c.status_row, c.screen, RowWriter::clients, text + count, until);
    return;
  }
  post_status(c.status_row, c.screen, RowWriter::transmitter,
              text + ", switching the transmitter off" + count, until);
  switch_transmitter_off(c, text + ", transmitter switched off" + count);
  follow_unkey(c);
}

void start_up(Controller& c) {
  paint_template(c.screen);
  follow_operating_frequency(c.radio);
  draw_status(c.radio, c.screen, c.status_drawn);
  receive_clear(c.receive);
  ring_clear(c.key_ring);
  c.serial.select_port(c.port_select);
  prepare_crash_unkey(c);
  c.serial.init_serial_ports();
  c.serial.hook_serial_vectors();
  c.serial.enable_serial_irqs();
  reset_radio_state(c.radio);
}

void send_reconnect_burst(Controller& c) {
  send_burst(c, model_of(c.radio).reconnect);
}

void send_query_burst(Controller& c) {
  send_burst(c, model_of(c.radio).start_up);
}

void query_radio(Controller& c) {
  if (c.dialect_choice == DialectChoice::automatic && c.rig == nullptr) {
    start_probe(c, false);
  } else {
    c.radio.dialect = c.dialect_choice == DialectChoice::newer ? Dialect::newer : Dialect::classic;
    prepare_crash_unkey(c);
    send_query_burst(c);
  }
  constexpr PanelPlace title = place_of(PanelField::title_vfo_a);
  put_text(c.screen, title.col, title.row, "VFO A", ATTR_ACTIVE);
  follow_operating_frequency(c.radio);
  draw_status(c.radio, c.screen, c.status_drawn);
}

void shut_down(Controller& c, int exit_code) {
  if (c.rigctl != nullptr) end_rigctl(c, *c.rigctl);
  // The transmitter is never left keyed: unless the radio last said that it receives and nobody
  // holds it (a client's or the operator's TX; with no RX; since, or an RX; still owed), RX; goes
  // out and the link waits until it is on the wire.
  if (c.radio.receiving != 1 || book_on_air(c.transmit)) {
    switch_transmitter_off(c, "");
    c.serial.wait_until_sent();
  }
  c.serial.close_serial_link();
  set_cursor_mode(c.screen, 1);
  c.ended = true;
  c.exit_code = exit_code;
}

void send_command(CommandSink& sink, const RadioModel& model, CommandCode code, int16_t value,
                  double number) {
  CommandText buffer;
  const char* text = compose_command(model, code, value, number, buffer);
  if (text != nullptr && *text != '\0') sink.send_text(text);
}

void send_command(CommandSink& sink, CommandCode code, int16_t value, double number) {
  send_command(sink, classic_model(), code, value, number);
}

void send_radio_command(Controller& c, const Command& command, const RadioModel* dialect) {
  if (c.rig == nullptr) {
    send_command(c.serial, dialect != nullptr ? *dialect : model_of(c.radio), command.code,
                 command.value, command.number);
    // The probe's reads in another dialect may well be refused: that tells the dialect, it is no
    // refusal of the panel's command.
    if (dialect == nullptr) note_sent(c.sent, command, c.clock.monotonic_ms());
    return;
  }
  const RigRouting routing = rig_request_for(command, c.radio, c.copy_target, c.rig->abilities());
  if (routing.request) {
    c.rig->submit(*routing.request);
    return;
  }
  if (routing.missing.empty()) return;
  show_rig_note(c, not_available_text(routing.missing));
  // What the key changed on the panel in advance goes back to what the radio last said.
  if (c.rig_read) apply_rig_report(c.rig_reading, c.radio);
}

void apply_effects(Controller& c, const Effects& e, Origin origin) {
  for (const Command& command : e.commands) {
    send_radio_command(c, command, e.dialect);
    book_command(c, command, origin, e.when_unkeyed);
    if (e.pause_units > 0) c.serial.pace_delay(e.pause_units);
  }
  const int64_t now = c.clock.monotonic_ms();
  if (!e.status.text.empty())
    post_status(c.status_row, c.screen, e.status.writer, e.status.text,
                e.status.hold_ms < 0 ? -1 : now + e.status.hold_ms);
  if (e.unplaced_information && !c.unplaced_information_noted) {
    c.unplaced_information_noted = true;
    post_status(c.status_row, c.screen, RowWriter::radio_words,
                "an information reply of a layout the panel does not know was dropped",
                now + NOTE_HOLD_MS);
  }
  if (e.redraw_titles) draw_titles(c.screen, c.radio.function_select);
  if (e.redraw_status) draw_status(c.radio, c.screen, c.status_drawn);
  if (e.open_prompt != PromptKind::none) open_prompt(c.prompt, e.open_prompt, c.screen);
  const bool asked =
      origin.kind == Origin::Kind::operator_keys || origin.kind == Origin::Kind::client;
  if (asked && !e.commands.empty() && !c.ended) c.ask_state_at_ms = now + ASK_AFTER_SILENCE_MS;
  if (e.end_program) shut_down(c, 0);
}

void handle_reply(Controller& c) {
  ReplyText reply;
  if (!take_reply(c.receive, reply)) return;
  const Effects effects = parse_reply(reply.view(), c.radio, c.copy_target);
  // A report that the radio receives, while TX; is out and no RX; since, is one from before the
  // TX; (or a radio that reports only its front panel): the panel keeps showing the transmitter on.
  if (c.transmit.keyed_at_ms >= 0 && c.radio.receiving == 1) c.radio.receiving = 0;
  apply_effects(c, effects);
  note_probe_reply(c, effects);
  note_answer_or_refusal(c, effects.reply_code);
}

bool discard_deaf_ring(Controller& c) {
  return discard_deaf_ring(c.receive);
}

void handle_key(Controller& c) {
  apply_effects(c, dispatch_keystroke(c.key_ring, c.radio), Origin::keys());
}

void handle_prompt_byte(Controller& c, uint8_t byte) {
  if (!prompt_open(c.prompt)) return;
  const PromptStep step = feed_prompt(c.prompt, byte, c.screen);
  if (step == PromptStep::typing) return;
  const PromptKind kind = c.prompt.kind;
  close_prompt(c.prompt, c.screen);
  apply_effects(c, answer_prompt(kind, step, c.prompt.text, c.radio, c.copy_target),
                Origin::keys());
}

void handle_paste(Controller& c, std::string_view text) {
  if (prompt_open(c.prompt) && paste_into_prompt(c.prompt, text, c.screen)) return;
  post_status(c.status_row, c.screen, RowWriter::keyboard, PASTE_DROPPED_TEXT,
              c.clock.monotonic_ms() + PASTE_NOTE_MS);
}

namespace {

// A turn of the loop, or a pass run on its own: one reading of the clock for all of it.
class Turn {
 public:
  explicit Turn(TurnClock& clock) : clock_(clock), began_(clock.begin_turn()) {}
  ~Turn() {
    if (began_) clock_.end_turn();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  TurnClock& clock_;
  bool began_;
};

}  // namespace

bool main_loop_pass(Controller& c) {
  if (c.ended) return false;
  const Turn turn(c.clock);
  // A radio that was away may have been switched off: ask it again, as at start-up (an RX; owed
  // to it first), before anything else goes out.
  if (c.serial.take_reconnect()) port_back(c);
  follow_unkey(c);
  check_transmit_limit(c);
  if (c.terminal.key_waiting()) {
    if (prompt_open(c.prompt))
      handle_prompt_byte(c, c.terminal.read_key_byte());
    else
      queue_key_byte(c);
    return true;
  }
  if (paste_to_take(c)) {
    handle_paste(c, c.terminal.take_paste());
    return true;
  }
  if (c.receive.pending_replies > 0) {
    handle_reply(c);
    note_reply(c);
    if (c.dialect_choice == DialectChoice::automatic) name_dialect(c);
  } else {
    discard_deaf_ring(c);
  }
  if (keys_to_dispatch(c)) {
    handle_key(c);
    if (c.ended) return false;
  }
  if (c.rig != nullptr) take_rig_reports(c);
  if (c.rigctl != nullptr) service_rigctl(c, *c.rigctl);
  show_status_message(c);
  expire_status(c.status_row, c.screen, c.clock.monotonic_ms());
  end_probe_when_due(c);
  poll_when_due(c);
  check_radio_answers(c);
  ask_state_if_silent(c);
  show_clock(c.screen, c.clock.utc_time(), c.clock_shown);
  return true;
}

bool main_loop_turn(Controller& c) {
  if (c.ended) return false;
  Turn turn(c.clock);
  if (const int sig = c.events.pending_signal(); sig != 0) {
    shut_down(c, 128 + sig);
    return false;
  }
  if (!main_loop_pass(c)) return false;
  c.serial.send_due_bytes();
  // Bytes that came while the pass ran are taken before the screen is drawn: under a flood the
  // terminal is brought up to date once the line has been drained, not once per ring of bytes.
  const bool idle = nothing_to_do(c) && !c.serial.take_waiting_bytes();
  if (!c.busy_poll && idle) {
    c.terminal.present(c.screen);
    const int64_t next_byte_ns = c.serial.send_due_bytes();  // presenting took time
    const int64_t timeout =
        earliest(c.clock.ms_until_next_second(), c.terminal.ms_until_held_key());
    const int64_t now = c.clock.monotonic_ms();
    const int64_t row_ms = ms_until_status_expires(c.status_row, now);
    const int64_t panel_ns = ms_to_ns(
        earliest(earliest(earliest(timeout, ms_until_no_answer(c)), ms_until_state_asked(c)),
                 earliest(earliest(ms_until_transmit_limit(c), row_ms),
                          earliest(ms_until_probe_ends(c), ms_until_poll(c)))));
    c.events.wait_ns(earliest(panel_ns, next_byte_ns));
    c.serial.send_due_bytes();  // before the next pass, so that the byte is not held up by it
    c.clock.end_turn();         // the wait ended the turn: what follows is the next turn's time
    c.last_present_ms = c.clock.monotonic_ms();
  } else if (const int64_t now = c.clock.monotonic_ms();
             now - c.last_present_ms >= BUSY_PRESENT_INTERVAL_MS) {
    c.terminal.present(c.screen);
    c.last_present_ms = now;
  }
  return true;
}

int run_main_loop(Controller& c) {
  c.last_present_ms = c.clock.monotonic_ms();
  while (main_loop_turn(c)) {
  }
  c.terminal.present(c.screen);
  return c.exit_code;
}

}  // namespace hf

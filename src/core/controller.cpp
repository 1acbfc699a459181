// Start-up, the command burst that asks the radio for its state, the main loop and shutdown.
// The loop keeps the fixed order of its stages (every waiting key byte first; then at most one
// reply, one key and the clock) but blocks in the platform's wait when nothing is left to do. A
// prompt is a state of the loop: while it is open, typed bytes go to its line editor and replies
// and the clock go on as ever.
#include "core/controller.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/panel_layout.h"
#include "clock/utc_clock.h"
#include "console/key_dispatcher.h"
#include "console/panel_image.h"
#include "console/status_panel.h"
#include "core/rigctl_service.h"
#include "link/command_encoder.h"

namespace hf {
namespace {

// While the loop stays busy the terminal is still brought up to date this often.
constexpr int64_t BUSY_PRESENT_INTERVAL_MS = 16;

constexpr int64_t NS_PER_MS = 1'000'000;

constexpr uint8_t ATTR_STATUS = 0x0E;  // yellow: the row-24 messages about the ports

void reset_radio_state(RadioState& r) {
  r.vfo_a_mhz = 0.0f;
  r.vfo_b_mhz = 0.0f;
  r.memory_mhz = 0.0f;
  r.operating_mhz = 0.0f;
  r.rit_khz = 0.0f;
  r.band_index = 0;
  r.rit_on = 0;
  r.memory_channel = 0;
  r.scan_on = 0;
  r.split_on = 0;
  r.mode = 5;
  r.receiving = 17;
  r.known = 0;  // nothing reported yet: the panel shows every field as unknown
  // xit_on, function_select and lock_on keep their values from program start.
}

struct BurstCommand {
  CommandCode code;
  bool with_memory_channel;
};

// AI1; FA; FB; MR0 <channel>; MD0; RC; IF; — each followed by a short pause on the line. The IF
// reply fills the whole panel at once, also from a radio that reports only its own front panel's
// changes.
constexpr BurstCommand query_burst[] = {
    {CMD_AI, false}, {CMD_FA, false}, {CMD_FB, false}, {CMD_MR, true},
    {CMD_MD, false}, {CMD_RC, false}, {CMD_IF, false},
};
// After the selected port came back: nothing that changes the radio's state, and no MR, which
// could complete an armed copy with the wrong channel.
constexpr BurstCommand reconnect_burst[] = {
    {CMD_AI, false},
    {CMD_FA, false},
    {CMD_FB, false},
    {CMD_IF, false},
};

template <std::size_t N>
void send_burst(Controller& c, const BurstCommand (&burst)[N]) {
  for (const BurstCommand& command : burst) {
    const int16_t value = command.code == CMD_AI ? 1 : 0;
    const double number = command.with_memory_channel ? c.radio.memory_channel : 0.0;
    send_command(c.serial, command.code, value, number);
    c.serial.pace_delay(5);
  }
  c.unanswered_since_ms = c.clock.monotonic_ms();
}

// Row 24, padded to the row so an older message is gone.
void show_on_status_row(Controller& c, const std::string& message) {
  constexpr PanelPlace place = place_of(PanelField::status_line);
  char row[place.width + 1];
  std::memset(row, ' ', place.width);
  std::memcpy(row, message.data(), std::min<size_t>(message.size(), place.width));
  row[place.width] = '\0';
  put_text(c.screen, place.col, place.row, row, ATTR_STATUS);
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
  show_on_status_row(c, port + tail);
  c.no_answer_shown = true;
}

// A reply came: the radio answers.
void note_reply(Controller& c) {
  c.unanswered_since_ms = -1;
  c.ask_state_at_ms = -1;
  if (!c.no_answer_shown) return;
  c.no_answer_shown = false;
  show_on_status_row(c, "");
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
  show_on_status_row(c, message);
  c.no_answer_shown = false;
}

// The effects of a key or a prompt's answer. The transmit commands are noted, since reports still
// on their way may say that the radio receives while it already transmits. A radio that reports
// only the changes made at its own front panel says nothing after a command: when no reply at all
// comes within ASK_AFTER_SILENCE_MS of the operator's last command, the panel asks IF;, so that it
// shows what the radio made of it. A radio that reports by itself is never asked.
void apply_operator_effects(Controller& c, const Effects& e) {
  for (const Command& command : e.commands) {
    if (command.code == CMD_TX) c.transmit_sent = true;
    if (command.code == CMD_RX) c.transmit_sent = false;
  }
  apply_effects(c, e);
  if (!c.ended && e.commands.size() > 0)
    c.ask_state_at_ms = c.clock.monotonic_ms() + ASK_AFTER_SILENCE_MS;
}

void ask_state_if_silent(Controller& c) {
  if (c.ask_state_at_ms < 0 || c.clock.monotonic_ms() < c.ask_state_at_ms) return;
  c.ask_state_at_ms = -1;
  send_command(c.serial, CMD_IF, 0, 0.0);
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
bool keys_to_dispatch(const Controller& c) {
  return !prompt_open(c.prompt) && ring_count(c.key_ring) > 0 && !link_backed_up(c);
}

bool nothing_to_do(Controller& c) {
  return c.receive.pending_replies <= 0 && !keys_to_dispatch(c) && !c.terminal.key_waiting() &&
         !(c.rigctl != nullptr && rigctl_busy(*c.rigctl) && !link_backed_up(c));
}

}  // namespace

void start_up(Controller& c) {
  paint_template(c.screen);
  follow_operating_frequency(c.radio);
  draw_status(c.radio, c.screen);
  receive_clear(c.receive);
  ring_clear(c.key_ring);
  c.serial.select_port(c.port_select);
  c.serial.init_serial_ports();
  c.serial.hook_serial_vectors();
  c.serial.enable_serial_irqs();
  reset_radio_state(c.radio);
}

void send_reconnect_burst(Controller& c) {
  send_burst(c, reconnect_burst);
}

void send_query_burst(Controller& c) {
  send_burst(c, query_burst);
}

void query_radio(Controller& c) {
  send_query_burst(c);
  constexpr PanelPlace title = place_of(PanelField::title_vfo_a);
  put_text(c.screen, title.col, title.row, "VFO A", ATTR_ACTIVE);
  follow_operating_frequency(c.radio);
  draw_status(c.radio, c.screen);
}

void shut_down(Controller& c, int exit_code) {
  if (c.rigctl != nullptr) end_rigctl(c, *c.rigctl);  // a client's transmit ends with the panel
  // The transmitter is never left keyed: unless the radio last said that it receives (and the
  // panel has not keyed it since), RX; goes out and the link waits until it is on the wire.
  if (c.radio.receiving != 1 || c.transmit_sent) {
    send_command(c.serial, CMD_RX, 0, 0.0);
    c.serial.wait_until_sent();
  }
  c.serial.close_serial_link();
  set_cursor_mode(c.screen, 1);
  c.ended = true;
  c.exit_code = exit_code;
}

void send_command(CommandSink& sink, CommandCode code, int16_t value, double number) {
  const CommandText command = command_text(code, value, number);
  if (!command.empty()) sink.send_text(command.text);
}

void apply_effects(Controller& c, const Effects& e) {
  for (const Command& command : e.commands)
    send_command(c.serial, command.code, command.value, command.number);
  if (e.redraw_titles) draw_titles(c.screen, c.radio.function_select);
  if (e.redraw_status) draw_status(c.radio, c.screen);
  if (e.open_prompt != PromptKind::none) open_prompt(c.prompt, e.open_prompt, c.screen);
  if (e.end_program) shut_down(c, 0);
}

void handle_reply(Controller& c) {
  ReplyText reply;
  if (take_reply(c.receive, reply))
    apply_effects(c, parse_reply(reply.view(), c.radio, c.copy_target));
}

bool discard_deaf_ring(Controller& c) {
  return discard_deaf_ring(c.receive);
}

void handle_key(Controller& c) {
  apply_operator_effects(c, dispatch_keystroke(c.key_ring, c.radio));
}

void handle_prompt_byte(Controller& c, uint8_t byte) {
  if (!prompt_open(c.prompt)) return;
  const PromptStep step = feed_prompt(c.prompt, byte, c.screen);
  if (step == PromptStep::typing) return;
  const PromptKind kind = c.prompt.kind;
  close_prompt(c.prompt, c.screen);
  apply_operator_effects(c, answer_prompt(kind, step, c.prompt.text, c.radio, c.copy_target));
}

bool main_loop_pass(Controller& c) {
  if (c.ended) return false;
  if (c.terminal.key_waiting()) {
    if (prompt_open(c.prompt))
      handle_prompt_byte(c, c.terminal.read_key_byte());
    else
      queue_key_byte(c);
    return true;
  }
  if (c.receive.pending_replies > 0) {
    handle_reply(c);
    note_reply(c);
  } else {
    discard_deaf_ring(c);
  }
  if (keys_to_dispatch(c)) {
    handle_key(c);
    if (c.ended) return false;
  }
  if (c.rigctl != nullptr) service_rigctl(c, *c.rigctl);
  show_status_message(c);
  // A radio that was away may have been switched off: ask it again, as at start-up.
  if (c.serial.take_reconnect()) send_reconnect_burst(c);
  check_radio_answers(c);
  ask_state_if_silent(c);
  show_clock(c.screen, c.clock.utc_time());
  return true;
}

bool main_loop_turn(Controller& c) {
  if (c.ended) return false;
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
    const int64_t panel_ns =
        ms_to_ns(earliest(earliest(timeout, ms_until_no_answer(c)), ms_until_state_asked(c)));
    c.events.wait_ns(earliest(panel_ns, next_byte_ns));
    c.serial.send_due_bytes();  // before the next pass, so that the byte is not held up by it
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

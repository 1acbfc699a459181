// Start-up, the command burst that asks the radio for its state, the main loop and shutdown.
// The loop keeps the fixed order of its stages (every waiting key byte first; then at most one
// reply, one key and the clock) but blocks in the platform's wait when nothing is left to do.
#include "core/controller.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "clock/utc_clock.h"
#include "console/key_dispatcher.h"
#include "console/status_panel.h"
#include "link/command_encoder.h"
#include "link/reply_parser.h"

namespace hf {
namespace {

// While the loop stays busy the terminal is still brought up to date this often.
constexpr int64_t BUSY_PRESENT_INTERVAL_MS = 16;

constexpr int16_t STATUS_ROW = 24;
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
  // xit_on, function_select and lock_on keep their values from program start.
}

struct BurstCommand {
  CommandCode code;
  bool with_memory_channel;
};

// AI1; FA; FB; MR0 <channel>; MD0; RC; IF; — each followed by a short pause. The IF reply fills
// the whole panel at once, also from a radio that reports only its own front panel's changes.
constexpr BurstCommand query_burst[] = {
    {CMD_AI, false}, {CMD_FA, false}, {CMD_FB, false}, {CMD_MR, true},
    {CMD_MD, false}, {CMD_RC, false}, {CMD_IF, false},
};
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
  char row[SCREEN_COLS + 1];
  std::memset(row, ' ', SCREEN_COLS);
  std::memcpy(row, message.data(), std::min<size_t>(message.size(), SCREEN_COLS));
  row[SCREEN_COLS] = '\0';
  put_text(c.screen, 0, STATUS_ROW, row, ATTR_STATUS);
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

// The shorter of two timeouts, where -1 means none.
int earliest(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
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

bool nothing_to_do(Controller& c) {
  return c.pending_replies.load(std::memory_order_acquire) <= 0 && ring_count(c.key_ring) == 0 &&
         !c.terminal.key_waiting();
}

}  // namespace

void start_up(Controller& c) {
  paint_template(c.screen);
  draw_status(c.radio, c.screen);
  ring_clear(c.rx_ring);
  ring_clear(c.key_ring);
  c.pending_replies.store(0, std::memory_order_release);
  c.serial.init_serial_ports();
  c.serial.hook_serial_vectors();
  c.serial.enable_serial_irqs();
  reset_radio_state(c.radio);
}

void send_query_burst(Controller& c) {
  send_burst(c, query_burst);
}

void send_reconnect_burst(Controller& c) {
  send_burst(c, reconnect_burst);
}

void query_radio(Controller& c) {
  send_query_burst(c);
  put_text(c.screen, 6, 0, "VFO A", ATTR_ACTIVE);
  draw_status(c.radio, c.screen);
}

void shut_down(Controller& c, int exit_code) {
  if (c.radio.receiving != 1 || c.transmit_sent) {
    send_command(c.serial, CMD_RX, 0, 0.0);
    c.serial.wait_until_sent();
  }
  c.serial.close_serial_link();
  set_cursor_mode(c.screen, 1);
  c.ended = true;
  c.exit_code = exit_code;
}

bool main_loop_pass(Controller& c) {
  if (c.ended) return false;
  if (c.terminal.key_waiting()) {
    queue_key_byte(c);
    return true;
  }
  if (c.pending_replies.load(std::memory_order_acquire) > 0) {
    handle_reply(c);
    note_reply(c);
    c.serial.rx_space_available();
  } else if (discard_deaf_ring(c)) {
    c.serial.rx_space_available();
  }
  if (ring_count(c.key_ring) > 0) {
    const uint32_t sent_before = c.serial.texts_sent();
    const uint8_t receiving_before = c.radio.receiving;
    handle_key(c);
    if (c.ended) return false;
    // The transmit key sends TX; from receiving and RX; otherwise, and shows that at once.
    if (receiving_before == 1 && c.radio.receiving == 0) c.transmit_sent = true;
    if (receiving_before != 1 && c.radio.receiving == 1) c.transmit_sent = false;
    // A radio that reports only the changes made at its own front panel says nothing after a
    // command: the panel asks, so that it shows what the radio made of the key.
    if (c.serial.texts_sent() != sent_before) send_command(c.serial, CMD_IF, 0, 0.0);
  }
  show_status_message(c);
  // A radio that was away may have been switched off: ask it for its state again.
  if (c.serial.take_reconnect()) send_reconnect_burst(c);
  check_radio_answers(c);
  show_clock(c.screen, c.clock.local_time(), c.timezone_offset);
  return true;
}

int run_main_loop(Controller& c) {
  int64_t last_present = c.clock.monotonic_ms();
  while (!c.ended) {
    if (const int sig = c.events.pending_signal(); sig != 0) {
      shut_down(c, 128 + sig);
      break;
    }
    if (!main_loop_pass(c)) break;
    if (!c.busy_poll && nothing_to_do(c)) {
      c.terminal.present(c.screen);
      const int timeout = earliest(c.clock.ms_until_next_second(), c.terminal.ms_until_held_key());
      c.events.wait(earliest(timeout, ms_until_no_answer(c)));
      last_present = c.clock.monotonic_ms();
    } else if (const int64_t now = c.clock.monotonic_ms();
               now - last_present >= BUSY_PRESENT_INTERVAL_MS) {
      c.terminal.present(c.screen);
      last_present = now;
    }
  }
  c.terminal.present(c.screen);
  return c.exit_code;
}

bool wait_for_key(Controller& c) {
  while (!c.terminal.key_waiting()) {
    if (c.events.pending_signal() != 0) return false;
    c.terminal.present(c.screen);
    c.events.wait(c.terminal.ms_until_held_key());
  }
  return true;
}

}  // namespace hf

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
  // xit_on, function_select and lock_on keep their values from program start.
}

struct BurstCommand {
  CommandCode code;
  bool with_memory_channel;
};

// AI1; FA; FB; MR0 <channel>; MD0; RC; — each followed by a short pause on the line.
constexpr BurstCommand query_burst[] = {
    {CMD_AI, false}, {CMD_FA, false}, {CMD_FB, false},
    {CMD_MR, true},  {CMD_MD, false}, {CMD_RC, false},
};

// A message of the serial driver on row 24, padded to the row so an older one is gone.
void show_status_message(Controller& c) {
  const std::string message = c.serial.take_status_message();
  if (message.empty()) return;
  constexpr PanelPlace place = place_of(PanelField::status_line);
  char row[place.width + 1];
  std::memset(row, ' ', place.width);
  std::memcpy(row, message.data(), std::min<size_t>(message.size(), place.width));
  row[place.width] = '\0';
  put_text(c.screen, place.col, place.row, row, ATTR_STATUS);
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
  return c.pending_replies.load(std::memory_order_acquire) <= 0 && !keys_to_dispatch(c) &&
         !c.terminal.key_waiting() &&
         !(c.rigctl != nullptr && rigctl_busy(*c.rigctl) && !link_backed_up(c));
}

}  // namespace

void start_up(Controller& c) {
  paint_template(c.screen);
  follow_operating_frequency(c.radio);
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
  for (const BurstCommand& command : query_burst) {
    const int16_t value = command.code == CMD_AI ? 1 : 0;
    const double number = command.with_memory_channel ? c.radio.memory_channel : 0.0;
    send_command(c.serial, command.code, value, number);
    c.serial.pace_delay(5);
  }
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
  c.serial.close_serial_link();
  set_cursor_mode(c.screen, 1);
  c.ended = true;
  c.exit_code = exit_code;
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
  const Effects effects = take_reply(c.rx_ring, c.replies, c.radio, c.copy_target);
  c.pending_replies.fetch_sub(1, std::memory_order_acq_rel);
  apply_effects(c, effects);
}

bool discard_deaf_ring(Controller& c) {
  return discard_deaf_ring(c.rx_ring, c.replies);
}

void handle_key(Controller& c) {
  apply_effects(c, dispatch_keystroke(c.key_ring, c.radio));
}

void handle_prompt_byte(Controller& c, uint8_t byte) {
  if (!prompt_open(c.prompt)) return;
  const PromptStep step = feed_prompt(c.prompt, byte, c.screen);
  if (step == PromptStep::typing) return;
  const PromptKind kind = c.prompt.kind;
  close_prompt(c.prompt, c.screen);
  apply_effects(c, answer_prompt(kind, step, c.prompt.text, c.radio, c.copy_target));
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
  if (c.pending_replies.load(std::memory_order_acquire) > 0) {
    handle_reply(c);
    c.serial.rx_space_available();
  } else if (discard_deaf_ring(c)) {
    c.serial.rx_space_available();
  }
  if (keys_to_dispatch(c)) {
    handle_key(c);
    if (c.ended) return false;
  }
  if (c.rigctl != nullptr) service_rigctl(c, *c.rigctl);
  show_status_message(c);
  // A radio that was away may have been switched off: ask it again, as at start-up.
  if (c.serial.take_reconnect()) send_query_burst(c);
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
  if (!c.busy_poll && nothing_to_do(c)) {
    c.terminal.present(c.screen);
    const int64_t next_byte_ns = c.serial.send_due_bytes();  // presenting took time
    const int64_t screen_ns =
        ms_to_ns(earliest(c.clock.ms_until_next_second(), c.terminal.ms_until_held_key()));
    c.events.wait_ns(earliest(screen_ns, next_byte_ns));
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

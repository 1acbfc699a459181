// The keyboard command dispatcher: walks two constant key tables (ordinary bytes, extended scan
// codes) to the action bound to a keystroke; the prompts' answers come back through
// answer_prompt. Every keystroke and every answered prompt ends with a redraw of the panel.
#include "console/key_dispatcher.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/key_codes.h"
#include "base/number_text.h"

namespace hf {
namespace {

static_assert(std::numeric_limits<float>::is_iec559, "typed frequencies narrow by IEEE rounding");

struct Binding;
using Action = void (*)(RadioState&, const Binding&, Effects&);

struct Binding {
  uint8_t key;  // the byte of an ordinary key (upper case), or the scan code of an extended key
  Action run;
  CommandCode code = 0;
  int16_t value = 0;
  uint8_t RadioState::*flag = nullptr;  // the flag a toggle key switches
  PromptKind prompt = PromptKind::none;
};

// The panel is redrawn from the state, the function in use following the operating frequency.
void redraw(RadioState& radio, Effects& e) {
  follow_operating_frequency(radio);
  e.redraw_status = true;
}

// --- actions ----------------------------------------------------------------------------------

void send_bound(RadioState&, const Binding& b, Effects& e) {
  e.commands.push(b.code, b.value, 0.0);
}

void toggle_flag(RadioState& radio, const Binding& b, Effects& e) {
  uint8_t& flag = radio.*b.flag;
  flag = flag == 1 ? 0 : 1;
  e.commands.push(b.code, flag, 0.0);
}

void switch_transmit(RadioState& radio, const Binding&, Effects& e) {
  const bool was_receiving = radio.receiving == 1;
  radio.receiving = was_receiving ? 0 : 1;
  e.commands.push(was_receiving ? CMD_TX : CMD_RX, 0, 0.0);
}

void next_mode(RadioState& radio, const Binding&, Effects& e) {
  radio.mode = radio.mode >= 6 ? 1 : static_cast<uint8_t>(radio.mode + 1);
  e.commands.push(CMD_MD, radio.mode, 0.0);
}

// Sends the stepped operating frequency to the VFO in use; with the memory selected, nothing.
void step_band(RadioState& r, double (*step)(double), Effects& e) {
  if (r.function_select != 0 && r.function_select != 1) return;
  r.operating_mhz = static_cast<float>(step(static_cast<double>(r.operating_mhz)));
  e.commands.push(r.function_select == 0 ? CMD_FA : CMD_FB, 1, r.operating_mhz);
}

double one_band_up(double mhz) {
  return mhz < 29.0 ? mhz + 1.0 : mhz - 29.0;
}
double one_band_down(double mhz) {
  return mhz > 1.0 ? mhz - 1.0 : mhz + 29.0;
}

void band_up(RadioState& radio, const Binding&, Effects& e) {
  step_band(radio, one_band_up, e);
}

void band_down(RadioState& radio, const Binding&, Effects& e) {
  step_band(radio, one_band_down, e);
}

// F7, F8, F9 and Alt+F7 only open their prompt; answer_prompt does the rest.
void ask(RadioState&, const Binding& b, Effects& e) {
  e.open_prompt = b.prompt;
}

void exit_program(RadioState&, const Binding&, Effects& e) {
  e.end_program = true;
}

// --- the bindings -----------------------------------------------------------------------------

constexpr Binding ordinary_keys[] = {
    {.key = 'A', .run = send_bound, .code = CMD_FN, .value = 0},
    {.key = 'B', .run = send_bound, .code = CMD_FN, .value = 1},
    {.key = 'L', .run = toggle_flag, .code = CMD_LK, .flag = &RadioState::lock_on},
    {.key = 'M', .run = send_bound, .code = CMD_FN, .value = 2},
    {.key = 'O', .run = next_mode},
    {.key = 'P', .run = toggle_flag, .code = CMD_SP, .flag = &RadioState::split_on},
    {.key = 'R', .run = send_bound, .code = CMD_RC},
    {.key = 'S', .run = toggle_flag, .code = CMD_SC, .flag = &RadioState::scan_on},
    {.key = 'T', .run = switch_transmit},
    {.key = 'V', .run = send_bound, .code = CMD_VR},
};

constexpr Binding extended_keys[] = {
    {.key = SCAN_F1, .run = send_bound, .code = CMD_DN},
    {.key = SCAN_F2, .run = send_bound, .code = CMD_UP},
    {.key = SCAN_F3, .run = send_bound, .code = CMD_RD},
    {.key = SCAN_F4, .run = send_bound, .code = CMD_RU},
    {.key = SCAN_F5, .run = toggle_flag, .code = CMD_RT, .flag = &RadioState::rit_on},
    {.key = SCAN_F6, .run = toggle_flag, .code = CMD_XT, .flag = &RadioState::xit_on},
    {.key = SCAN_F7, .run = ask, .prompt = PromptKind::vfo_a_frequency},
    {.key = SCAN_F8, .run = ask, .prompt = PromptKind::vfo_b_frequency},
    {.key = SCAN_F9, .run = ask, .prompt = PromptKind::memory_channel},
    {.key = SCAN_F10, .run = exit_program},
    {.key = SCAN_UP, .run = band_up},
    {.key = SCAN_DOWN, .run = band_down},
    {.key = SCAN_ALT_F7, .run = ask, .prompt = PromptKind::copy_which_vfo},
};

template <size_t N>
const Binding* find_binding(const Binding (&table)[N], uint8_t key) {
  for (const Binding& b : table)
    if (b.key == key) return &b;
  return nullptr;
}

uint8_t upper_case(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte;
}

// The binding of the keystroke that starts with first, taking an extended key's scan code.
const Binding* take_binding(ByteRing& key_ring, uint8_t first) {
  if (first != PC_EXTENDED) return find_binding(ordinary_keys, upper_case(first));
  if (ring_count(key_ring) < 1) return nullptr;  // a lone 0 is dropped
  int16_t empty = 0;
  return find_binding(extended_keys, ring_get(key_ring, empty));
}

// --- the answers to the prompts ----------------------------------------------------------------

// A typed frequency in MHz, a comma read as the decimal point; none for no number or a negative
// one ("-0" included: its minus sign would go out in the command).
std::optional<float> typed_frequency(const char* answer) {
  std::string line(answer);
  for (char& ch : line)
    if (ch == ',') ch = '.';
  const std::optional<double> mhz = read_real(line.c_str());
  if (!mhz || std::signbit(*mhz)) return std::nullopt;
  return to_float(*mhz);
}

void answer_frequency(float& vfo, CommandCode code, const char* answer, Effects& e) {
  if (const std::optional<float> mhz = typed_frequency(answer)) {
    vfo = *mhz;
    e.commands.push(code, 1, vfo);
  }
}

void answer_channel(RadioState& radio, const char* answer, Effects& e) {
  const std::optional<int16_t> n = read_int16(answer);
  if (n && *n >= 0 && *n < 100) {
    radio.memory_channel = static_cast<uint8_t>(*n);
    e.commands.push(CMD_MC, *n, 0.0);
  }
}

// The second question of a copy: the copy is armed once a number is typed, and asked for with a
// channel 0-98.
void answer_copy_channel(uint8_t target, const char* answer, uint8_t& copy_target, Effects& e) {
  const std::optional<int16_t> n = read_int16(answer);
  if (!n) return;
  copy_target = target;
  if (*n >= 0 && *n < 99) e.commands.push(CMD_MR, 0, *n);
}

}  // namespace

Effects dispatch_keystroke(ByteRing& key_ring, RadioState& radio) {
  Effects e;
  int16_t empty = 0;
  const Binding* binding = take_binding(key_ring, ring_get(key_ring, empty));
  if (binding != nullptr) binding->run(radio, *binding, e);
  // Exit draws nothing more; a prompt's key redraws once the prompt is answered.
  if (!e.end_program && e.open_prompt == PromptKind::none) redraw(radio, e);
  return e;
}

Effects answer_prompt(PromptKind kind, PromptStep step, const char* answer, RadioState& radio,
                      uint8_t& copy_target) {
  Effects e;
  if (step == PromptStep::entered) {
    switch (kind) {
      case PromptKind::vfo_a_frequency:
        answer_frequency(radio.vfo_a_mhz, CMD_FA, answer, e);
        break;
      case PromptKind::vfo_b_frequency:
        answer_frequency(radio.vfo_b_mhz, CMD_FB, answer, e);
        break;
      case PromptKind::memory_channel:
        answer_channel(radio, answer, e);
        break;
      case PromptKind::copy_which_vfo:
        if (answer[0] == 'A' || answer[0] == 'a') e.open_prompt = PromptKind::copy_memory_to_a;
        if (answer[0] == 'B' || answer[0] == 'b') e.open_prompt = PromptKind::copy_memory_to_b;
        break;
      case PromptKind::copy_memory_to_a:
        answer_copy_channel(COPY_TO_VFO_A, answer, copy_target, e);
        break;
      case PromptKind::copy_memory_to_b:
        answer_copy_channel(COPY_TO_VFO_B, answer, copy_target, e);
        break;
      case PromptKind::none:
        break;
    }
  }
  if (e.open_prompt == PromptKind::none) redraw(radio, e);
  return e;
}

}  // namespace hf

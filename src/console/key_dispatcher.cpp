// The keyboard command dispatcher: walks two constant key tables (ordinary bytes, extended scan
// codes) to the action bound to a keystroke; the prompts' answers come back through
// answer_prompt. Every keystroke and every answered prompt ends with a redraw of the panel.
#include "console/key_dispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "base/key_codes.h"
#include "base/number_text.h"
#include "base/radio_model.h"

namespace hf {
namespace {

struct Binding;
using Action = void (*)(RadioState&, const Binding&, Effects&);

struct Binding {
  uint8_t key;  // the byte of an ordinary key (upper case), or the scan code of an extended key
  Action run;
  CommandCode code = 0;
  int16_t value = 0;
  uint8_t RadioState::*flag = nullptr;  // the flag a toggle key switches
  PromptKind prompt = PromptKind::none;
  const char* name = "";  // the key as row 24 names it
};

// The panel is redrawn from the state, the function in use following the operating frequency.
void redraw(RadioState& radio, Effects& e) {
  follow_operating_frequency(radio);
  e.redraw_status = true;
}

// --- actions ----------------------------------------------------------------------------------

void toggle_flag(RadioState& radio, const Binding& b, Effects& e);

// A note of the radio model for row 24, for a few seconds.
StatusNote note(std::string text) {
  return {RowWriter::radio_words, std::move(text), NOTE_HOLD_MS};
}

// Row 24 says that the radio has no such command in its dialect; nothing is sent or changed.
bool not_available(const RadioState& radio, const Binding& b, CommandCode code, Effects& e) {
  if (has_command(model_of(radio), code)) return false;
  e.status =
      note(std::string(b.name) + ": not available in the " + model_of(radio).name + " dialect");
  return true;
}

void send_bound(RadioState& radio, const Binding& b, Effects& e) {
  if (not_available(radio, b, b.code, e)) return;
  e.commands.push(b.code, b.value, 0.0);
}

// A, B and M: the function chosen with FN, or the receive VFO with FR and, for a VFO, the
// transmit VFO with FT (receive and transmit on it: split off).
void select_function(RadioState& radio, const Binding& b, Effects& e) {
  const RadioModel& model = model_of(radio);
  const auto function = b.value == 2 ? model.memory_function : b.value;
  if (!model.function_by_receive_vfo) {
    e.commands.push(CMD_FN, function, 0.0);
    return;
  }
  e.commands.push(CMD_FR, function, 0.0);
  if (b.value <= 1) e.commands.push(CMD_FT, function, 0.0);
}

// P: a split switch, or transmitting on the other VFO (from the memory there is none).
void toggle_split(RadioState& radio, const Binding& b, Effects& e) {
  if (!model_of(radio).split_by_transmit_vfo) {
    toggle_flag(radio, b, e);
    return;
  }
  if (radio.function_select > 1) {
    e.status = note("P: split needs VFO A or B selected");
    return;
  }
  const bool on = radio.split_on != 1;
  radio.split_on = on ? 1 : 0;
  radio.tx_function = on ? static_cast<uint8_t>(1 - radio.function_select) : radio.function_select;
  e.commands.push(CMD_FT, radio.tx_function, 0.0);
}

void toggle_flag(RadioState& radio, const Binding& b, Effects& e) {
  if (not_available(radio, b, b.code, e)) return;
  uint8_t& flag = radio.*b.flag;
  flag = flag == 1 ? 0 : 1;
  e.commands.push(b.code, flag, 0.0);
}

void switch_transmit(RadioState& radio, const Binding& b, Effects& e) {
  if (not_available(radio, b, CMD_TX, e)) return;
  const bool was_receiving = radio.receiving == 1;
  radio.receiving = was_receiving ? 0 : 1;
  e.commands.push(was_receiving ? CMD_TX : CMD_RX, 0, 0.0);
}

// O: the next of the radio's modes, from the one it reported (the first after a mode the model
// does not step through).
void next_mode(RadioState& radio, const Binding&, Effects& e) {
  radio.mode = next_stepped_mode(model_of(radio), radio.mode);
  e.commands.push(CMD_MD, radio.mode, 0.0);
}

// Sends the stepped operating frequency to the VFO in use; with the memory selected, nothing.
void mhz_to_whole_hertz(double mhz, double& out) {
  out = static_cast<double>(std::llround(mhz * 1e6)) / 1e6;
}

// Stepped in whole hertz, so that the result is as exact as a typed frequency.
void step_band(RadioState& r, double (*step)(double), Effects& e) {
  if (r.function_select != 0 && r.function_select != 1) return;
  const double mhz = step(r.operating_mhz);
  if (std::isfinite(mhz) && std::fabs(mhz) < 1e9)
    mhz_to_whole_hertz(mhz, r.operating_mhz);
  else
    r.operating_mhz = mhz;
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
    {.key = 'A', .run = select_function, .value = 0},
    {.key = 'B', .run = select_function, .value = 1},
    {.key = 'L', .run = toggle_flag, .code = CMD_LK, .flag = &RadioState::lock_on, .name = "L"},
    {.key = 'M', .run = select_function, .value = 2},
    {.key = 'O', .run = next_mode},
    {.key = 'P', .run = toggle_split, .code = CMD_SP, .flag = &RadioState::split_on, .name = "P"},
    {.key = 'R', .run = send_bound, .code = CMD_RC, .name = "R"},
    {.key = 'S', .run = toggle_flag, .code = CMD_SC, .flag = &RadioState::scan_on, .name = "S"},
    {.key = 'T', .run = switch_transmit, .name = "T"},
    {.key = 'V', .run = send_bound, .code = CMD_VR, .name = "V"},
};

constexpr Binding extended_keys[] = {
    {.key = SCAN_F1, .run = send_bound, .code = CMD_DN, .name = "F1"},
    {.key = SCAN_F2, .run = send_bound, .code = CMD_UP, .name = "F2"},
    {.key = SCAN_F3, .run = send_bound, .code = CMD_RD, .name = "F3"},
    {.key = SCAN_F4, .run = send_bound, .code = CMD_RU, .name = "F4"},
    {.key = SCAN_F5, .run = toggle_flag, .code = CMD_RT, .flag = &RadioState::rit_on, .name = "F5"},
    {.key = SCAN_F6, .run = toggle_flag, .code = CMD_XT, .flag = &RadioState::xit_on, .name = "F6"},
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

// A typed frequency in MHz, to whole hertz without a floating-point step: digits with one
// decimal point (a comma reads as one) and an optional exponent, blanks around it; anything else
// on the line, or a minus sign, is no frequency. Digits below the hertz round to the nearest.
enum class Typed : uint8_t { hertz, no_number, too_large };
Typed typed_hertz(const char* answer, int64_t& hz) {
  const char* p = answer;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  std::string digits;
  int point = -1;  // digits before the decimal point
  for (; (*p >= '0' && *p <= '9') || ((*p == '.' || *p == ',') && point < 0); ++p) {
    if (*p == '.' || *p == ',')
      point = static_cast<int>(digits.size());
    else
      digits += *p;
  }
  if (digits.empty()) return Typed::no_number;
  if (point < 0) point = static_cast<int>(digits.size());
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return Typed::no_number;
    long exponent = 0;
    for (; *q >= '0' && *q <= '9'; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1000L);
    point += static_cast<int>(negative ? -exponent : exponent);
    p = q;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return Typed::no_number;
  // The hertz are the digits up to six places after the point; the next digit rounds.
  const int whole = point + 6;
  hz = 0;
  for (int i = 0; i < whole; ++i) {
    const int d =
        i < static_cast<int>(digits.size()) && i >= 0 ? digits[static_cast<size_t>(i)] - '0' : 0;
    if (hz > 999'999'999'999LL) return Typed::too_large;
    hz = hz * 10 + d;
  }
  if (whole >= 0 && whole < static_cast<int>(digits.size()) &&
      digits[static_cast<size_t>(whole)] >= '5')
    ++hz;
  if (hz > 999'999'999'999LL) return Typed::too_large;
  return Typed::hertz;
}

std::string mhz_text(int64_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hz / 1'000'000),
                static_cast<long long>(hz % 1'000'000));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// A typed frequency the dialect's range holds goes to the VFO; one outside it is refused on row
// 24 with the range, and nothing is sent.
void answer_frequency(const RadioState& radio, double& vfo, CommandCode code, const char* answer,
                      Effects& e) {
  int64_t hz = 0;
  const Typed typed = typed_hertz(answer, hz);
  if (typed == Typed::no_number) return;
  const FrequencyRange range = model_of(radio).range;
  if (typed == Typed::too_large || hz < range.min_hz || hz > range.max_hz) {
    e.status = note(std::string("frequency refused: the radio takes ") + mhz_text(range.min_hz) +
                    " to " + mhz_text(range.max_hz) + " MHz");
    return;
  }
  vfo = static_cast<double>(hz) / 1e6;
  e.commands.push(code, 1, vfo);
}

// The channel is selected, and read: the memory box shows its own frequency.
void answer_channel(RadioState& radio, const char* answer, Effects& e) {
  const std::optional<int16_t> n = read_int16(answer);
  if (n && *n >= 0 && *n < model_of(radio).memory_channels) {
    radio.memory_channel = static_cast<uint8_t>(*n);
    e.commands.push(CMD_MC, *n, 0.0);
    e.commands.push(CMD_MR, 0, *n);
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
        answer_frequency(radio, radio.vfo_a_mhz, CMD_FA, answer, e);
        break;
      case PromptKind::vfo_b_frequency:
        answer_frequency(radio, radio.vfo_b_mhz, CMD_FB, answer, e);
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

// The keyboard command dispatcher: walks two constant key tables (ordinary bytes, extended scan
// codes) to the action bound to a keystroke, runs the row-23 prompts, then redraws the panel.
#include "console/key_dispatcher.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "console/screen.h"
#include "console/status_panel.h"
#include "core/controller.h"
#include "link/command_encoder.h"

namespace hf {
namespace {

static_assert(std::numeric_limits<float>::is_iec559, "typed frequencies narrow by IEEE rounding");

constexpr int16_t PROMPT_ROW = 23;
constexpr size_t INPUT_LINE_SIZE = 255;  // 254 characters and the NUL

constexpr uint8_t KEY_EXTENDED = 0x00;
constexpr uint8_t KEY_BACKSPACE = 0x08;
constexpr uint8_t KEY_ENTER = 0x0D;
constexpr uint8_t KEY_DELETE = 0x7F;  // what many terminals send for Backspace

// PC keyboard scan codes of the extended keys that have a binding.
constexpr uint8_t SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63,
                  SCAN_F6 = 64, SCAN_F7 = 65, SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68,
                  SCAN_UP = 72, SCAN_DOWN = 80, SCAN_ALT_F7 = 110;

struct Prompt {
  const char* text;
  int16_t cursor_col;
  int16_t blank_length;  // spaces written over the row afterwards
};

constexpr Prompt VFO_A_PROMPT{"VFO A: What Frequency? ", 24, 49};
constexpr Prompt VFO_B_PROMPT{"VFO B: What Frequency? ", 24, 54};
constexpr Prompt CHANNEL_PROMPT{"SET MEM CHANNEL: Which one? ", 28, 65};
constexpr Prompt COPY_VFO_PROMPT{"COPY MEM-->VFO X: Which VFO? (A or B) ", 38, 41};
constexpr Prompt COPY_MEMORY_PROMPT{"COPY MEM-->VFO X: Which Memory? ", 32, 41};

struct Binding;
// An action returns false when no redraw may follow: after Exit, or when a prompt was cut off
// by a termination signal.
using Action = bool (*)(Controller&, const Binding&);

struct Binding {
  uint8_t key;  // the byte of an ordinary key (upper case), or the scan code of an extended key
  Action run;
  CommandCode code = 0;
  int16_t value = 0;
  uint8_t RadioState::*flag = nullptr;  // the flag a toggle key switches
  float RadioState::*vfo = nullptr;     // the VFO a typed frequency goes into
  const Prompt* prompt = nullptr;
};

// --- text to number, as the operator's lines are read ---------------------------------------

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
bool is_blank(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// The end of the longest "digits [. digits] [e [sign] digits]" at p, or p when it holds no digit.
const char* number_end(const char* p) {
  const char* end = skip_digits(p);
  if (*end == '.') end = skip_digits(end + 1);
  if (end == p || (end == p + 1 && *p == '.')) return p;
  if (*end == 'e' || *end == 'E') {
    const char* exponent = end + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (is_digit(*exponent)) end = skip_digits(exponent);
  }
  return end;
}

// The power of ten just above the first significant digit of a decimal number text (1 for
// "5", -2 for "0.005", 401 for "1e400"): its sign tells a text too large to represent from one
// too small.
long decimal_power(const char* begin, const char* end) {
  const char* mark = std::find_if(begin, end, [](char ch) { return ch == 'e' || ch == 'E'; });
  const char* point = std::find(begin, mark, '.');
  const char* first = std::find_if(begin, mark, [](char ch) { return ch >= '1' && ch <= '9'; });
  long power = first < point ? point - first : -(first - point - 1);
  if (mark < end) power += std::clamp(std::strtol(mark + 1, nullptr, 10), -100000L, 100000L);
  return power;
}

// atof on the operator's text: blanks, a sign, digits with a point and an exponent; no number
// gives 0.0. Independent of the locale, without infinity, NaN or hexadecimal forms, and defined on
// overflow (infinity of the sign) and underflow (zero).
double text_to_real(const char* text) {
  const char* p = skip_blanks(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* end = number_end(p);
  if (end == p) return 0.0;
  double value = 0.0;
  if (std::from_chars(p, end, value).ec == std::errc::result_out_of_range)
    value = decimal_power(p, end) > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

// atoi on the operator's text into a 16-bit integer: blanks, a sign, decimal digits; no digits
// give 0. A number outside the 16-bit range is clamped to it instead of being undefined.
int16_t text_to_int(const char* text) {
  const long n = std::strtol(text, nullptr, 10);  // saturates at the range of long
  if (n > INT16_MAX) return INT16_MAX;
  if (n < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(n);
}

// --- prompts ----------------------------------------------------------------------------------

void show_prompt(Controller& c, const Prompt& prompt) {
  put_text(c.screen, 0, PROMPT_ROW, prompt.text, ATTR_NORMAL);
  place_prompt_cursor(c.screen, prompt.cursor_col, PROMPT_ROW);
}

void blank_prompt_row(Controller& c, int16_t length) {
  char spaces[SCREEN_COLS + 1];
  std::memset(spaces, ' ', static_cast<size_t>(length));
  spaces[length] = '\0';
  put_text(c.screen, 0, PROMPT_ROW, spaces, ATTR_NORMAL);
}

bool next_typed_byte(Controller& c, uint8_t& byte) {
  if (!wait_for_key(c)) return false;
  byte = c.terminal.read_key_byte();
  return true;
}

// The echo of the character at index i of the line: one cell from start_col on, none past the
// row's end. The cursor follows the line but stays on the row.
void echo_at(Controller& c, int start_col, size_t i, uint8_t ch) {
  const int col = start_col + static_cast<int>(i);
  if (col < SCREEN_COLS) {
    const char text[2] = {static_cast<char>(ch), '\0'};
    put_text(c.screen, static_cast<int16_t>(col), static_cast<int16_t>(c.screen.cursor_row), text,
             ATTR_NORMAL);
  }
}

void move_line_cursor(Controller& c, int start_col, size_t length) {
  const int col = start_col + static_cast<int>(length);
  c.screen.cursor_col = col < SCREEN_COLS ? col : SCREEN_COLS - 1;
}

// Applies one typed byte to the line; false for a byte that is neither taken nor an erase.
bool edit_line(Controller& c, int start_col, char* line, size_t size, size_t& length,
               uint8_t byte) {
  if (byte == KEY_BACKSPACE || byte == KEY_DELETE) {
    if (length == 0) return false;
    echo_at(c, start_col, --length, ' ');
  } else if (byte >= 0x20 && length + 1 < size) {
    echo_at(c, start_col, length, byte);
    line[length++] = static_cast<char>(byte);
  } else {
    return false;  // a control byte, or the line is full
  }
  move_line_cursor(c, start_col, length);
  return true;
}

// --- actions ----------------------------------------------------------------------------------

bool send_bound(Controller& c, const Binding& b) {
  send_command(c.serial, b.code, b.value, 0.0);
  return true;
}

bool toggle_flag(Controller& c, const Binding& b) {
  uint8_t& flag = c.radio.*b.flag;
  flag = flag == 1 ? 0 : 1;
  send_command(c.serial, b.code, flag, 0.0);
  return true;
}

bool switch_transmit(Controller& c, const Binding&) {
  const bool was_receiving = c.radio.receiving == 1;
  c.radio.receiving = was_receiving ? 0 : 1;
  send_command(c.serial, was_receiving ? CMD_TX : CMD_RX, 0, 0.0);
  return true;
}

bool next_mode(Controller& c, const Binding&) {
  c.radio.mode = c.radio.mode >= 6 ? 1 : static_cast<uint8_t>(c.radio.mode + 1);
  send_command(c.serial, CMD_MD, c.radio.mode, 0.0);
  return true;
}

// Sends the stepped operating frequency to the VFO in use; with the memory selected, nothing.
void step_band(Controller& c, double (*step)(double)) {
  RadioState& r = c.radio;
  if (r.function_select != 0 && r.function_select != 1) return;
  r.operating_mhz = static_cast<float>(step(static_cast<double>(r.operating_mhz)));
  send_command(c.serial, r.function_select == 0 ? CMD_FA : CMD_FB, 1, r.operating_mhz);
}

double one_band_up(double mhz) {
  return mhz < 29.0 ? mhz + 1.0 : mhz - 29.0;
}
double one_band_down(double mhz) {
  return mhz > 1.0 ? mhz - 1.0 : mhz + 29.0;
}

bool band_up(Controller& c, const Binding&) {
  step_band(c, one_band_up);
  return true;
}

bool band_down(Controller& c, const Binding&) {
  step_band(c, one_band_down);
  return true;
}

bool typed_frequency(Controller& c, const Binding& b) {
  char input_line[INPUT_LINE_SIZE];
  show_prompt(c, *b.prompt);
  if (!read_prompt_line(c, input_line, sizeof input_line)) return false;
  float& vfo = c.radio.*b.vfo;
  vfo = static_cast<float>(text_to_real(input_line));
  send_command(c.serial, b.code, 1, vfo);
  blank_prompt_row(c, b.prompt->blank_length);
  return true;
}

bool typed_channel(Controller& c, const Binding&) {
  char input_line[INPUT_LINE_SIZE];
  show_prompt(c, CHANNEL_PROMPT);
  if (!read_prompt_line(c, input_line, sizeof input_line)) return false;
  const int16_t n = text_to_int(input_line);
  if (n >= 0 && n < 100) {
    c.radio.memory_channel = static_cast<uint8_t>(n);
    send_command(c.serial, CMD_MC, n, 0.0);
  }
  blank_prompt_row(c, CHANNEL_PROMPT.blank_length);
  return true;
}

bool copy_memory(Controller& c, const Binding&) {
  uint8_t answer = 0;
  show_prompt(c, COPY_VFO_PROMPT);
  if (!read_prompt_key(c, answer)) return false;
  blank_prompt_row(c, COPY_VFO_PROMPT.blank_length);
  if (answer == 'A' || answer == 'a') {
    c.copy_target = COPY_TO_VFO_A;
  } else if (answer == 'B' || answer == 'b') {
    c.copy_target = COPY_TO_VFO_B;
  } else {
    return true;
  }
  char input_line[INPUT_LINE_SIZE];
  show_prompt(c, COPY_MEMORY_PROMPT);
  if (!read_prompt_line(c, input_line, sizeof input_line)) return false;
  blank_prompt_row(c, COPY_MEMORY_PROMPT.blank_length);
  const int16_t n = text_to_int(input_line);
  if (n >= 0 && n < 99) send_command(c.serial, CMD_MR, 0, n);
  return true;
}

bool exit_program(Controller& c, const Binding&) {
  shut_down(c, 0);
  return false;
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
    {.key = SCAN_F7,
     .run = typed_frequency,
     .code = CMD_FA,
     .vfo = &RadioState::vfo_a_mhz,
     .prompt = &VFO_A_PROMPT},
    {.key = SCAN_F8,
     .run = typed_frequency,
     .code = CMD_FB,
     .vfo = &RadioState::vfo_b_mhz,
     .prompt = &VFO_B_PROMPT},
    {.key = SCAN_F9, .run = typed_channel},
    {.key = SCAN_F10, .run = exit_program},
    {.key = SCAN_UP, .run = band_up},
    {.key = SCAN_DOWN, .run = band_down},
    {.key = SCAN_ALT_F7, .run = copy_memory},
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
const Binding* take_binding(Controller& c, uint8_t first) {
  if (first != KEY_EXTENDED) return find_binding(ordinary_keys, upper_case(first));
  if (ring_count(c.key_ring) < 1) return nullptr;  // a lone 0 is dropped
  int16_t empty = 0;
  return find_binding(extended_keys, ring_get(c.key_ring, empty));
}

}  // namespace

void handle_key(Controller& c) {
  int16_t empty = 0;
  const Binding* binding = take_binding(c, ring_get(c.key_ring, empty));
  if (binding != nullptr && !binding->run(c, *binding)) return;
  draw_status(c.radio, c.screen);
}

bool read_prompt_line(Controller& c, char* line, size_t size) {
  const int start_col = c.screen.cursor_col;
  size_t length = 0;
  uint8_t byte = 0;
  bool complete = false;
  while (next_typed_byte(c, byte)) {
    if (byte == KEY_ENTER) {
      complete = true;
      break;
    }
    if (byte == KEY_EXTENDED) {  // a function or cursor key has no place in a line
      if (!next_typed_byte(c, byte)) break;
      continue;
    }
    if (edit_line(c, start_col, line, size, length, byte)) c.terminal.present(c.screen);
  }
  if (size > 0) line[length] = '\0';
  return complete;
}

bool read_prompt_key(Controller& c, uint8_t& key) {
  return next_typed_byte(c, key);
}

}  // namespace hf

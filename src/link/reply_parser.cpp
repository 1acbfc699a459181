// The reply parser: copies one reply into a zero-filled line, reads its fields by
// fixed position, applies them to the radio state, and finishes a pending memory-to-VFO copy.
// Replies are told apart by their two-letter code (link/reply_kinds.h); a reply that does not fit
// the line, or that ends before a position its kind reads, is dropped whole.
#include "link/reply_parser.h"

#include <cmath>
#include <cstring>

#include "base/number_text.h"
#include "link/reply_kinds.h"

namespace hf {

namespace {

constexpr std::size_t LINE_SIZE = 256;
constexpr int LINE_MAX_CHARS = 255;  // the last byte stays NUL
using Line = unsigned char[LINE_SIZE];

double field(const Line line, int position, int16_t scale, int16_t length) {
  return parse_number_field(reinterpret_cast<const char*>(line) + position, scale, length);
}

// The whole MHz of a frequency; -1, which shows no band, when that is no 16-bit number or NaN.
int16_t band_of(float mhz) {
  if (!(mhz > -32769.0f && mhz < 32768.0f)) return -1;
  return static_cast<int16_t>(std::trunc(mhz));
}

// The digit 1 switches on, the digit 0 off; anything else leaves the flag as it was (and as
// unknown as it was).
void set_switch(uint8_t& flag, unsigned char ch) {
  if (ch == '1') flag = 1;
  if (ch == '0') flag = 0;
}
void report_switch(RadioState& radio, uint8_t& flag, uint16_t field, unsigned char ch) {
  set_switch(flag, ch);
  if (ch == '0' || ch == '1') radio.known |= field;
}

uint8_t digit_value(unsigned char ch) {
  return static_cast<uint8_t>(ch - '0');
}

void apply_information(RadioState& radio, const Line line, Effects& effects) {
  radio.operating_mhz = to_float(information_mhz(line));
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(information_offset_khz(line));
  report_switch(radio, radio.rit_on, KNOWN_RIT_ON, line[23]);
  report_switch(radio, radio.xit_on, KNOWN_XIT, line[24]);
  radio.memory_channel = static_cast<uint8_t>(digit_value(line[26]) * 10 + digit_value(line[27]));
  radio.receiving = line[28] == '0' ? 1 : 0;
  radio.mode = digit_value(line[29]);
  radio.function_select = digit_value(line[30]);
  report_switch(radio, radio.scan_on, KNOWN_SCAN, line[31]);
  report_switch(radio, radio.split_on, KNOWN_SPLIT, line[32]);
  radio.known |= KNOWN_OPERATING | KNOWN_RIT_OFFSET | KNOWN_CHANNEL | KNOWN_RX_TX | KNOWN_MODE |
                 KNOWN_FUNCTION;
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

void apply_memory(RadioState& radio, uint8_t& copy_target, const Line line, Effects& effects) {
  if (copy_target == COPY_IDLE) {
    radio.memory_mhz = to_float(field(line, 6, 1, 11));
    radio.known |= KNOWN_MEMORY;
    return;
  }
  if (copy_target != COPY_TO_VFO_A && copy_target != COPY_TO_VFO_B) return;
  const float mhz = to_float(field(line, 6, 1, 11));
  effects.commands.push(copy_target == COPY_TO_VFO_A ? CMD_FA : CMD_FB, 1, mhz);
  effects.commands.push(CMD_MD, static_cast<int16_t>(line[17] - '0'), 0.0);
  copy_target = COPY_IDLE;
}

// A VFO reported on its own: where it is the one received on, the operating frequency follows
// (split transmits on the other one, which only an information reply tells).
void apply_vfo(RadioState& radio, const Line line, uint8_t function, Effects& effects) {
  float& vfo = function == 0 ? radio.vfo_a_mhz : radio.vfo_b_mhz;
  vfo = to_float(field(line, 2, 1, 11));
  radio.known |= function == 0 ? KNOWN_VFO_A : KNOWN_VFO_B;
  if (radio.function_select != function || radio.split_on == 1) return;
  radio.operating_mhz = vfo;
  // Only a reported function makes this the operating frequency for certain.
  if (is_known(radio, KNOWN_FUNCTION | KNOWN_SPLIT)) radio.known |= KNOWN_OPERATING;
  radio.band_index = band_of(vfo);
  effects.redraw_status = true;
}

// The function received on, reported on its own: the operating frequency is the one stored for it.
void apply_function(RadioState& radio, unsigned char digit, Effects& effects) {
  const uint8_t function = digit_value(digit);
  if (function > 2) return;
  radio.function_select = function;
  const float stored[] = {radio.vfo_a_mhz, radio.vfo_b_mhz, radio.memory_mhz};
  constexpr uint16_t stored_known[] = {KNOWN_VFO_A, KNOWN_VFO_B, KNOWN_MEMORY};
  radio.operating_mhz = stored[function];
  radio.known |= KNOWN_FUNCTION;
  if (is_known(radio, stored_known[function])) radio.known |= KNOWN_OPERATING;
  radio.band_index = band_of(radio.operating_mhz);
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

bool is_digit(unsigned char ch) {
  return ch >= '0' && ch <= '9';
}

// Replies that each report one field, as radios in their automatic-information modes send them.
void apply_single_field(RadioState& radio, ReplyKind kind, const Line line, Effects& effects) {
  switch (kind) {
    case ReplyKind::MODE:
      if (line[2] < '1' || line[2] > '9') return;
      radio.mode = digit_value(line[2]);
      radio.known |= KNOWN_MODE;
      break;
    case ReplyKind::MEMORY_CHANNEL:
      if (!is_digit(line[3]) || !is_digit(line[4])) return;
      radio.memory_channel = static_cast<uint8_t>(digit_value(line[3]) * 10 + digit_value(line[4]));
      radio.known |= KNOWN_CHANNEL;
      break;
    case ReplyKind::RIT:
      report_switch(radio, radio.rit_on, KNOWN_RIT_ON, line[2]);
      break;
    case ReplyKind::XIT:
      report_switch(radio, radio.xit_on, KNOWN_XIT, line[2]);
      break;
    case ReplyKind::SCAN:
      report_switch(radio, radio.scan_on, KNOWN_SCAN, line[2]);
      break;
    case ReplyKind::SPLIT:
      report_switch(radio, radio.split_on, KNOWN_SPLIT, line[2]);
      break;
    case ReplyKind::TRANSMITTING:
      radio.receiving = 0;
      radio.known |= KNOWN_RX_TX;
      break;
    case ReplyKind::RECEIVING:
      radio.receiving = 1;
      radio.known |= KNOWN_RX_TX;
      break;
    default:
      return;
  }
  effects.redraw_status = true;
}

Effects apply_line(const Line line, int length, RadioState& radio, uint8_t& copy_target) {
  Effects effects;
  const ReplyClass reply = classify_reply(line, length);
  if (reply.too_short) return effects;  // dropped whole, like a reply of no kind
  switch (reply.kind) {
    case ReplyKind::VFO_A:
      apply_vfo(radio, line, 0, effects);
      break;
    case ReplyKind::VFO_B:
      apply_vfo(radio, line, 1, effects);
      break;
    case ReplyKind::INFORMATION:
      apply_information(radio, line, effects);
      break;
    case ReplyKind::LOCK:
      report_switch(radio, radio.lock_on, KNOWN_LOCK, line[2]);
      break;
    case ReplyKind::MEMORY:
      apply_memory(radio, copy_target, line, effects);
      break;
    case ReplyKind::RX_FUNCTION:
      apply_function(radio, line[2], effects);
      break;
    case ReplyKind::NONE:
    case ReplyKind::TX_FUNCTION:
      break;
    default:
      apply_single_field(radio, reply.kind, line, effects);
      break;
  }
  if (effects.redraw_status) follow_operating_frequency(radio);
  return effects;
}

}  // namespace

double parse_number_field(const char* text, int16_t scale, int16_t length) {
  char copy[LINE_SIZE];
  const int n = length < 0 ? 0 : (length > LINE_MAX_CHARS ? LINE_MAX_CHARS : length);
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = '\0';
  const double x = text_to_real(copy);
  if (scale == 1) return x / 1000000.0;
  if (scale == 0) return x / 1000.0;
  return x;
}

Effects parse_reply(std::string_view reply, RadioState& radio, uint8_t& copy_target) {
  if (reply.size() > static_cast<std::size_t>(LINE_MAX_CHARS)) return {};
  Line line = {};
  std::memcpy(line, reply.data(), reply.size());
  return apply_line(line, static_cast<int>(reply.size()), radio, copy_target);
}

}  // namespace hf

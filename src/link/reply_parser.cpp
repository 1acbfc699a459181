// The reply parser: copies one reply into a zero-filled line, reads its fields at the positions of
// the radio model's table, applies them to the radio state, and finishes a pending memory-to-VFO
// copy. Replies are told apart by their two-letter code (link/reply_kinds.h); a reply that does not
// fit the line, or that ends before a position its kind reads, is dropped whole.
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

// A frequency field of a reply, in MHz.
double frequency_mhz(const Line line, ReplyField at) {
  return field(line, at.at, 1, static_cast<int16_t>(at.length));
}

// The whole MHz of a frequency; -1, which shows no band, when that is no 16-bit number or NaN.
int16_t band_of(double mhz) {
  if (!(mhz > -32769.0 && mhz < 32768.0)) return -1;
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

// The information reply's fields after the offset, where they stand after the layout's fields_at.
constexpr const InformationFields& F = INFORMATION_FIELDS;

// The channel's two digits at position, whatever they are (the classic reading).
uint8_t channel_at(const Line line, int position) {
  return static_cast<uint8_t>(digit_value(line[position]) * 10 + digit_value(line[position + 1]));
}

// The classic reading: every field at the classic layout's position, whatever the characters there.
void apply_classic_information(RadioState& radio, const Line line, Effects& effects) {
  const RadioModel& model = model_of(radio);
  const int f = classic_offset_layout(model, line).fields_at;
  radio.operating_mhz = information_mhz(model, line);
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(information_offset_khz(model, line));
  report_switch(radio, radio.rit_on, KNOWN_RIT_ON, line[f + F.rit]);
  report_switch(radio, radio.xit_on, KNOWN_XIT, line[f + F.xit]);
  radio.memory_channel = channel_at(line, f + F.channel);
  radio.receiving = line[f + F.transmitting] == '0' ? 1 : 0;
  radio.mode = digit_value(line[f + F.mode]);
  radio.function_select = digit_value(line[f + F.function]);
  report_switch(radio, radio.scan_on, KNOWN_SCAN, line[f + F.scan]);
  report_switch(radio, radio.split_on, KNOWN_SPLIT, line[f + F.split]);
  radio.known |= KNOWN_OPERATING | KNOWN_RIT_OFFSET | KNOWN_CHANNEL | KNOWN_RX_TX | KNOWN_MODE |
                 KNOWN_FUNCTION;
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

bool is_digit(unsigned char ch) {
  return ch >= '0' && ch <= '9';
}

bool all_digits(const Line line, int from, int count) {
  for (int i = from; i < from + count; ++i)
    if (!is_digit(line[i])) return false;
  return true;
}

bool is_switch(unsigned char ch) {
  return ch == '0' || ch == '1';
}

// Whether the reply has the shapes of layout: digits where the layout has digits, a sign where
// its offset begins, switches where it has switches.
bool fits(const InformationLayout& layout, const Line line, int length) {
  if (length < layout.min_length || length > layout.max_length) return false;
  if (!all_digits(line, layout.frequency_at, layout.frequency_length)) return false;
  for (int i = layout.step_at; i < layout.step_at + layout.step_length; ++i)
    if (!is_digit(line[i]) && line[i] != ' ') return false;
  if (line[layout.offset_at] != '+' && line[layout.offset_at] != '-') return false;
  const int first = layout.offset_at + 1;
  if (layout.offset_point) {
    if (!is_digit(line[first]) || line[first + 1] != '.' ||
        !all_digits(line, first + 2, layout.offset_digits - 2))
      return false;
  } else if (!all_digits(line, first, layout.offset_digits)) {
    return false;
  }
  const int f = layout.fields_at;
  return is_switch(line[f + F.rit]) && is_switch(line[f + F.xit]) &&
         (is_digit(line[f + F.bank]) || line[f + F.bank] == ' ') &&
         all_digits(line, f + F.channel, 2) && is_digit(line[f + F.transmitting]) &&
         mode_digit_value(line[f + F.mode]) != MODE_NOT_A_DIGIT && is_digit(line[f + F.function]) &&
         is_digit(line[f + F.scan]) && is_digit(line[f + F.split]);
}

// The offset in kHz as layout writes it.
double layout_offset_khz(const InformationLayout& layout, const Line line) {
  const char* text = reinterpret_cast<const char*>(line) + layout.offset_at + 1;
  double khz = parse_number_field(text, 0, static_cast<int16_t>(layout.offset_digits));
  if (layout.offset_point)
    khz = parse_number_field(text, 2, static_cast<int16_t>(layout.offset_digits));
  return line[layout.offset_at] == '-' ? -khz : khz;
}

// A reported mode digit; 0, which is no mode, and a character that is no digit show as unknown.
uint8_t reported_mode(unsigned char ch) {
  const uint8_t mode = mode_digit_value(ch);
  return mode == 0 ? MODE_NOT_A_DIGIT : mode;
}

// The transmit VFO decides split where the dialect has one: on when it is the other VFO.
void settle_split(RadioState& radio) {
  if (radio.function_select > 1) return;
  radio.split_on = radio.tx_function != radio.function_select ? 1 : 0;
  radio.known |= KNOWN_SPLIT;
}

// A reply read by the layout its shapes fit; none fits: dropped whole, and said once.
void apply_checked_information(RadioState& radio, const Line line, int length, bool copy_armed,
                               Effects& effects) {
  const InformationLayout* layout = nullptr;
  for (const InformationLayout& candidate : model_of(radio).information_layouts) {
    if (fits(candidate, line, length)) {
      layout = &candidate;
      break;
    }
  }
  if (layout == nullptr) {
    effects.unplaced_information = true;
    return;
  }
  const int f = layout->fields_at;
  radio.operating_mhz =
      field(line, layout->frequency_at, 1, static_cast<int16_t>(layout->frequency_length));
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(layout_offset_khz(*layout, line));
  report_switch(radio, radio.rit_on, KNOWN_RIT_ON, line[f + F.rit]);
  report_switch(radio, radio.xit_on, KNOWN_XIT, line[f + F.xit]);
  const uint8_t channel = channel_at(line, f + F.channel);
  // The memory box shows the channel's own frequency: read it when the channel is new to the
  // panel (not while a copy waits for its memory reply, which this one would complete).
  const bool channel_new =
      !is_known(radio, KNOWN_CHANNEL | KNOWN_MEMORY) || channel != radio.memory_channel;
  if (channel_new && !copy_armed) effects.commands.push(CMD_MR, 0, channel);
  radio.memory_channel = channel;
  radio.receiving = line[f + F.transmitting] == '0' ? 1 : 0;
  radio.mode = reported_mode(line[f + F.mode]);
  const RadioModel& model = model_of(radio);
  const uint8_t function = digit_value(line[f + F.function]);
  radio.function_select = function == model.memory_function_also
                              ? static_cast<uint8_t>(model.memory_function)
                              : function;
  report_switch(radio, radio.scan_on, KNOWN_SCAN, line[f + F.scan]);
  if (radio.function_select <= 1 && is_switch(line[f + F.split])) {
    radio.split_on = digit_value(line[f + F.split]);
    radio.tx_function = radio.split_on == 1 ? 1 - radio.function_select : radio.function_select;
    radio.known |= KNOWN_SPLIT;
  }
  radio.known |= KNOWN_OPERATING | KNOWN_RIT_OFFSET | KNOWN_CHANNEL | KNOWN_RX_TX | KNOWN_MODE |
                 KNOWN_FUNCTION;
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

void apply_information(RadioState& radio, const Line line, int length, bool copy_armed,
                       Effects& effects) {
  if (model_of(radio).information_layouts.front().checked)
    apply_checked_information(radio, line, length, copy_armed, effects);
  else
    apply_classic_information(radio, line, effects);
}

// The memory's frequency, or the end of a copy: the channel's frequency and mode go to the VFO
// asked for, which is then read back (the radio's reports name only the VFO in use). Where the
// mode command sets the receive VFO's mode, the target VFO is received on meanwhile.
void apply_memory(RadioState& radio, uint8_t& copy_target, const ReplyKindEntry& entry,
                  const Line line, Effects& effects) {
  if (copy_target == COPY_IDLE) {
    radio.memory_mhz = frequency_mhz(line, entry.value);
    radio.known |= KNOWN_MEMORY;
    effects.redraw_titles = true;
    effects.redraw_status = true;
    return;
  }
  if (copy_target != COPY_TO_VFO_A && copy_target != COPY_TO_VFO_B) return;
  const RadioModel& model = model_of(radio);
  const double mhz = frequency_mhz(line, entry.value);
  const CommandCode vfo = copy_target == COPY_TO_VFO_A ? CMD_FA : CMD_FB;
  const auto target = static_cast<int16_t>(copy_target == COPY_TO_VFO_A ? 0 : 1);
  const bool switch_over = model.function_by_receive_vfo && radio.function_select != target;
  if (switch_over) {
    effects.commands.push(CMD_FR, target, 0.0);
    effects.commands.push(CMD_FT, target, 0.0);
  }
  effects.commands.push(vfo, 1, mhz);
  const unsigned char mode = line[entry.mode.at];
  if (model.function_by_receive_vfo)
    effects.commands.push(CMD_MD, mode_digit_value(mode), 0.0);
  else
    effects.commands.push(CMD_MD, static_cast<int16_t>(mode - '0'), 0.0);
  if (switch_over) {
    effects.commands.push(CMD_FR, radio.function_select, 0.0);
    effects.commands.push(CMD_FT, radio.tx_function, 0.0);
  }
  effects.commands.push(vfo, 0, 0.0);
  copy_target = COPY_IDLE;
}

// A VFO reported on its own: where it is the one received on, the operating frequency follows
// (split transmits on the other one, which only an information reply tells).
void apply_vfo(RadioState& radio, const ReplyKindEntry& entry, const Line line, uint8_t function,
               Effects& effects) {
  double& vfo = function == 0 ? radio.vfo_a_mhz : radio.vfo_b_mhz;
  vfo = frequency_mhz(line, entry.value);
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
  uint8_t function = digit_value(digit);
  const RadioModel& model = model_of(radio);
  const bool newer = model.function_by_receive_vfo;
  if (function == model.memory_function_also)
    function = static_cast<uint8_t>(model.memory_function);
  if (function > 2) return;
  radio.function_select = function;
  if (newer) settle_split(radio);
  const double stored[] = {radio.vfo_a_mhz, radio.vfo_b_mhz, radio.memory_mhz};
  constexpr uint16_t stored_known[] = {KNOWN_VFO_A, KNOWN_VFO_B, KNOWN_MEMORY};
  radio.operating_mhz = stored[function];
  radio.known |= KNOWN_FUNCTION;
  if (is_known(radio, stored_known[function])) radio.known |= KNOWN_OPERATING;
  radio.band_index = band_of(radio.operating_mhz);
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

// Replies that each report one field, as radios in their automatic-information modes send them.
void apply_single_field(RadioState& radio, const ReplyKindEntry& entry, const Line line,
                        Effects& effects) {
  const unsigned char value = line[entry.value.at];
  switch (entry.kind) {
    case ReplyKind::MODE:
      if (model_of(radio).function_by_receive_vfo) {
        radio.mode = reported_mode(value);
        radio.known |= KNOWN_MODE;
        break;
      }
      if (value < '1' || value > '9') return;
      radio.mode = digit_value(value);
      radio.known |= KNOWN_MODE;
      break;
    case ReplyKind::MEMORY_CHANNEL: {
      const unsigned char tens = value;
      const unsigned char ones = line[entry.value.at + 1];
      if (!is_digit(tens) || !is_digit(ones)) return;
      radio.memory_channel = static_cast<uint8_t>(digit_value(tens) * 10 + digit_value(ones));
      radio.known |= KNOWN_CHANNEL;
      break;
    }
    case ReplyKind::RIT:
      report_switch(radio, radio.rit_on, KNOWN_RIT_ON, value);
      break;
    case ReplyKind::XIT:
      report_switch(radio, radio.xit_on, KNOWN_XIT, value);
      break;
    case ReplyKind::SCAN:
      report_switch(radio, radio.scan_on, KNOWN_SCAN, value);
      break;
    case ReplyKind::SPLIT:
      if (model_of(radio).split_by_transmit_vfo) return;  // the setting procedure's, not split
      report_switch(radio, radio.split_on, KNOWN_SPLIT, value);
      break;
    case ReplyKind::TX_FUNCTION:
      if (!model_of(radio).split_by_transmit_vfo || !is_digit(value)) return;
      radio.tx_function = digit_value(value);
      settle_split(radio);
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
  effects.reply_code[0] = static_cast<char>(length > 0 ? line[0] : 0);
  effects.reply_code[1] = static_cast<char>(length > 1 ? line[1] : 0);
  effects.reply_code[2] = static_cast<char>(length > 2 ? line[2] : 0);
  const ReplyClass reply = classify_reply(line, length, model_of(radio));
  if (reply.too_short) return effects;  // dropped whole, like a reply of no kind
  switch (reply.kind) {
    case ReplyKind::VFO_A:
      apply_vfo(radio, *reply.entry, line, 0, effects);
      break;
    case ReplyKind::VFO_B:
      apply_vfo(radio, *reply.entry, line, 1, effects);
      break;
    case ReplyKind::INFORMATION:
      apply_information(radio, line, length, copy_target != COPY_IDLE, effects);
      break;
    case ReplyKind::LOCK: {
      // The lock shows as unknown until reported: a report is drawn at once.
      const unsigned char lock = line[reply.entry->value.at];
      report_switch(radio, radio.lock_on, KNOWN_LOCK, lock);
      effects.redraw_titles = effects.redraw_status = is_switch(lock);
      break;
    }
    case ReplyKind::MEMORY:
      apply_memory(radio, copy_target, *reply.entry, line, effects);
      break;
    case ReplyKind::RX_FUNCTION:
      apply_function(radio, line[reply.entry->value.at], effects);
      break;
    case ReplyKind::NONE:
      break;
    default:
      apply_single_field(radio, *reply.entry, line, effects);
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

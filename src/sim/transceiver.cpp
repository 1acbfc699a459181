// The simulated transceiver's command set: a table of set commands that change the state, a table
// of queries that answer with the state, and the fixed-position reply texts.
#include "sim/transceiver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hf::sim {
namespace {

struct FactoryChannel {
  int channel;
  uint32_t hz;
  uint8_t mode;
};

// Broadcast, time-signal and amateur frequencies; the other channels are empty.
constexpr FactoryChannel factory_channels[] = {
    {0, 198'000, MODE_AM},     {1, 5'000'000, MODE_AM},   {2, 7'050'000, MODE_LSB},
    {3, 10'000'000, MODE_AM},  {4, 14'195'000, MODE_USB}, {5, 15'000'000, MODE_AM},
    {6, 21'074'000, MODE_USB}, {7, 28'400'000, MODE_USB}, {8, 9'410'000, MODE_AM},
    {9, 14'060'000, MODE_CW},  {10, 3'700'000, MODE_LSB}, {11, 14'080'000, MODE_FSK},
    {12, 29'600'000, MODE_FM},
};

// Whether a command's two letters are those of code in the radio model (the same in both
// dialects; the newer one leaves some of them out).
bool named(std::string_view name, CommandCode code) {
  return name == mnemonic_of(classic_model(), code);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A reply of one field, in the form in which the radio model's dialect writes the command: the
// radio answers in the words it reads ("FA00014195000;", "MC 05;" or "MC005;", "MD2;" or "MDD;",
// "LK1;" or "LK10;"); a command the dialect does not send reports as its letters and the value.
std::string field_reply(const RadioModel& model, CommandCode code, unsigned value) {
  const std::string_view letters = mnemonic_of(model, code);
  const int n = static_cast<int>(letters.size());
  char text[32];
  switch (command_form(model, code).encoding) {
    case Encoding::frequency:
      std::snprintf(text, sizeof text, "%.*s%0*u;", n, letters.data(), model.frequency_digits,
                    value);
      break;
    case Encoding::hex_digit:
      std::snprintf(text, sizeof text, "%.*s%X;", n, letters.data(), value);
      break;
    case Encoding::two_digit_flag:
      std::snprintf(text, sizeof text, "%.*s%u0;", n, letters.data(), value);
      break;
    case Encoding::channel:
      std::snprintf(text, sizeof text, "%.*s %02u;", n, letters.data(), value);
      break;
    case Encoding::channel3:
      std::snprintf(text, sizeof text, "%.*s%03u;", n, letters.data(), value);
      break;
    default:
      std::snprintf(text, sizeof text, "%.*s%u;", n, letters.data(), value);
      break;
  }
  return text;
}

// The whole text of a command without a value ("RX;").
std::string bare_text(const RadioModel& model, CommandCode code) {
  const char* text = command_form(model, code).text;
  return text != nullptr ? text : "";
}

// A mode digit as the dialect writes it: hex where its MD takes hex digits.
char mode_char(const RadioModel& model, uint8_t mode) {
  const char* digits = "0123456789ABCDEF";
  return command_form(model, CMD_MD).encoding == Encoding::hex_digit || mode < 10
             ? digits[mode & 0xF]
             : '0';
}

// "MR" + value digit + the channel as MR writes it (" 05" or "005") + the frequency + the mode.
std::string model_memory_reply(const RadioModel& model, const TransceiverState& s, char value_digit,
                               int channel) {
  const MemoryChannel& m = s.memory[static_cast<size_t>(channel)];
  const std::string_view letters = mnemonic_of(model, CMD_MR);
  const bool three = command_form(model, CMD_MR).encoding == Encoding::memory_recall3;
  char text[48];
  std::snprintf(text, sizeof text, three ? "%.*s%c%03d%0*u%c;" : "%.*s%c %02d%0*u%c;",
                static_cast<int>(letters.size()), letters.data(), value_digit, channel,
                model.frequency_digits, static_cast<unsigned>(m.hz), mode_char(model, m.mode));
  return text;
}

// The information reply written at the positions of the model's layout of shape.
std::string model_information_reply(const RadioModel& model, const TransceiverState& s,
                                    ReplyLayout layout) {
  const LayoutShape shape = layout == ReplyLayout::STEP           ? LayoutShape::tuning_step
                            : layout == ReplyLayout::OFFSET_POINT ? LayoutShape::offset_point
                                                                  : LayoutShape::blanks;
  const InformationLayout* l = information_layout(model, shape);
  if (l == nullptr) l = &model.information_layouts.front();
  std::string text(static_cast<size_t>(l->fields_at), ' ');
  const std::string_view letters = mnemonic_of(model, CMD_IF);
  text.replace(0, letters.size(), letters);
  char field[32];
  std::snprintf(field, sizeof field, "%0*u", model.frequency_digits,
                static_cast<unsigned>(operating_hz(s)));
  text.replace(2, std::strlen(field), field);
  if (l->shape == LayoutShape::tuning_step) {
    std::snprintf(field, sizeof field, "%0*u", l->step_length,
                  static_cast<unsigned>(TUNING_STEP_HZ));
    text.replace(static_cast<size_t>(l->step_at), std::strlen(field), field);
  }
  const int offset = std::abs(s.offset_hz);
  if (l->offset_point)
    std::snprintf(field, sizeof field, "%c%d.%0*d", s.offset_hz < 0 ? '-' : '+', offset / 1000,
                  l->offset_digits - 2, offset % 1000);
  else
    std::snprintf(field, sizeof field, "%c%0*d", s.offset_hz < 0 ? '-' : '+', l->offset_digits,
                  offset);
  text.replace(static_cast<size_t>(l->offset_at), std::strlen(field), field);
  std::snprintf(field, sizeof field, "%c%c0%02u%c%c%c%c%c", s.rit_on ? '1' : '0',
                s.xit_on ? '1' : '0', static_cast<unsigned>(s.channel), s.transmitting ? '1' : '0',
                mode_char(model, s.mode), '0' + s.function, s.scan_on ? '1' : '0',
                s.split_on ? '1' : '0');
  return text + field + l->tail + ";";
}

// The number in param when it is exactly `width` decimal digits.
bool parse_digits(std::string_view param, size_t width, uint32_t& value) {
  if (param.size() != width) return false;
  uint64_t v = 0;
  for (char c : param) {
    if (!is_digit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool parse_flag(std::string_view param, bool& flag) {
  if (param != "0" && param != "1") return false;
  flag = param == "1";
  return true;
}

// A memory channel as " 05": a space and two digits.
bool parse_channel(std::string_view param, int& channel) {
  uint32_t v = 0;
  if (param.size() != 3 || param[0] != ' ' || !parse_digits(param.substr(1), 2, v)) return false;
  channel = static_cast<int>(v);
  return true;
}

// The next filled channel after `from` in direction (+1 or -1), wrapping; `from` when none is.
int next_filled_channel(const TransceiverState& s, int from, int direction) {
  for (int i = 1; i <= MEMORY_CHANNELS; ++i) {
    const int c = (from + direction * i + MEMORY_CHANNELS * 2) % MEMORY_CHANNELS;
    if (s.memory[c].filled()) return c;
  }
  return from;
}

void select_channel(TransceiverState& s, int channel) {
  s.channel = static_cast<uint8_t>(channel);
  if (s.function == FUNCTION_MEMORY && s.memory[channel].filled()) s.mode = s.memory[channel].mode;
}

uint32_t& active_vfo(TransceiverState& s) {
  return s.function == FUNCTION_VFO_B ? s.vfo_b_hz : s.vfo_a_hz;
}

// UP; and DN; (by the tuning step) and the dial (by the scan step): the active VFO up or down,
// held within 0 to MAX_HZ, or the next filled memory channel.
void step(TransceiverState& s, int direction, uint32_t step_hz = TUNING_STEP_HZ) {
  if (s.function == FUNCTION_MEMORY) {
    select_channel(s, next_filled_channel(s, s.channel, direction));
    return;
  }
  uint32_t& hz = active_vfo(s);
  if (direction > 0)
    hz = hz + step_hz > MAX_HZ ? MAX_HZ : hz + step_hz;
  else
    hz = hz < step_hz ? 0 : hz - step_hz;
}

// One scan move: the active VFO up by the scan step (from the top back to 0), or the next filled
// memory channel.
void scan_move(TransceiverState& s) {
  if (s.function == FUNCTION_MEMORY) {
    select_channel(s, next_filled_channel(s, s.channel, +1));
    return;
  }
  uint32_t& hz = active_vfo(s);
  hz = hz + SCAN_STEP_HZ > MAX_HZ ? 0 : hz + SCAN_STEP_HZ;
}

void shift_offset(TransceiverState& s, int delta) {
  s.offset_hz = std::clamp(s.offset_hz + delta, -MAX_OFFSET_HZ, MAX_OFFSET_HZ);
}

bool set_vfo(uint32_t& vfo, std::string_view p) {
  uint32_t hz = 0;
  if (!parse_digits(p, 11, hz) || hz > MAX_HZ) return false;
  vfo = hz;
  return true;
}

// Commands without a parameter.
struct BareCommand {
  CommandCode code;  // its two letters are the radio model's
  void (*apply)(TransceiverState&);
};
constexpr BareCommand bare_commands[] = {
    {CMD_UP, [](TransceiverState& s) { step(s, +1); }},
    {CMD_DN, [](TransceiverState& s) { step(s, -1); }},
    {CMD_RU, [](TransceiverState& s) { shift_offset(s, +OFFSET_STEP_HZ); }},
    {CMD_RD, [](TransceiverState& s) { shift_offset(s, -OFFSET_STEP_HZ); }},
    {CMD_RC, [](TransceiverState& s) { s.offset_hz = 0; }},
    {CMD_RX, [](TransceiverState& s) { s.transmitting = false; }},
    {CMD_TX, [](TransceiverState& s) { s.transmitting = true; }},
};

// Switches: the parameter is the digit 0 or 1.
struct FlagCommand {
  CommandCode code;  // its two letters are the radio model's
  bool TransceiverState::*flag;
};
constexpr FlagCommand flag_commands[] = {
    {CMD_RT, &TransceiverState::rit_on},   {CMD_XT, &TransceiverState::xit_on},
    {CMD_SP, &TransceiverState::split_on}, {CMD_SC, &TransceiverState::scan_on},
    {CMD_LK, &TransceiverState::lock_on},  {CMD_AI, &TransceiverState::auto_info},
};

bool set_vfo_a(TransceiverState& s, std::string_view p) {
  return set_vfo(s.vfo_a_hz, p);
}
bool set_vfo_b(TransceiverState& s, std::string_view p) {
  return set_vfo(s.vfo_b_hz, p);
}

bool set_function(TransceiverState& s, std::string_view p) {
  uint32_t f = 0;
  if (!parse_digits(p, 1, f) || f > FUNCTION_MEMORY) return false;
  s.function = static_cast<uint8_t>(f);
  select_channel(s, s.channel);
  return true;
}

bool set_channel(TransceiverState& s, std::string_view p) {
  int channel = 0;
  if (!parse_channel(p, channel)) return false;
  select_channel(s, channel);
  return true;
}

bool set_mode(TransceiverState& s, std::string_view p) {
  uint32_t m = 0;
  if (!parse_digits(p, 1, m) || m < MODE_LSB || m > MODE_FSK) return false;
  s.mode = static_cast<uint8_t>(m);
  return true;
}

// Commands with a value; each checks it and applies it, or leaves the state untouched.
struct ValueCommand {
  CommandCode code;  // its two letters are the radio model's
  bool (*apply)(TransceiverState&, std::string_view);
};
constexpr ValueCommand value_commands[] = {
    {CMD_FA, set_vfo_a},   {CMD_FB, set_vfo_b}, {CMD_FN, set_function},
    {CMD_MC, set_channel}, {CMD_MD, set_mode},
};

std::string vfo_a_reply(const TransceiverState& s) {
  return field_reply(classic_model(), CMD_FA, s.vfo_a_hz);
}
std::string vfo_b_reply(const TransceiverState& s) {
  return field_reply(classic_model(), CMD_FB, s.vfo_b_hz);
}
std::string lock_reply(const TransceiverState& s) {
  return field_reply(classic_model(), CMD_LK, s.lock_on ? 1 : 0);
}
std::string auto_info_reply(const TransceiverState& s) {
  return field_reply(classic_model(), CMD_AI, s.auto_info ? 1 : 0);
}

// Questions without a parameter (the command name and ";"), answered from the state.
struct Query {
  CommandCode code;  // its two letters are the radio model's
  std::string (*answer)(const TransceiverState&);
};
constexpr Query queries[] = {
    {CMD_FA, vfo_a_reply},
    {CMD_FB, vfo_b_reply},
    {CMD_LK, lock_reply},
    {CMD_AI, auto_info_reply},
};

// Applies a set command; false when the name or the parameter is not one the radio knows.
bool apply_set(TransceiverState& s, std::string_view name, std::string_view param) {
  for (const BareCommand& c : bare_commands) {
    if (!named(name, c.code)) continue;
    if (!param.empty()) return false;
    c.apply(s);
    return true;
  }
  for (const FlagCommand& c : flag_commands)
    if (named(name, c.code)) return parse_flag(param, s.*c.flag);
  for (const ValueCommand& c : value_commands)
    if (named(name, c.code)) return c.apply(s, param);
  return false;
}

// Appends the answer to a question; false when the command is not one.
bool answer_query(const TransceiverState& s, ReplyLayout layout, std::string_view name,
                  std::string_view param, std::string& out) {
  int channel = 0;
  if (named(name, CMD_MR) && param.size() == 4 && is_digit(param[0]) &&
      parse_channel(param.substr(1), channel)) {
    out += model_memory_reply(classic_model(), s, param[0], channel);
    return true;
  }
  if (!param.empty()) return false;
  if (named(name, CMD_IF)) {
    out += information_reply(s, layout);
    return true;
  }
  for (const Query& q : queries) {
    if (!named(name, q.code)) continue;
    out += q.answer(s);
    return true;
  }
  return false;
}

// --- the newer dialect -------------------------------------------------------------------------

const RadioModel& newer_model() {
  return radio_model(Dialect::newer);
}

bool is_newer(std::string_view name, CommandCode code) {
  return name == mnemonic_of(newer_model(), code);
}

// Split is the transmit VFO differing from the receive VFO.
void settle_newer_split(TransceiverState& s) {
  s.split_on = s.function != FUNCTION_MEMORY && s.tx_function != s.function;
}

std::string digit_reply(CommandCode code, unsigned value) {
  return field_reply(newer_model(), code, value);
}

// Answers a read (the two letters alone); false when the radio has no such read.
bool newer_read(const TransceiverState& s, const RadioStyle& style, std::string_view name,
                std::string& out) {
  const bool reports = s.auto_info && style.auto_info == AutoInfo::NORMAL;
  if (is_newer(name, CMD_FA))
    out += digit_reply(CMD_FA, s.vfo_a_hz);
  else if (is_newer(name, CMD_FB))
    out += digit_reply(CMD_FB, s.vfo_b_hz);
  else if (is_newer(name, CMD_FR))
    out += digit_reply(CMD_FR, s.function);
  else if (is_newer(name, CMD_FT))
    out += digit_reply(CMD_FT, s.tx_function);
  else if (is_newer(name, CMD_MD))
    out += digit_reply(CMD_MD, s.mode);
  else if (is_newer(name, CMD_AI))
    out += digit_reply(CMD_AI, reports ? 2 : 0);
  else if (is_newer(name, CMD_RT))
    out += digit_reply(CMD_RT, s.rit_on ? 1 : 0);
  else if (is_newer(name, CMD_XT))
    out += digit_reply(CMD_XT, s.xit_on ? 1 : 0);
  else if (is_newer(name, CMD_SC))
    out += digit_reply(CMD_SC, s.scan_on ? 1 : 0);
  else if (is_newer(name, CMD_LK))
    out += digit_reply(CMD_LK, s.lock_on ? 1 : 0);
  else if (is_newer(name, CMD_ID))
    out += std::string(mnemonic_of(newer_model(), CMD_ID)) + style.id + ";";
  else if (is_newer(name, CMD_MC))
    out += digit_reply(CMD_MC, s.channel);
  else {
    return false;
  }
  return true;
}

bool in_newer_range(uint32_t hz) {
  const FrequencyRange range = newer_model().range;
  return hz >= range.min_hz && hz <= range.max_hz;
}

// Applies a set; false when the radio does not take it (unknown, or a value it has not).
bool newer_set(TransceiverState& s, const RadioStyle& style, std::string_view name,
               std::string_view p) {
  uint32_t v = 0;
  for (const BareCommand& c : bare_commands) {
    if (!named(name, c.code)) continue;
    // TX0; (and TX1;, TX2; on some) transmit as TX; does.
    if (is_newer(name, CMD_TX) && p.size() == 1 && p[0] >= '0' && p[0] <= '2') p = {};
    if (!p.empty()) return false;
    c.apply(s);
    return true;
  }
  if (is_newer(name, CMD_FA) || is_newer(name, CMD_FB)) {
    if (!parse_digits(p, 11, v) || !in_newer_range(v)) return false;
    (is_newer(name, CMD_FA) ? s.vfo_a_hz : s.vfo_b_hz) = v;
    return true;
  }
  if (is_newer(name, CMD_FR)) {  // the receive VFO; a VFO is transmitted on too
    if (!parse_digits(p, 1, v) || v > FUNCTION_MEMORY) return false;
    s.function = static_cast<uint8_t>(v);
    if (v != FUNCTION_MEMORY) s.tx_function = static_cast<uint8_t>(v);
    select_channel(s, s.channel);
    settle_newer_split(s);
    return true;
  }
  if (is_newer(name, CMD_FT)) {
    if (!parse_digits(p, 1, v) || v > FUNCTION_VFO_B) return false;
    s.tx_function = static_cast<uint8_t>(v);
    settle_newer_split(s);
    return true;
  }
  if (is_newer(name, CMD_MD)) {
    if (p.size() != 1) return false;
    const uint8_t mode = mode_digit_value(static_cast<unsigned char>(p[0]));
    if (mode_by_digit(newer_model(), mode) == nullptr) return false;  // MD0; included
    s.mode = mode;
    return true;
  }
  if (is_newer(name, CMD_MC)) {
    if (!parse_digits(p, 3, v) || v >= MEMORY_CHANNELS) return false;
    select_channel(s, static_cast<int>(v));
    return true;
  }
  if (is_newer(name, CMD_LK)) {
    if (p != "10" && p != "00") return false;
    s.lock_on = p == "10";
    return true;
  }
  if (is_newer(name, CMD_AI)) {
    if (p != "0" && p != "1" && p != "2" && p != "4") return false;
    if (p != "0" && style.auto_info == AutoInfo::REFUSED) return false;
    s.auto_info = p != "0";
    return true;
  }
  for (const CommandCode code : {CMD_RT, CMD_XT, CMD_SC}) {
    if (!is_newer(name, code)) continue;
    bool& flag = code == CMD_RT ? s.rit_on : code == CMD_XT ? s.xit_on : s.scan_on;
    return parse_flag(p, flag);
  }
  return false;
}

}  // namespace

TransceiverState factory_state() {
  TransceiverState s;
  s.vfo_a_hz = 14'195'000;
  s.vfo_b_hz = 7'050'000;
  for (const FactoryChannel& c : factory_channels) s.memory[c.channel] = {c.hz, c.mode};
  return s;
}

uint32_t operating_hz(const TransceiverState& s) {
  if (s.function == FUNCTION_MEMORY) return s.memory[s.channel].hz;
  const bool on_b = (s.function == FUNCTION_VFO_B) != (s.transmitting && s.split_on);
  return on_b ? s.vfo_b_hz : s.vfo_a_hz;
}

std::string information_reply(const TransceiverState& s, ReplyLayout layout) {
  return model_information_reply(classic_model(), s, layout);
}

std::string newer_information_reply(const TransceiverState& s, ReplyLayout layout) {
  return model_information_reply(radio_model(Dialect::newer), s, layout);
}

std::string memory_reply(const TransceiverState& s, char value_digit, int channel) {
  return model_memory_reply(classic_model(), s, value_digit, channel);
}

void Transceiver::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == ';') {
      if (!discarding_) execute(command_);
      command_.clear();
      discarding_ = false;
    } else if (c == '\r' || c == '\n' || discarding_) {
      // line ends from a hand-typed session carry no meaning
    } else if (command_.size() == MAX_COMMAND_LENGTH) {
      command_.clear();
      discarding_ = true;
    } else {
      command_ += c;
    }
  }
}

void Transceiver::execute(std::string_view command) {
  if (command.size() < 2) {
    output_ += radio_model(style_.dialect).refusal;
    return;
  }
  const std::string_view name = command.substr(0, 2);
  const std::string_view param = command.substr(2);
  if (style_.dialect == Dialect::newer) {
    execute_newer(name, param);
    return;
  }
  if (answer_query(state_, style_.layout, name, param, output_)) return;
  const TransceiverState before = state_;
  if (!apply_set(state_, name, param)) return;
  if (named(name, CMD_SC)) next_scan_ms_ = -1;
  report_change(before, false, name);
}

std::string Transceiver::info_reply() const {
  return style_.dialect == Dialect::newer ? newer_information_reply(state_, style_.layout)
                                          : information_reply(state_, style_.layout);
}

void Transceiver::execute_newer(std::string_view name, std::string_view param) {
  if (param.empty() && is_newer(name, CMD_IF)) {
    output_ += info_reply();
    return;
  }
  if (param.empty() && newer_read(state_, style_, name, output_)) return;
  int channel = 0;
  uint32_t v = 0;
  if (is_newer(name, CMD_MR) && param.size() == 4 && (param[0] == '0' || param[0] == '1') &&
      parse_digits(param.substr(1), 3, v) && v < MEMORY_CHANNELS) {
    channel = static_cast<int>(v);
    output_ += model_memory_reply(newer_model(), state_, param[0], channel);
    return;
  }
  const TransceiverState before = state_;
  if (!newer_set(state_, style_, name, param)) {
    output_ += newer_model().refusal;
    return;
  }
  if (is_newer(name, CMD_SC)) next_scan_ms_ = -1;
  report_change(before, false, name);
}

void Transceiver::report_change(const TransceiverState& before, bool own,
                                std::string_view command) {
  if (!state_.auto_info) return;
  if (style_.dialect == Dialect::newer && style_.auto_info != AutoInfo::NORMAL) return;
  switch (style_.reporting) {
    case Reporting::EVERY_CHANGE:
      // The lock is not part of the information reply: its own reply reports it.
      if (named(command, CMD_LK))
        output_ += field_reply(radio_model(style_.dialect), CMD_LK, state_.lock_on ? 1 : 0);
      else
        output_ += info_reply();
      break;
    case Reporting::FRONT_PANEL:
      if (own) output_ += info_reply();
      break;
    case Reporting::INDIVIDUAL:
      report_fields(before);
      break;
  }
}

// One short reply for each field that changed and has one; an information reply when something
// changed that none of them carries.
void Transceiver::report_fields(const TransceiverState& before) {
  const TransceiverState& s = state_;
  const RadioModel& model = radio_model(style_.dialect);
  const auto add = [&](CommandCode code, unsigned value) {
    output_ += field_reply(model, code, value);
  };
  const bool newer = style_.dialect == Dialect::newer;
  if (s.vfo_a_hz != before.vfo_a_hz) add(CMD_FA, s.vfo_a_hz);
  if (s.vfo_b_hz != before.vfo_b_hz) add(CMD_FB, s.vfo_b_hz);
  if (newer) {
    if (s.function != before.function) add(CMD_FR, s.function);
    if (s.tx_function != before.tx_function || s.function != before.function)
      add(CMD_FT, s.tx_function);
  } else if (s.function != before.function) {
    add(CMD_FR, s.function);
    add(CMD_FT, s.function);
  }
  if (s.channel != before.channel) add(CMD_MC, s.channel);
  if (s.mode != before.mode) add(CMD_MD, s.mode);
  if (s.rit_on != before.rit_on) add(CMD_RT, s.rit_on ? 1u : 0u);
  if (s.xit_on != before.xit_on) add(CMD_XT, s.xit_on ? 1u : 0u);
  if (s.scan_on != before.scan_on) add(CMD_SC, s.scan_on ? 1u : 0u);
  if (s.split_on != before.split_on && !newer) add(CMD_SP, s.split_on ? 1u : 0u);
  if (s.lock_on != before.lock_on) add(CMD_LK, s.lock_on ? 1u : 0u);
  if (s.transmitting != before.transmitting) {
    if (s.transmitting)
      add(CMD_TX, 0);
    else
      output_ += bare_text(model, CMD_RX);
  }
  const bool memory_moved =
      s.function == FUNCTION_MEMORY && operating_hz(s) != operating_hz(before);
  if (s.offset_hz != before.offset_hz || memory_moved) output_ += info_reply();
}

void Transceiver::tick(int64_t now_ms) {
  if (!state_.scan_on) return;
  if (next_scan_ms_ < 0) {
    next_scan_ms_ = now_ms + SCAN_INTERVAL_MS;
    return;
  }
  if (now_ms < next_scan_ms_) return;
  const TransceiverState before = state_;
  scan_move(state_);
  next_scan_ms_ = now_ms + SCAN_INTERVAL_MS;  // after a stall, one move and no burst
  report_change(before, true, {});
}

void Transceiver::turn_dial(int steps) {
  if (steps == 0 || state_.lock_on) return;
  const TransceiverState before = state_;
  for (int i = 0; i < std::abs(steps); ++i) step(state_, steps > 0 ? 1 : -1, SCAN_STEP_HZ);
  report_change(before, true, {});
}

std::string Transceiver::take_output() {
  std::string out;
  out.swap(output_);
  return out;
}

void Transceiver::discard_partial_command() {
  command_.clear();
  discarding_ = false;
}

void queue_whole_replies(std::string& queue, std::string_view replies, size_t limit) {
  while (!replies.empty()) {
    const size_t end = replies.find(';');
    const size_t length = end == std::string_view::npos ? replies.size() : end + 1;
    if (queue.size() <= limit && length <= limit - queue.size())
      queue.append(replies.substr(0, length));
    replies.remove_prefix(length);
  }
}

}  // namespace hf::sim

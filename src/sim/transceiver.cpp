// The simulated transceiver's command set: a table of set commands that change the state, a table
// of queries that answer with the state, and the fixed-position reply texts.
#include "sim/transceiver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

std::string vfo_reply(const char* name, uint32_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%011u;", name, static_cast<unsigned>(hz));
  return text;
}

std::string vfo_a_reply(const TransceiverState& s) {
  return vfo_reply("FA", s.vfo_a_hz);
}
std::string vfo_b_reply(const TransceiverState& s) {
  return vfo_reply("FB", s.vfo_b_hz);
}
std::string lock_reply(const TransceiverState& s) {
  return s.lock_on ? "LK1;" : "LK0;";
}
std::string auto_info_reply(const TransceiverState& s) {
  return s.auto_info ? "AI1;" : "AI0;";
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
    out += memory_reply(s, param[0], channel);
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
  char text[16];
  std::snprintf(text, sizeof text, "%.2s%X;", mnemonic_of(newer_model(), code).data(), value);
  return text;
}

std::string newer_memory_reply(const TransceiverState& s, char value_digit, int channel) {
  const MemoryChannel& m = s.memory[static_cast<size_t>(channel)];
  char text[40];
  std::snprintf(text, sizeof text, "%.2s%c%03d%011u%X;", mnemonic_of(newer_model(), CMD_MR).data(),
                value_digit, channel, static_cast<unsigned>(m.hz), m.mode);
  return text;
}

// Answers a read (the two letters alone); false when the radio has no such read.
bool newer_read(const TransceiverState& s, const RadioStyle& style, std::string_view name,
                std::string& out) {
  const bool reports = s.auto_info && style.auto_info == AutoInfo::NORMAL;
  if (is_newer(name, CMD_FA))
    out += vfo_reply("FA", s.vfo_a_hz);
  else if (is_newer(name, CMD_FB))
    out += vfo_reply("FB", s.vfo_b_hz);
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
    out += s.lock_on ? "LK10;" : "LK00;";
  else if (is_newer(name, CMD_ID))
    out += "ID" + std::string(style.id) + ";";
  else if (is_newer(name, CMD_MC)) {
    char text[16];
    std::snprintf(text, sizeof text, "MC%03u;", static_cast<unsigned>(s.channel));
    out += text;
  } else {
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
  char middle[24];  // characters 13 to 22
  const char sign = s.offset_hz < 0 ? '-' : '+';
  if (layout == ReplyLayout::STEP)
    std::snprintf(middle, sizeof middle, "%04u%c%05d", static_cast<unsigned>(TUNING_STEP_HZ), sign,
                  std::abs(s.offset_hz));
  else
    std::snprintf(middle, sizeof middle, "     %c%04d", sign, std::abs(s.offset_hz));
  char text[64];
  std::snprintf(text, sizeof text, "IF%011u%s%c%c0%02u%c%c%c%c%c0;",
                static_cast<unsigned>(operating_hz(s)), middle, s.rit_on ? '1' : '0',
                s.xit_on ? '1' : '0', static_cast<unsigned>(s.channel), s.transmitting ? '1' : '0',
                '0' + s.mode, '0' + s.function, s.scan_on ? '1' : '0', s.split_on ? '1' : '0');
  return text;
}

std::string newer_information_reply(const TransceiverState& s, ReplyLayout layout) {
  char middle[24];  // from character 13 up to the RIT switch
  const char sign = s.offset_hz < 0 ? '-' : '+';
  const int offset = std::abs(s.offset_hz);
  if (layout == ReplyLayout::STEP)
    std::snprintf(middle, sizeof middle, "%04u%c%05d", static_cast<unsigned>(TUNING_STEP_HZ), sign,
                  offset);
  else if (layout == ReplyLayout::OFFSET_POINT)
    std::snprintf(middle, sizeof middle, "     %c%d.%03d", sign, offset / 1000, offset % 1000);
  else
    std::snprintf(middle, sizeof middle, "     %c%04d", sign, offset);
  char text[64];
  std::snprintf(text, sizeof text, "IF%011u%s%c%c0%02u%c%X%c%c%c0000;",
                static_cast<unsigned>(operating_hz(s)), middle, s.rit_on ? '1' : '0',
                s.xit_on ? '1' : '0', static_cast<unsigned>(s.channel), s.transmitting ? '1' : '0',
                s.mode, '0' + s.function, s.scan_on ? '1' : '0', s.split_on ? '1' : '0');
  return text;
}

std::string memory_reply(const TransceiverState& s, char value_digit, int channel) {
  const MemoryChannel& m = s.memory[channel];
  char text[32];
  std::snprintf(text, sizeof text, "MR%c %02d%011u%c;", value_digit, channel,
                static_cast<unsigned>(m.hz), '0' + m.mode);
  return text;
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
    if (style_.dialect == Dialect::newer) output_ += "?;";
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
    output_ += newer_memory_reply(state_, param[0], channel);
    return;
  }
  const TransceiverState before = state_;
  if (!newer_set(state_, style_, name, param)) {
    output_ += "?;";
    return;
  }
  if (is_newer(name, CMD_SC)) next_scan_ms_ = -1;
  report_change(before, false, name);
}

void Transceiver::report_change(const TransceiverState& before, bool own,
                                std::string_view command) {
  if (!state_.auto_info) return;
  if (style_.dialect == Dialect::newer && style_.auto_info != AutoInfo::NORMAL) return;
  const bool newer = style_.dialect == Dialect::newer;
  switch (style_.reporting) {
    case Reporting::EVERY_CHANGE:
      // The lock is not part of the information reply: its own reply reports it.
      if (named(command, CMD_LK))
        output_ += newer ? (state_.lock_on ? "LK10;" : "LK00;") : lock_reply(state_);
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
  char text[32];
  const auto add = [&](const char* format, unsigned value) {
    std::snprintf(text, sizeof text, format, value);
    output_ += text;
  };
  const bool newer = style_.dialect == Dialect::newer;
  if (s.vfo_a_hz != before.vfo_a_hz) add("FA%011u;", s.vfo_a_hz);
  if (s.vfo_b_hz != before.vfo_b_hz) add("FB%011u;", s.vfo_b_hz);
  if (newer) {
    if (s.function != before.function) add("FR%u;", s.function);
    if (s.tx_function != before.tx_function || s.function != before.function)
      add("FT%u;", s.tx_function);
  } else if (s.function != before.function) {
    add("FR%u;", s.function);
    add("FT%u;", s.function);
  }
  if (s.channel != before.channel) add(newer ? "MC%03u;" : "MC %02u;", s.channel);
  if (s.mode != before.mode) add(newer ? "MD%X;" : "MD%u;", s.mode);
  if (s.rit_on != before.rit_on) add("RT%u;", s.rit_on ? 1u : 0u);
  if (s.xit_on != before.xit_on) add("XT%u;", s.xit_on ? 1u : 0u);
  if (s.scan_on != before.scan_on) add("SC%u;", s.scan_on ? 1u : 0u);
  if (s.split_on != before.split_on && !newer) add("SP%u;", s.split_on ? 1u : 0u);
  if (s.lock_on != before.lock_on)
    output_ += newer ? (s.lock_on ? "LK10;" : "LK00;") : lock_reply(s);
  if (s.transmitting != before.transmitting) output_ += s.transmitting ? "TX0;" : "RX;";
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

// The two dialects' tables.
#include "base/radio_model.h"

#include <algorithm>
#include <iterator>

namespace hf {
namespace {

using E = Encoding;

constexpr CommandForm classic_commands[] = {
    {CMD_AI, "AI", E::digit},     {CMD_DN, "DN;", E::bare},     {CMD_UP, "UP;", E::bare},
    {CMD_FA, "FA", E::frequency}, {CMD_FB, "FB", E::frequency}, {CMD_FN, "FN", E::decimal},
    {CMD_ID, "ID;", E::none},     {CMD_IF, "IF;", E::bare},     {CMD_LK, "LK", E::decimal},
    {CMD_MC, "MC", E::channel},   {CMD_MD, "MD", E::decimal},   {CMD_MR, "MR", E::memory_recall},
    {CMD_MW, "MW", E::none},      {CMD_RC, "RC;", E::bare},     {CMD_RD, "RD;", E::bare},
    {CMD_RU, "RU;", E::bare},     {CMD_RT, "RT", E::decimal},   {CMD_RX, "RX;", E::bare},
    {CMD_TX, "TX;", E::bare},     {CMD_SC, "SC", E::decimal},   {CMD_SP, "SP", E::decimal},
    {CMD_VR, "VR;", E::bare},     {CMD_XT, "XT", E::decimal},   {CMD_FR, "FR", E::none},
    {CMD_FT, "FT", E::none},
};

// FN, SP (the split-frequency setting procedure there), VR and MW are not sent in the newer
// dialect; the one-digit forms take READ_VALUE to read.
constexpr CommandForm newer_commands[] = {
    {CMD_AI, "AI", E::digit},     {CMD_DN, "DN;", E::bare},     {CMD_UP, "UP;", E::bare},
    {CMD_FA, "FA", E::frequency}, {CMD_FB, "FB", E::frequency}, {CMD_FN, "FN", E::none},
    {CMD_ID, "ID;", E::bare},     {CMD_IF, "IF;", E::bare},     {CMD_LK, "LK", E::two_digit_flag},
    {CMD_MC, "MC", E::channel3},  {CMD_MD, "MD", E::hex_digit}, {CMD_MR, "MR", E::memory_recall3},
    {CMD_MW, "MW", E::none},      {CMD_RC, "RC;", E::bare},     {CMD_RD, "RD;", E::bare},
    {CMD_RU, "RU;", E::bare},     {CMD_RT, "RT", E::digit},     {CMD_RX, "RX;", E::bare},
    {CMD_TX, "TX;", E::bare},     {CMD_SC, "SC", E::digit},     {CMD_SP, "SP", E::none},
    {CMD_VR, "VR;", E::none},     {CMD_XT, "XT", E::digit},     {CMD_FR, "FR", E::digit},
    {CMD_FT, "FT", E::digit},
};

template <std::size_t N>
constexpr bool keyed_by_code(const CommandForm (&forms)[N]) {
  if (N != static_cast<std::size_t>(COMMAND_COUNT)) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (forms[i].code != static_cast<CommandCode>(i)) return false;
  return true;
}
static_assert(keyed_by_code(classic_commands), "classic_commands: every code once, in order");
static_assert(keyed_by_code(newer_commands), "newer_commands: every code once, in order");

constexpr ModeName classic_modes[] = {
    {1, "LSB", "LSB", true}, {2, "USB", "USB", true}, {3, " CW", "CW", true},
    {4, " FM", "FM", true},  {5, " AM", "AM", true},  {6, "FSK", "RTTY", true},
};

// 8 is no mode on most of these radios. The data modes have digits of their own (C-F) in this
// dialect, and a client's data mode is sent as its digit (PKTUSB as MDD;); the classic radio has
// none, and a client's data mode goes to it as the base mode (PKTUSB as MD2;). The digits A-F are
// those of the newest radios of the family; one without them answers "?;", which the panel shows
// as a refusal and reads the mode again.
constexpr ModeName newer_modes[] = {
    {1, "LSB", "LSB", true},     {2, "USB", "USB", true},      {3, " CW", "CW", true},
    {4, " FM", "FM", true},      {5, " AM", "AM", true},       {6, "FSK", "RTTY", true},
    {7, "CWR", "CWR", true},     {9, "FSR", "RTTYR", true},    {10, "PSK", "PSK", false},
    {11, "PSR", "PSKR", false},  {12, "DTL", "PKTLSB", false}, {13, "DTU", "PKTUSB", false},
    {14, "DTF", "PKTFM", false}, {15, "DTA", "PKTAM", false},
};

// AI1; FA; FB; MR0 <channel>; MD0; RC; IF;: reports on, both VFOs, the memory channel's
// frequency, the mode, the RIT offset cleared, and the whole operating state, which fills the
// panel at once also from a radio that reports only its own front panel's changes.
constexpr BurstStep classic_start_up[] = {
    {CMD_AI, 1, false}, {CMD_FA, 0, false}, {CMD_FB, 0, false}, {CMD_MR, 0, true},
    {CMD_MD, 0, false}, {CMD_RC, 0, false}, {CMD_IF, 0, false},
};
// After the port came back: nothing that changes the radio, and no MR, which could complete an
// armed copy with the wrong channel.
constexpr BurstStep classic_reconnect[] = {
    {CMD_AI, 1, false},
    {CMD_FA, 0, false},
    {CMD_FB, 0, false},
    {CMD_IF, 0, false},
};

// Reads only, then reports switched on and read back: both VFOs, the receive and the transmit
// VFO, the mode, the whole operating state (RIT/XIT and the offset, the channel, transmit).
constexpr BurstStep newer_start_up[] = {
    {CMD_FA, 0, false},          {CMD_FB, 0, false},          {CMD_FR, READ_VALUE, false},
    {CMD_FT, READ_VALUE, false}, {CMD_MD, READ_VALUE, false}, {CMD_IF, 0, false},
    {CMD_AI, 2, false},          {CMD_AI, READ_VALUE, false},
};

// The classic reading: whatever the characters, a reply of 33 or more is read by position: the
// nine digits at 4-12 (2-3 are the 10 GHz and GHz digits), the offset as a sign at 17 with five
// digits where the reply has that shape (after a tuning step), as kHz with a point at 18-23 (and
// every field after it one place on) where it has that one, otherwise the signed number at 18-22
// (after blanks).
constexpr InformationLayout classic_layouts[] = {
    {"tuning step", LayoutShape::tuning_step, 33, 255, false, 4, 9, 13, 4, 17, 5, false, 23, "0"},
    {"offset in kHz", LayoutShape::offset_point, 34, 255, false, 4, 9, 13, 5, 18, 5, true, 24, "0"},
    {"blanks", LayoutShape::blanks, 33, 255, false, 4, 9, 13, 5, 18, 4, false, 23, "0"},
};

// The reply of these radios (the 38-character one, or a shorter one without the tone fields),
// with blanks or the tuning step before a four-digit offset; the tuning step at 13-16 and a
// five-digit offset; and the offset as kHz with a point, one character longer.
constexpr InformationLayout newer_layouts[] = {
    {"38 characters", LayoutShape::blanks, 33, 37, true, 2, 11, 13, 5, 18, 4, false, 23, "0000"},
    {"tuning step", LayoutShape::tuning_step, 33, 37, true, 2, 11, 13, 4, 17, 5, false, 23, "0000"},
    {"offset in kHz", LayoutShape::offset_point, 34, 38, true, 2, 11, 13, 5, 18, 5, true, 24,
     "0000"},
};

constexpr RadioModel classic = {
    .dialect = Dialect::classic,
    .name = "classic",
    .commands = classic_commands,
    .modes = classic_modes,
    .start_up = classic_start_up,
    .reconnect = classic_reconnect,
    .information_layouts = classic_layouts,
    .range = {0, 30'000'000},
    .frequency_digits = 11,
    .reports_by_itself = true,
    .reports_on_value = 1,
    .split_by_transmit_vfo = false,
    .function_by_receive_vfo = false,
    .memory_function = 2,
    .memory_function_also = -1,
    .assumed_mode = 5,
    .memory_channels = 100,
    .replies = REPLY_KINDS,
    .refusal = "",
};

constexpr RadioModel newer = {
    .dialect = Dialect::newer,
    .name = "newer",
    .commands = newer_commands,
    .modes = newer_modes,
    .start_up = newer_start_up,
    .reconnect = newer_start_up,
    .information_layouts = newer_layouts,
    .range = {30'000, 60'000'000},
    .frequency_digits = 11,
    .reports_by_itself = true,
    .reports_on_value = 2,
    .split_by_transmit_vfo = true,
    .function_by_receive_vfo = true,
    .memory_function = 2,
    .memory_function_also = 3,  // the memory, on one radio of the family
    .assumed_mode = 5,
    .memory_channels = 100,
    .replies = REPLY_KINDS,
    .refusal = "?;",
};

// Each kind's shortest reply is one past the last position read in it (the information reply's:
// its shortest layout's, which ends with the split digit), and a frequency has the dialect's
// digits.
constexpr bool replies_fit(const RadioModel& model) {
  for (const ReplyKindEntry& entry : model.replies) {
    int reads_to = std::max({2, entry.value.end(), entry.mode.end()});
    if (entry.kind == ReplyKind::INFORMATION) {
      reads_to = model.information_layouts.front().min_length;
      for (const InformationLayout& layout : model.information_layouts)
        reads_to = std::min(reads_to, layout.min_length);
    }
    if (entry.min_length != reads_to) return false;
    const bool frequency = entry.kind == ReplyKind::VFO_A || entry.kind == ReplyKind::VFO_B ||
                           entry.kind == ReplyKind::MEMORY;
    if (frequency && entry.value.length != model.frequency_digits) return false;
  }
  // The shortest reply of a layout ends with its split digit.
  for (const InformationLayout& layout : model.information_layouts)
    if (layout.min_length != layout.fields_at + INFORMATION_FIELDS.split + 1) return false;
  return true;
}
static_assert(replies_fit(classic), "classic: a reply kind's length and its fields disagree");
static_assert(replies_fit(newer), "newer: a reply kind's length and its fields disagree");

constexpr CommandForm no_form = {-1, nullptr, E::none};

}  // namespace

const RadioModel& radio_model(Dialect dialect) {
  return dialect == Dialect::newer ? newer : classic;
}

const CommandForm& command_form(const RadioModel& model, CommandCode code) {
  const auto index = static_cast<uint16_t>(code);
  if (index >= model.commands.size()) return no_form;
  return model.commands[index];
}

std::string_view mnemonic_of(const RadioModel& model, CommandCode code) {
  const CommandForm& form = command_form(model, code);
  if (form.text == nullptr) return {};
  return std::string_view(form.text).substr(0, 2);
}

bool reply_of(const RadioModel& model, CommandCode code, const char* reply) {
  const std::string_view letters = mnemonic_of(model, code);
  return letters.size() == 2 && reply[0] == letters[0] && reply[1] == letters[1];
}

const ModeName* mode_by_digit(const RadioModel& model, uint8_t digit) {
  for (const ModeName& m : model.modes)
    if (m.digit == digit) return &m;
  return nullptr;
}

const ModeName* mode_by_hamlib_name(const RadioModel& model, std::string_view name) {
  for (const ModeName& m : model.modes)
    if (name == m.hamlib) return &m;
  return nullptr;
}

uint8_t next_stepped_mode(const RadioModel& model, uint8_t digit) {
  const ModeName* first = nullptr;
  bool take_next = false;
  for (const ModeName& m : model.modes) {
    if (!m.stepped) continue;
    if (first == nullptr) first = &m;
    if (take_next) return m.digit;
    if (m.digit == digit) take_next = true;
  }
  return first != nullptr ? first->digit : 0;
}

const InformationLayout* information_layout(const RadioModel& model, LayoutShape shape) {
  for (const InformationLayout& layout : model.information_layouts)
    if (layout.shape == shape) return &layout;
  return nullptr;
}

uint8_t mode_digit_value(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
  return MODE_NOT_A_DIGIT;
}

bool dialect_by_name(std::string_view name, Dialect& dialect) {
  if (name == "classic") {
    dialect = Dialect::classic;
    return true;
  }
  if (name == "newer") {
    dialect = Dialect::newer;
    return true;
  }
  return false;
}

}  // namespace hf

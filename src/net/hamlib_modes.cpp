// The table of the radio's modes in Hamlib's names. The radio has no data modes of its own: a
// data name is carried out as the voice mode it is built on (the sound card does the rest), and a
// reverse name as the mode itself.
#include "net/hamlib_modes.h"

namespace hf::net {
namespace {

struct Row {
  HamlibMode mode;
  uint64_t bit;  // Hamlib's RIG_MODE_ bit of the name
};

constexpr Row rows[] = {
    {{"LSB", 1, 2400, true}, 0x8},         {{"USB", 2, 2400, true}, 0x4},
    {{"CW", 3, 500, true}, 0x2},           {{"FM", 4, 12000, true}, 0x20},
    {{"AM", 5, 6000, true}, 0x1},          {{"RTTY", 6, 500, true}, 0x10},  // the radio's FSK
    {{"PKTLSB", 1, 2400, false}, 0x400},   {{"PKTUSB", 2, 2400, false}, 0x800},
    {{"CWR", 3, 500, false}, 0x80},        {{"PKTFM", 4, 12000, false}, 0x1000},
    {{"PKTAM", 5, 6000, false}, 0x400000}, {{"RTTYR", 6, 500, false}, 0x100},
};

}  // namespace

const HamlibMode* hamlib_mode_by_name(std::string_view name) {
  for (const Row& r : rows)
    if (r.mode.name == name) return &r.mode;
  return nullptr;
}

const HamlibMode* hamlib_mode_by_digit(uint8_t digit) {
  for (const Row& r : rows)
    if (r.mode.primary && r.mode.digit == digit) return &r.mode;
  return nullptr;
}

namespace {

// A mode of the radio model, with the passband of the table's row of that name.
std::optional<HamlibMode> model_mode(const ModeName* mode) {
  if (mode == nullptr) return std::nullopt;
  HamlibMode m{mode->hamlib, mode->digit, 2400, true};
  if (const HamlibMode* row = hamlib_mode_by_name(mode->hamlib)) m.passband_hz = row->passband_hz;
  return m;
}

std::optional<HamlibMode> table_mode(const HamlibMode* mode) {
  if (mode == nullptr) return std::nullopt;
  return *mode;
}

}  // namespace

std::optional<HamlibMode> hamlib_mode_by_name(const RadioModel& model, std::string_view name) {
  if (const ModeName* mode = mode_by_hamlib_name(model, name)) return model_mode(mode);
  const HamlibMode* row = hamlib_mode_by_name(name);
  // A name carried out as another mode, where the model has that mode.
  if (row == nullptr || mode_by_digit(model, row->digit) == nullptr) return std::nullopt;
  return *row;
}

std::optional<HamlibMode> hamlib_mode_by_digit(const RadioModel& model, uint8_t digit) {
  if (model.dialect == Dialect::classic) return table_mode(hamlib_mode_by_digit(digit));
  return model_mode(mode_by_digit(model, digit));
}

uint64_t hamlib_mode_bits() {
  uint64_t bits = 0;
  for (const Row& r : rows) bits |= r.bit;
  return bits;
}

uint64_t hamlib_mode_bits_of_width(int width_hz) {
  uint64_t bits = 0;
  for (const Row& r : rows)
    if (r.mode.passband_hz == width_hz) bits |= r.bit;
  return bits;
}

}  // namespace hf::net

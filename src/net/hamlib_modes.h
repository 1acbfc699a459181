// The radio's modes in Hamlib's names: for each mode digit of the radio the name a client reads
// and the passband it is given, and the further names a client may set that the radio carries out
// as one of its modes (its data and reverse variants). Kept in one table so that it can move into
// the radio's model with the rest of its words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/radio_model.h"

namespace hf::net {

struct HamlibMode {
  std::string_view name;  // as Hamlib writes it
  uint8_t digit;          // the radio's mode that carries it out
  int passband_hz;
  bool primary;  // the name a client reads for the digit when it set no other
};

// The mode of a Hamlib name, or nullptr when the radio has nothing for it.
const HamlibMode* hamlib_mode_by_name(std::string_view name);
// The name read for a radio's mode digit, or nullptr for a digit without one.
const HamlibMode* hamlib_mode_by_digit(uint8_t digit);

// The same for the radio's dialect: where the radio model names a mode for Hamlib (the newer
// dialect's CWR, RTTYR, PKTUSB ... of their own digits), that mode; else the table above.
std::optional<HamlibMode> hamlib_mode_by_name(const RadioModel& model, std::string_view name);
std::optional<HamlibMode> hamlib_mode_by_digit(const RadioModel& model, uint8_t digit);

// Hamlib's RIG_MODE_* bits of every name in the table, for the capabilities clients read, and
// those of the names carried out by the digits whose passband is width_hz.
uint64_t hamlib_mode_bits();
uint64_t hamlib_mode_bits_of_width(int width_hz);

}  // namespace hf::net

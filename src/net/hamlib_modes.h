// The radio's modes in Hamlib's names, read from the radio model: the name a client reads for a
// mode digit, the digit a name a client sets is carried out as, the passband a client is given,
// and the RIG_MODE_* bits of what may be set. Where the dialect has no mode of a data or reverse
// name (PKTUSB, CWR), the name is carried out as the mode it is built on (USB, CW).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/radio_model.h"

namespace hf::net {

struct HamlibMode {
  std::string_view name;  // as Hamlib writes it; static, never a client's text
  uint8_t digit;          // the radio's mode that carries it out
  int passband_hz;
  bool own;  // the radio's own name for the digit (else read back only by the client that set it)
};

// The mode a client's name is carried out as; false when the radio has nothing for it.
bool hamlib_mode_by_name(const RadioModel& model, std::string_view name, HamlibMode& mode);
// The radio's own mode of a digit; false for a digit it has no name for.
bool hamlib_mode_by_digit(const RadioModel& model, uint8_t digit, HamlibMode& mode);

// Hamlib's RIG_MODE_* bits of every name that may be set, for the capabilities clients read, and
// of those whose passband is width_hz.
uint64_t hamlib_mode_bits(const RadioModel& model);
uint64_t hamlib_mode_bits_of_width(const RadioModel& model, int width_hz);

}  // namespace hf::net

// Hamlib's mode names: their RIG_MODE_* bits and nominal passbands, and for each data or reverse
// name the mode it is built on. Which of them the radio has, and under which digit, is the radio
// model's.
#include "net/hamlib_modes.h"

namespace hf::net {
namespace {

struct Name {
  std::string_view name;
  uint64_t bit;           // Hamlib's RIG_MODE_ bit
  std::string_view base;  // the mode it is built on, or empty
  int passband_hz;        // of the base mode where there is one
};

constexpr Name names[] = {
    {"AM", 0x1, "", 6000},          {"CW", 0x2, "", 500},
    {"USB", 0x4, "", 2400},         {"LSB", 0x8, "", 2400},
    {"RTTY", 0x10, "", 500},        {"FM", 0x20, "", 12000},
    {"CWR", 0x80, "CW", 500},       {"RTTYR", 0x100, "RTTY", 500},
    {"PKTLSB", 0x400, "LSB", 2400}, {"PKTUSB", 0x800, "USB", 2400},
    {"PKTFM", 0x1000, "FM", 12000}, {"PKTAM", 0x400000, "AM", 6000},
    {"PSK", 0x40000000, "", 500},   {"PSKR", 0x80000000, "PSK", 500},
};

const Name* name_of(std::string_view name) {
  for (const Name& n : names)
    if (n.name == name) return &n;
  return nullptr;
}

}  // namespace

bool hamlib_mode_by_digit(const RadioModel& model, uint8_t digit, HamlibMode& mode) {
  const ModeName* m = mode_by_digit(model, digit);
  const Name* n = m ? name_of(m->hamlib) : nullptr;
  if (n == nullptr) return false;
  mode = HamlibMode{n->name, digit, n->passband_hz, true};
  return true;
}

bool hamlib_mode_by_name(const RadioModel& model, std::string_view name, HamlibMode& mode) {
  const Name* n = name_of(name);
  if (n == nullptr) return false;
  if (const ModeName* m = mode_by_hamlib_name(model, n->name)) {
    mode = HamlibMode{n->name, m->digit, n->passband_hz, true};
    return true;
  }
  const ModeName* base = n->base.empty() ? nullptr : mode_by_hamlib_name(model, n->base);
  if (base == nullptr) return false;
  mode = HamlibMode{n->name, base->digit, n->passband_hz, false};
  return true;
}

uint64_t hamlib_mode_bits(const RadioModel& model) {
  uint64_t bits = 0;
  HamlibMode m;
  for (const Name& n : names)
    if (hamlib_mode_by_name(model, n.name, m)) bits |= n.bit;
  return bits;
}

uint64_t hamlib_mode_bits_of_width(const RadioModel& model, int width_hz) {
  uint64_t bits = 0;
  HamlibMode m;
  for (const Name& n : names)
    if (n.passband_hz == width_hz && hamlib_mode_by_name(model, n.name, m)) bits |= n.bit;
  return bits;
}

}  // namespace hf::net

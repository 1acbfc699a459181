// The record of what the panel last knew about the transceiver. Plain data: one instance lives in
// the Controller, and every stage of the program reads or writes it from the main thread only.
#pragma once

#include <cstdint>

#include "base/ports.h"        // port_select values
#include "base/radio_model.h"  // the dialect the radio speaks

namespace hf {

// The fields the radio has reported since the program started, one bit each in RadioState::known.
// Until the radio has reported a field the panel shows it as unknown; what a key changes locally is
// no report.
enum KnownField : uint16_t {
  KNOWN_VFO_A = 1u << 0,
  KNOWN_VFO_B = 1u << 1,
  KNOWN_MEMORY = 1u << 2,
  KNOWN_OPERATING = 1u << 3,
  KNOWN_RIT_OFFSET = 1u << 4,
  KNOWN_RIT_ON = 1u << 5,
  KNOWN_XIT = 1u << 6,
  KNOWN_MODE = 1u << 7,
  KNOWN_CHANNEL = 1u << 8,
  KNOWN_SCAN = 1u << 9,
  KNOWN_SPLIT = 1u << 10,
  KNOWN_RX_TX = 1u << 11,
  KNOWN_FUNCTION = 1u << 12,
  KNOWN_LOCK = 1u << 13,
};

struct RadioState {
  // Frequencies in MHz, each holding a whole number of hertz exactly.
  double vfo_a_mhz = 0.0;
  double vfo_b_mhz = 0.0;
  double memory_mhz = 0.0;
  double operating_mhz = 0.0;
  int16_t band_index = 0;
  float rit_khz = 0.0f;
  uint8_t rit_on = 0;
  uint8_t mode = 0;  // the MD digit's value (radio_model.h names it); MODE_NOT_A_DIGIT: no digit
  uint8_t memory_channel = 0;
  uint8_t scan_on = 0;
  uint8_t split_on = 0;
  uint8_t receiving = 0;  // only exactly 1 means receiving
  uint8_t xit_on = 0;
  uint8_t function_select = 0;  // 0 VFO A, 1 VFO B, 2 memory
  uint8_t lock_on = 0;
  uint16_t known = 0;                  // KnownField bits
  uint8_t tx_function = 0;             // the VFO transmitted on, where the dialect reports it (FT)
  Dialect dialect = Dialect::classic;  // how the radio is spoken to
};

inline bool is_known(const RadioState& radio, uint16_t fields) {
  return (radio.known & fields) == fields;
}

inline const RadioModel& model_of(const RadioState& radio) {
  return radio_model(radio.dialect);
}

// The stored frequency of the function in use follows the operating frequency: applied wherever
// the operating frequency or the function may have changed (a reply, a keystroke), before the
// panel is drawn.
// A reported operating frequency makes the stored one known too.
inline void follow_operating_frequency(RadioState& radio) {
  constexpr uint16_t stored[] = {KNOWN_VFO_A, KNOWN_VFO_B, KNOWN_MEMORY};
  if (radio.function_select == 0) radio.vfo_a_mhz = radio.operating_mhz;
  if (radio.function_select == 1) radio.vfo_b_mhz = radio.operating_mhz;
  if (radio.function_select == 2) radio.memory_mhz = radio.operating_mhz;
  if (radio.function_select <= 2 && is_known(radio, KNOWN_OPERATING))
    radio.known |= stored[radio.function_select];
}

// copy_target values: no copy pending, or the VFO that waits for a memory reply.
constexpr uint8_t COPY_TO_VFO_A = 0;
constexpr uint8_t COPY_TO_VFO_B = 1;
constexpr uint8_t COPY_IDLE = 3;

}  // namespace hf

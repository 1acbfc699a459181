// The record of what the panel last knew about the transceiver. Plain data: one instance lives in
// the Controller, and every stage of the program reads or writes it from the main thread only.
#pragma once

#include <cstdint>

#include "base/ports.h"        // port_select values
#include "base/radio_model.h"  // the dialect the radio speaks

namespace hf {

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
  uint8_t tx_function = 0;             // the VFO transmitted on, where the dialect reports it (FT)
  Dialect dialect = Dialect::classic;  // how the radio is spoken to
};

inline const RadioModel& model_of(const RadioState& radio) {
  return radio_model(radio.dialect);
}

// The stored frequency of the function in use follows the operating frequency: applied wherever
// the operating frequency or the function may have changed (a reply, a keystroke), before the
// panel is drawn.
inline void follow_operating_frequency(RadioState& radio) {
  if (radio.function_select == 0) radio.vfo_a_mhz = radio.operating_mhz;
  if (radio.function_select == 1) radio.vfo_b_mhz = radio.operating_mhz;
  if (radio.function_select == 2) radio.memory_mhz = radio.operating_mhz;
}

// copy_target values: no copy pending, or the VFO that waits for a memory reply.
constexpr uint8_t COPY_TO_VFO_A = 0;
constexpr uint8_t COPY_TO_VFO_B = 1;
constexpr uint8_t COPY_IDLE = 3;

}  // namespace hf

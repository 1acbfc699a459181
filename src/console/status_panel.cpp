// The status panel: every variable field of the panel rewritten from RadioState, in bright white,
// and the row-0 titles with the active function's blinking.
#include "console/status_panel.h"

#include <array>
#include <cstdio>

namespace hf {
namespace {

constexpr const char* function_texts[] = {"VFO A ", "VFO B ", "Memory"};
constexpr const char* mode_texts[] = {"LSB", "USB", " CW", " FM", " AM", "FSK"};  // modes 1-6
constexpr const char MARKER[] = "\x18";  // an upward arrow, under a scale

// N spaces, to clear the row a marker stands in.
template <std::size_t N>
constexpr std::array<char, N + 1> blanks() {
  std::array<char, N + 1> text{};
  for (std::size_t i = 0; i < N; ++i) text[i] = ' ';
  return text;
}

constexpr int16_t BAND_ROW = 6;
constexpr int16_t BAND_FIRST_COL = 3;
constexpr int16_t BAND_LAST_INDEX = 30;
constexpr auto BAND_BLANK = blanks<61>();  // columns 3-63
constexpr int16_t RIT_ROW = 14;
constexpr int16_t RIT_FIRST_COL = 34;
constexpr int16_t RIT_CENTRE_COL = 54;
constexpr auto RIT_BLANK = blanks<41>();  // columns 34-74
constexpr float RIT_SCALE_KHZ = 2.0f;

constexpr std::size_t TEXT_SIZE = 256;

const char* on_off(uint8_t flag) {
  return flag == 1 ? " ON" : "OFF";
}

void put(Screen& screen, int16_t col, int16_t row, const char* text) {
  put_text(screen, col, row, text, ATTR_NORMAL);
}

void put_mhz(Screen& screen, int16_t col, int16_t row, float mhz) {
  char text[TEXT_SIZE];
  std::snprintf(text, sizeof text, "%8.5f", static_cast<double>(mhz));
  put(screen, col, row, text);
}

struct Title {
  int16_t column;
  const char* text;
};
// As each function marks them; with VFO B active its title reads "VFO_B", as it always has.
constexpr Title titles[3][3] = {
    {{6, "VFO A"}, {24, "VFO B"}, {48, "Memory"}},
    {{6, "VFO A"}, {24, "VFO_B"}, {48, "Memory"}},
    {{6, "VFO A"}, {24, "VFO B"}, {48, "Memory"}},
};

void draw_band_marker(const RadioState& radio, Screen& screen) {
  put(screen, BAND_FIRST_COL, BAND_ROW, BAND_BLANK.data());
  if (radio.band_index < 0 || radio.band_index > BAND_LAST_INDEX) return;
  put(screen, static_cast<int16_t>(2 * radio.band_index + BAND_FIRST_COL), BAND_ROW, MARKER);
}

void draw_rit(const RadioState& radio, Screen& screen) {
  char text[TEXT_SIZE];
  std::snprintf(text, sizeof text, "%+3.2f", static_cast<double>(radio.rit_khz));
  put(screen, 57, 9, text);
  put(screen, 52, 9, on_off(radio.rit_on));
  put(screen, RIT_FIRST_COL, RIT_ROW, RIT_BLANK.data());
  // Written as a range test so that a NaN offset fails it.
  if (!(radio.rit_khz >= -RIT_SCALE_KHZ && radio.rit_khz <= RIT_SCALE_KHZ)) return;
  // Each column is 0.1 kHz; the cut toward zero gives the centre column to -0.1 < offset < 0.1.
  const auto offset = static_cast<int16_t>(static_cast<double>(radio.rit_khz) * 10.0);
  put(screen, static_cast<int16_t>(RIT_CENTRE_COL + offset), RIT_ROW, MARKER);
}

void draw_frequencies_and_function(const RadioState& radio, Screen& screen) {
  put_mhz(screen, 3, 1, radio.vfo_a_mhz);
  put_mhz(screen, 21, 1, radio.vfo_b_mhz);
  put_mhz(screen, 51, 1, radio.memory_mhz);
  put_mhz(screen, 33, 9, radio.operating_mhz);
  if (radio.function_select <= 2) put(screen, 12, 9, function_texts[radio.function_select]);
}

void draw_mode_and_channel(const RadioState& radio, Screen& screen) {
  if (radio.mode >= 1 && radio.mode <= 6) put(screen, 72, 1, mode_texts[radio.mode - 1]);
  char text[TEXT_SIZE];
  std::snprintf(text, sizeof text, "%3d", radio.memory_channel);
  put(screen, 45, 1, text);
}

}  // namespace

void draw_status(const RadioState& radio, Screen& screen) {
  draw_frequencies_and_function(radio, screen);
  put(screen, 75, 4, on_off(radio.xit_on));
  put(screen, 75, 6, on_off(radio.lock_on));
  draw_band_marker(radio, screen);
  draw_rit(radio, screen);
  draw_mode_and_channel(radio, screen);
  put(screen, 74, 9, on_off(radio.scan_on));
  put(screen, 19, 12, on_off(radio.split_on));
  put(screen, 6, 12, radio.receiving == 1 ? "RX" : "TX");
}

void draw_titles(Screen& screen, uint8_t function) {
  if (function > 2) return;
  for (int i = 0; i < 3; ++i) {
    const Title& title = titles[function][i];
    put_text(screen, title.column, 0, title.text, i == function ? ATTR_ACTIVE : ATTR_NORMAL);
  }
}

}  // namespace hf

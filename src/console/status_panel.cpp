// The status panel: every variable field of the panel rewritten from RadioState, in bright white,
// and the row-0 titles with the active function's blinking.
#include "console/status_panel.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/panel_layout.h"
#include "base/radio_model.h"
#include "console/panel_image.h"

namespace hf {
namespace {

constexpr const char* function_texts[] = {"VFO A ", "VFO B ", "Memory"};
constexpr const char MARKER[] = "\x18";  // an upward arrow, under a scale

// N spaces, to clear the row a marker stands in.
template <std::size_t N>
constexpr std::array<char, N + 1> blanks() {
  std::array<char, N + 1> text{};
  for (std::size_t i = 0; i < N; ++i) text[i] = ' ';
  return text;
}

using F = PanelField;

constexpr PanelPlace BAND = place_of(F::band_scale);
constexpr int16_t BAND_LAST_INDEX = (BAND.width - 1) / 2;  // two columns a MHz: 0-30
constexpr auto BAND_BLANK = blanks<BAND.width>();
constexpr PanelPlace RIT = place_of(F::rit_scale);
constexpr int16_t RIT_CENTRE_COL = RIT.col + RIT.width / 2;
constexpr auto RIT_BLANK = blanks<RIT.width>();
constexpr float RIT_SCALE_KHZ = 2.0f;

constexpr std::size_t TEXT_SIZE = 256;

// printf's "%W.Pf" (with `plus`, "%+W.Pf"): the same digits by std::to_chars, which spares a
// redraw the parsing of a format string. A value that is not finite takes printf's own way.
void format_fixed(char (&text)[TEXT_SIZE], double value, int width, int precision, bool plus) {
  char digits[TEXT_SIZE];
  char* at = digits;
  if (plus && !std::signbit(value)) *at++ = '+';
  const auto made = std::isfinite(value)
                        ? std::to_chars(at, digits + sizeof digits - 1, value,
                                        std::chars_format::fixed, precision)
                        : std::to_chars_result{nullptr, std::errc::invalid_argument};
  if (made.ec != std::errc{}) {
    std::snprintf(text, sizeof text, plus ? "%+*.*f" : "%*.*f", width, precision, value);
    return;
  }
  const auto length = static_cast<std::size_t>(made.ptr - digits);
  const std::size_t pad = length < static_cast<std::size_t>(width) ? width - length : 0;
  std::memset(text, ' ', pad);
  std::memcpy(text + pad, digits, length);
  text[pad + length] = '\0';
}

// printf's "%3d".
void format_channel(char (&text)[TEXT_SIZE], int value) {
  char digits[16];
  const auto made = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<std::size_t>(made.ptr - digits);
  const std::size_t pad = length < 3 ? 3 - length : 0;
  std::memset(text, ' ', pad);
  std::memcpy(text + pad, digits, length);
  text[pad + length] = '\0';
}

const char* on_off(uint8_t flag) {
  return flag == 1 ? " ON" : "OFF";
}

void put(Screen& screen, PanelField field, const char* text) {
  const PanelPlace place = place_of(field);
  put_text(screen, place.col, place.row, text, ATTR_NORMAL);
}

// A field the radio has not reported yet shows the image's own placeholder (--.-----, ---, --)
// in the image's colour.
void put_unknown(Screen& screen, PanelField field) {
  const PanelPlace place = place_of(field);
  for (int16_t i = 0; i < place.width; ++i) {
    const int col = place.col + i;
    Cell& cell = screen.at(col, place.row);
    cell.ch = panel_char(col, place.row);
    cell.attr = panel_attr(col, place.row);
  }
}

// text when the radio has reported the field, else the placeholder.
void put_if(const RadioState& radio, uint16_t known, Screen& screen, PanelField field,
            const char* text) {
  if (is_known(radio, known))
    put(screen, field, text);
  else
    put_unknown(screen, field);
}

// Five decimals below 100 MHz; above, as many as the field still holds (145.0000, 1296.000), so
// that the text never runs past its field and no digit of a longer one is left behind.
void put_mhz(Screen& screen, PanelField field, double mhz) {
  char text[TEXT_SIZE];
  const auto width = static_cast<std::size_t>(place_of(field).width);
  format_fixed(text, mhz, 8, 5, false);
  for (int decimals = 4; decimals >= 0 && std::strlen(text) > width; --decimals)
    format_fixed(text, mhz, 8, decimals, false);
  put(screen, field, text);
}

struct Title {
  PanelField field;
  const char* text;
};
// As each function marks them; with VFO B active its title reads "VFO_B", as it always has.
constexpr Title titles[3][3] = {
    {{F::title_vfo_a, "VFO A"}, {F::title_vfo_b, "VFO B"}, {F::title_memory, "Memory"}},
    {{F::title_vfo_a, "VFO A"}, {F::title_vfo_b, "VFO_B"}, {F::title_memory, "Memory"}},
    {{F::title_vfo_a, "VFO A"}, {F::title_vfo_b, "VFO B"}, {F::title_memory, "Memory"}},
};

void draw_band_marker(const RadioState& radio, Screen& screen) {
  put(screen, F::band_scale, BAND_BLANK.data());
  if (!is_known(radio, KNOWN_OPERATING)) return;
  if (radio.band_index < 0 || radio.band_index > BAND_LAST_INDEX) return;
  put_text(screen, static_cast<int16_t>(2 * radio.band_index + BAND.col), BAND.row, MARKER,
           ATTR_NORMAL);
}

void draw_rit(const RadioState& radio, Screen& screen) {
  char text[TEXT_SIZE];
  format_fixed(text, static_cast<double>(radio.rit_khz), 3, 2, true);
  put_if(radio, KNOWN_RIT_OFFSET, screen, F::rit_khz, text);
  put_if(radio, KNOWN_RIT_ON, screen, F::rit_switch, on_off(radio.rit_on));
  put(screen, F::rit_scale, RIT_BLANK.data());
  if (!is_known(radio, KNOWN_RIT_OFFSET)) return;
  // Written as a range test so that a NaN offset fails it.
  if (!(radio.rit_khz >= -RIT_SCALE_KHZ && radio.rit_khz <= RIT_SCALE_KHZ)) return;
  // Each column is 0.1 kHz; the cut toward zero gives the centre column to -0.1 < offset < 0.1.
  const auto offset = static_cast<int16_t>(static_cast<double>(radio.rit_khz) * 10.0);
  put_text(screen, static_cast<int16_t>(RIT_CENTRE_COL + offset), RIT.row, MARKER, ATTR_NORMAL);
}

void draw_frequencies_and_function(const RadioState& radio, Screen& screen) {
  struct Frequency {
    PanelField field;
    uint16_t known;
    double mhz;
  };
  const Frequency frequencies[] = {{F::vfo_a_mhz, KNOWN_VFO_A, radio.vfo_a_mhz},
                                   {F::vfo_b_mhz, KNOWN_VFO_B, radio.vfo_b_mhz},
                                   {F::memory_mhz, KNOWN_MEMORY, radio.memory_mhz},
                                   {F::operating_mhz, KNOWN_OPERATING, radio.operating_mhz}};
  for (const Frequency& f : frequencies) {
    if (is_known(radio, f.known))
      put_mhz(screen, f.field, f.mhz);
    else
      put_unknown(screen, f.field);
  }
  if (!is_known(radio, KNOWN_FUNCTION))
    put_unknown(screen, F::function);
  else if (radio.function_select <= 2)
    put(screen, F::function, function_texts[radio.function_select]);
}

void draw_mode_and_channel(const RadioState& radio, Screen& screen) {
  // A digit the radio model does not name is shown as unknown, never as the mode before it.
  if (!is_known(radio, KNOWN_MODE))
    put_unknown(screen, F::mode);
  else if (const ModeName* mode = mode_by_digit(model_of(radio), radio.mode))
    put(screen, F::mode, mode->panel);
  else
    put(screen, F::mode, "???");
  char text[TEXT_SIZE];
  format_channel(text, radio.memory_channel);
  put_if(radio, KNOWN_CHANNEL, screen, F::memory_channel, text);
}

}  // namespace

void draw_status(const RadioState& radio, Screen& screen) {
  draw_frequencies_and_function(radio, screen);
  put_if(radio, KNOWN_XIT, screen, F::xit, on_off(radio.xit_on));
  put_if(radio, KNOWN_LOCK, screen, F::lock, on_off(radio.lock_on));
  draw_band_marker(radio, screen);
  draw_rit(radio, screen);
  draw_mode_and_channel(radio, screen);
  put_if(radio, KNOWN_SCAN, screen, F::scan, on_off(radio.scan_on));
  put_if(radio, KNOWN_SPLIT, screen, F::split, on_off(radio.split_on));
  // Never "TX" for a transmitter the radio has not reported.
  put_if(radio, KNOWN_RX_TX, screen, F::rx_tx, radio.receiving == 1 ? "RX" : "TX");
}

void draw_titles(Screen& screen, uint8_t function) {
  if (function > 2) return;
  for (int i = 0; i < 3; ++i) {
    const Title& title = titles[function][i];
    const PanelPlace place = place_of(title.field);
    put_text(screen, place.col, place.row, title.text, i == function ? ATTR_ACTIVE : ATTR_NORMAL);
  }
}

}  // namespace hf

// The status panel: every variable field of the panel rewritten from RadioState, in bright white,
// and the row-0 titles with the active function's blinking.
#include "console/status_panel.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/number_text.h"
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
static_assert(2 * BAND_LAST_INDEX < BAND.width);
constexpr PanelPlace RIT = place_of(F::rit_scale);
constexpr int16_t RIT_CENTRE_COL = RIT.col + RIT.width / 2;
constexpr auto RIT_BLANK = blanks<RIT.width>();
constexpr float RIT_SCALE_KHZ = 2.0f;

constexpr std::size_t TEXT_SIZE = 256;

// printf's "%W.Pf" (with `plus`, "%+W.Pf"): the same digits worked out directly, which spares a
// redraw the parsing of a format string. A value fixed_text leaves takes printf's own way.
void format_fixed(char (&text)[TEXT_SIZE], double value, int width, int precision, bool plus) {
  char digits[40];
  char* at = digits;
  if (plus && !std::signbit(value)) *at++ = '+';
  const int made = fixed_text(value, precision, at);
  if (made < 0) {
    std::snprintf(text, sizeof text, plus ? "%+*.*f" : "%*.*f", width, precision, value);
    return;
  }
  const auto length = static_cast<std::size_t>(at + made - digits);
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
    screen.store(col + SCREEN_COLS * place.row,
                 Cell{panel_char(col, place.row), panel_attr(col, place.row)});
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
  auto text = BAND_BLANK;
  if (is_known(radio, KNOWN_OPERATING) && radio.band_index >= 0 &&
      radio.band_index <= BAND_LAST_INDEX)
    text[static_cast<std::size_t>(2 * radio.band_index)] = MARKER[0];
  put(screen, F::band_scale, text.data());
}

void draw_rit(const RadioState& radio, Screen& screen) {
  char text[TEXT_SIZE];
  format_fixed(text, static_cast<double>(radio.rit_khz), 3, 2, true);
  put_if(radio, KNOWN_RIT_OFFSET, screen, F::rit_khz, text);
  put_if(radio, KNOWN_RIT_ON, screen, F::rit_switch, on_off(radio.rit_on));
  auto scale = RIT_BLANK;
  // Written as a range test so that a NaN offset fails it.
  if (is_known(radio, KNOWN_RIT_OFFSET) && radio.rit_khz >= -RIT_SCALE_KHZ &&
      radio.rit_khz <= RIT_SCALE_KHZ) {
    // Each column is 0.1 kHz; the cut toward zero gives the centre column to -0.1 < offset < 0.1.
    const auto offset = static_cast<int16_t>(static_cast<double>(radio.rit_khz) * 10.0);
    const int at = RIT_CENTRE_COL + offset - RIT.col;
    if (at >= 0 && at < RIT.width) scale[static_cast<std::size_t>(at)] = MARKER[0];
  }
  put(screen, F::rit_scale, scale.data());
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

template <typename T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_known(const RadioState& a, const RadioState& b, uint16_t fields) {
  return (a.known & fields) == (b.known & fields);
}

// One part of the status drawing: the fields it writes, whether two states draw it alike, and
// the drawing. Drawn in this order, the parts write what the whole drawing always wrote.
struct StatusPart {
  PanelField fields[3];
  int field_count;
  bool (*same)(const RadioState&, const RadioState&);
  void (*draw)(const RadioState&, Screen&);
};

template <uint16_t KNOWN, uint8_t RadioState::*FLAG, PanelField FIELD>
StatusPart on_off_part() {
  return {{FIELD},
          1,
          [](const RadioState& a, const RadioState& b) {
            return same_known(a, b, KNOWN) && a.*FLAG == b.*FLAG;
          },
          [](const RadioState& radio, Screen& screen) {
            put_if(radio, KNOWN, screen, FIELD, on_off(radio.*FLAG));
          }};
}

template <uint16_t KNOWN, double RadioState::*MHZ, PanelField FIELD>
StatusPart frequency_part() {
  return {{FIELD},
          1,
          [](const RadioState& a, const RadioState& b) {
            return same_known(a, b, KNOWN) && same_bits(a.*MHZ, b.*MHZ);
          },
          [](const RadioState& radio, Screen& screen) {
            if (is_known(radio, KNOWN))
              put_mhz(screen, FIELD, radio.*MHZ);
            else
              put_unknown(screen, FIELD);
          }};
}

const StatusPart status_parts[] = {
    frequency_part<KNOWN_VFO_A, &RadioState::vfo_a_mhz, F::vfo_a_mhz>(),
    frequency_part<KNOWN_VFO_B, &RadioState::vfo_b_mhz, F::vfo_b_mhz>(),
    frequency_part<KNOWN_MEMORY, &RadioState::memory_mhz, F::memory_mhz>(),
    frequency_part<KNOWN_OPERATING, &RadioState::operating_mhz, F::operating_mhz>(),
    {{F::function},
     1,
     [](const RadioState& a, const RadioState& b) {
       return same_known(a, b, KNOWN_FUNCTION) && a.function_select == b.function_select;
     },
     [](const RadioState& radio, Screen& screen) {
       if (!is_known(radio, KNOWN_FUNCTION))
         put_unknown(screen, F::function);
       else if (radio.function_select <= 2)
         put(screen, F::function, function_texts[radio.function_select]);
     }},
    on_off_part<KNOWN_XIT, &RadioState::xit_on, F::xit>(),
    on_off_part<KNOWN_LOCK, &RadioState::lock_on, F::lock>(),
    {{F::band_scale},
     1,
     [](const RadioState& a, const RadioState& b) {
       return same_known(a, b, KNOWN_OPERATING) && a.band_index == b.band_index;
     },
     draw_band_marker},
    {{F::rit_khz, F::rit_switch, F::rit_scale},
     3,
     [](const RadioState& a, const RadioState& b) {
       return same_known(a, b, KNOWN_RIT_OFFSET | KNOWN_RIT_ON) &&
              same_bits(a.rit_khz, b.rit_khz) && a.rit_on == b.rit_on;
     },
     draw_rit},
    {{F::mode, F::memory_channel},
     2,
     [](const RadioState& a, const RadioState& b) {
       return same_known(a, b, KNOWN_MODE | KNOWN_CHANNEL) && a.mode == b.mode &&
              a.dialect == b.dialect && a.memory_channel == b.memory_channel;
     },
     draw_mode_and_channel},
    on_off_part<KNOWN_SCAN, &RadioState::scan_on, F::scan>(),
    on_off_part<KNOWN_SPLIT, &RadioState::split_on, F::split>(),
    {{F::rx_tx},
     1,
     [](const RadioState& a, const RadioState& b) {
       return same_known(a, b, KNOWN_RX_TX) && (a.receiving == 1) == (b.receiving == 1);
     },
     [](const RadioState& radio, Screen& screen) {
       // Never "TX" for a transmitter the radio has not reported.
       put_if(radio, KNOWN_RX_TX, screen, F::rx_tx, radio.receiving == 1 ? "RX" : "TX");
     }},
};

}  // namespace

void draw_status(const RadioState& radio, Screen& screen) {
  for (const StatusPart& part : status_parts) part.draw(radio, screen);
}

void draw_status(const RadioState& radio, Screen& screen, StatusDrawn& drawn) {
  // The rows nothing has written since the last drawing, taken before this one writes any.
  uint32_t untouched_rows = 0;
  if (drawn.screen_id == screen.id()) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      if (screen.rows_written(row) == drawn.rows_written[static_cast<std::size_t>(row)])
        untouched_rows |= 1u << row;
    }
  }
  for (const StatusPart& part : status_parts) {
    bool intact = part.same(drawn.radio, radio);
    for (int i = 0; i < part.field_count && intact; ++i)
      intact = (untouched_rows >> place_of(part.fields[i]).row & 1u) != 0;
    if (!intact) part.draw(radio, screen);
  }
  drawn.screen_id = screen.id();
  for (int row = 0; row < SCREEN_ROWS; ++row)
    drawn.rows_written[static_cast<std::size_t>(row)] = screen.rows_written(row);
  drawn.radio = radio;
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

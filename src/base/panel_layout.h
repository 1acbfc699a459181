// Where each variable field of the panel is: its column, row and width on the 80 x 25 screen. The
// status drawing, the row-0 titles, the prompts, the link's messages and the clock all place their
// text from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hf {

struct PanelPlace {
  int16_t col;
  int16_t row;
  int16_t width;
};

enum class PanelField : uint8_t {
  vfo_a_mhz,  // "%8.5f"
  vfo_b_mhz,
  memory_mhz,
  operating_mhz,
  function,  // "VFO A ", "VFO B ", "Memory"
  mode,      // "LSB" ... "FSK"
  memory_channel,
  xit,  // " ON" / "OFF"
  lock,
  rit_switch,
  rit_khz,  // "%+3.2f"
  scan,
  split,
  rx_tx,        // "RX" / "TX"
  band_scale,   // the row under the band scale: one marker, two columns a MHz
  rit_scale,    // the row under the RIT scale: one marker, a column a 0.1 kHz
  title_vfo_a,  // the titles in the top border
  title_vfo_b,
  title_memory,
  clock,        // "Tue Dec 22 09:41:00 2026"
  prompt,       // the prompts' row
  status_line,  // the messages about the ports
  count_,
};

namespace detail {
struct FieldPlace {
  PanelField field;
  PanelPlace place;
};
constexpr FieldPlace panel_places[] = {
    {PanelField::vfo_a_mhz, {3, 1, 8}},       {PanelField::vfo_b_mhz, {21, 1, 8}},
    {PanelField::memory_mhz, {51, 1, 8}},     {PanelField::operating_mhz, {33, 9, 8}},
    {PanelField::function, {12, 9, 6}},       {PanelField::mode, {72, 1, 3}},
    {PanelField::memory_channel, {45, 1, 3}}, {PanelField::xit, {75, 4, 3}},
    {PanelField::lock, {75, 6, 3}},           {PanelField::rit_switch, {52, 9, 3}},
    {PanelField::rit_khz, {57, 9, 5}},        {PanelField::scan, {74, 9, 3}},
    {PanelField::split, {19, 12, 3}},         {PanelField::rx_tx, {6, 12, 2}},
    {PanelField::band_scale, {3, 6, 61}},     {PanelField::rit_scale, {34, 14, 41}},
    {PanelField::title_vfo_a, {6, 0, 5}},     {PanelField::title_vfo_b, {24, 0, 5}},
    {PanelField::title_memory, {48, 0, 6}},   {PanelField::clock, {2, 15, 24}},
    {PanelField::prompt, {0, 23, 80}},        {PanelField::status_line, {0, 24, 80}},
};

// The table is in the order of the enumeration, every field once.
constexpr bool in_field_order() {
  if (std::size(panel_places) != static_cast<std::size_t>(PanelField::count_)) return false;
  for (std::size_t i = 0; i < std::size(panel_places); ++i)
    if (static_cast<std::size_t>(panel_places[i].field) != i) return false;
  return true;
}
static_assert(in_field_order(), "panel_places must list every PanelField in order");
}  // namespace detail

constexpr PanelPlace place_of(PanelField field) {
  return detail::panel_places[static_cast<std::size_t>(field)].place;
}

}  // namespace hf

// The decoding of what a terminal sends into PC key bytes: an ordinary key is its
// byte, an extended key is 0 followed by the PC scan code. Pure tables and functions, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/key_codes.h"

namespace hf {

// One key as PC key bytes: none (a key without a PC code), one ordinary byte, or 0 + scan code.
struct PcKey {
  uint8_t size = 0;
  uint8_t bytes[2] = {0, 0};

  static constexpr PcKey none() { return {}; }
  static constexpr PcKey plain(uint8_t b) { return {1, {b, 0}}; }
  static constexpr PcKey extended(uint8_t scan) { return {2, {0, scan}}; }
  constexpr bool is_extended() const { return size == 2; }
  friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

// An ordinary byte from the terminal: CR and LF are Enter, DEL and BS are Backspace, NUL is the
// PC's Ctrl+2 (0, 3); every other byte stands for itself.
constexpr PcKey pc_key_for_byte(uint8_t b) {
  switch (b) {
    case 0x00:
      return PcKey::extended(SCAN_CTRL_2);
    case '\n':
      return PcKey::plain(PC_ENTER);
    case 0x7F:
      return PcKey::plain(PC_BACKSPACE);
    default:
      return PcKey::plain(b);
  }
}

// Function key n (1..12), plain or with Alt; PcKey::none() for any other n.
constexpr PcKey pc_function_key(int n, bool alt) {
  if (n < 1 || n > 12) return PcKey::none();
  if (n >= 11)
    return PcKey::extended(static_cast<uint8_t>((alt ? SCAN_ALT_F11 : SCAN_F11) + n - 11));
  return PcKey::extended(static_cast<uint8_t>((alt ? SCAN_ALT_F1 : SCAN_F1) + n - 1));
}

// Alt+Fn for an Escape that came right before F1..F10: terminals whose Meta key sends Escape
// report Alt+F1..F10 that way, and an operator whose desktop takes Alt+F7 can press Escape, then
// F7. PcKey::none() when `next` is any other key.
constexpr PcKey alt_after_escape(const PcKey& next) {
  if (!next.is_extended() || next.bytes[1] < SCAN_F1 || next.bytes[1] > SCAN_F10) return {};
  return PcKey::extended(static_cast<uint8_t>(next.bytes[1] - SCAN_F1 + SCAN_ALT_F1));
}

// An escape sequence that a terminal sends for an extended key.
struct KeySequence {
  std::string_view bytes;
  PcKey key;
};

// The sequences of the common terminals: xterm and its descendants in both cursor-key modes,
// VT220, rxvt and the Linux console; Alt+F1..F12 in the xterm modifier form.
inline constexpr KeySequence TERMINAL_KEY_SEQUENCES[] = {
    {"\x1bOP", pc_function_key(1, false)},        {"\x1bOQ", pc_function_key(2, false)},
    {"\x1bOR", pc_function_key(3, false)},        {"\x1bOS", pc_function_key(4, false)},
    {"\x1b[11~", pc_function_key(1, false)},      {"\x1b[12~", pc_function_key(2, false)},
    {"\x1b[13~", pc_function_key(3, false)},      {"\x1b[14~", pc_function_key(4, false)},
    {"\x1b[[A", pc_function_key(1, false)},       {"\x1b[[B", pc_function_key(2, false)},
    {"\x1b[[C", pc_function_key(3, false)},       {"\x1b[[D", pc_function_key(4, false)},
    {"\x1b[[E", pc_function_key(5, false)},       {"\x1b[15~", pc_function_key(5, false)},
    {"\x1b[17~", pc_function_key(6, false)},      {"\x1b[18~", pc_function_key(7, false)},
    {"\x1b[19~", pc_function_key(8, false)},      {"\x1b[20~", pc_function_key(9, false)},
    {"\x1b[21~", pc_function_key(10, false)},     {"\x1b[23~", pc_function_key(11, false)},
    {"\x1b[24~", pc_function_key(12, false)},     {"\x1b[1;3P", pc_function_key(1, true)},
    {"\x1b[1;3Q", pc_function_key(2, true)},      {"\x1b[1;3R", pc_function_key(3, true)},
    {"\x1b[1;3S", pc_function_key(4, true)},      {"\x1b[15;3~", pc_function_key(5, true)},
    {"\x1b[17;3~", pc_function_key(6, true)},     {"\x1b[18;3~", pc_function_key(7, true)},
    {"\x1b[19;3~", pc_function_key(8, true)},     {"\x1b[20;3~", pc_function_key(9, true)},
    {"\x1b[21;3~", pc_function_key(10, true)},    {"\x1b[23;3~", pc_function_key(11, true)},
    {"\x1b[24;3~", pc_function_key(12, true)},    {"\x1b[A", PcKey::extended(SCAN_UP)},
    {"\x1bOA", PcKey::extended(SCAN_UP)},         {"\x1b[B", PcKey::extended(SCAN_DOWN)},
    {"\x1bOB", PcKey::extended(SCAN_DOWN)},       {"\x1b[C", PcKey::extended(SCAN_RIGHT)},
    {"\x1bOC", PcKey::extended(SCAN_RIGHT)},      {"\x1b[D", PcKey::extended(SCAN_LEFT)},
    {"\x1bOD", PcKey::extended(SCAN_LEFT)},       {"\x1b[H", PcKey::extended(SCAN_HOME)},
    {"\x1bOH", PcKey::extended(SCAN_HOME)},       {"\x1b[1~", PcKey::extended(SCAN_HOME)},
    {"\x1b[7~", PcKey::extended(SCAN_HOME)},      {"\x1b[F", PcKey::extended(SCAN_END)},
    {"\x1bOF", PcKey::extended(SCAN_END)},        {"\x1b[4~", PcKey::extended(SCAN_END)},
    {"\x1b[8~", PcKey::extended(SCAN_END)},       {"\x1b[5~", PcKey::extended(SCAN_PAGE_UP)},
    {"\x1b[6~", PcKey::extended(SCAN_PAGE_DOWN)}, {"\x1b[2~", PcKey::extended(SCAN_INSERT)},
    {"\x1b[3~", PcKey::extended(SCAN_DELETE)},    {"\x1b[E", PcKey::extended(SCAN_CENTER)},
    {"\x1bOE", PcKey::extended(SCAN_CENTER)},     {"\x1b[G", PcKey::extended(SCAN_CENTER)},
    {"\x1b[Z", PcKey::extended(SCAN_SHIFT_TAB)},
};

// Decodes raw terminal bytes (what one key press, or a few typed ahead, delivered) into PC key
// bytes: the sequences above as their keys, an Escape right before F1..F10 as Alt+Fn, an Escape
// before anything else as 0x1B, other escape sequences dropped, every other byte as
// pc_key_for_byte makes it.
std::vector<uint8_t> decode_terminal_bytes(std::string_view bytes);

}  // namespace hf

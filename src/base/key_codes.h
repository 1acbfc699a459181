// The PC key bytes every layer speaks: an ordinary key is its byte, an extended key a 0 followed
// by its PC keyboard scan code. The terminal turns what it reads into these (platform), the
// dispatcher binds them to actions (console).
#pragma once

#include <cstdint>

namespace hf {

// PC scan codes of the extended keys that the terminal delivers.
enum PcScan : uint8_t {
  SCAN_CTRL_2 = 3,  // Ctrl+2 (Ctrl+@): the terminal's NUL byte
  SCAN_SHIFT_TAB = 15,
  SCAN_F1 = 59,  // F1..F10 are 59..68
  SCAN_F2 = 60,
  SCAN_F3 = 61,
  SCAN_F4 = 62,
  SCAN_F5 = 63,
  SCAN_F6 = 64,
  SCAN_F7 = 65,
  SCAN_F8 = 66,
  SCAN_F9 = 67,
  SCAN_F10 = 68,
  SCAN_HOME = 71,
  SCAN_UP = 72,
  SCAN_PAGE_UP = 73,
  SCAN_LEFT = 75,
  SCAN_CENTER = 76,  // keypad 5
  SCAN_RIGHT = 77,
  SCAN_END = 79,
  SCAN_DOWN = 80,
  SCAN_PAGE_DOWN = 81,
  SCAN_INSERT = 82,
  SCAN_DELETE = 83,
  SCAN_ALT_F1 = 104,  // Alt+F1..Alt+F10 are 104..113
  SCAN_ALT_F7 = 110,
  SCAN_ALT_F10 = 113,
  SCAN_F11 = 133,
  SCAN_F12 = 134,
  SCAN_ALT_F11 = 139,
  SCAN_ALT_F12 = 140,
  SCAN_ALT_HOME = 151,
  SCAN_ALT_UP = 152,
  SCAN_ALT_PAGE_UP = 153,
  SCAN_ALT_LEFT = 155,
  SCAN_ALT_RIGHT = 157,
  SCAN_ALT_END = 159,
  SCAN_ALT_DOWN = 160,
  SCAN_ALT_PAGE_DOWN = 161,
  SCAN_ALT_INSERT = 162,
  SCAN_ALT_DELETE = 163,
  SCAN_ALT_TAB = 165,
  SCAN_ALT_BACKSPACE = 14,
  SCAN_ALT_ENTER = 28,
};

constexpr uint8_t PC_EXTENDED = 0x00;  // the first byte of an extended key
constexpr uint8_t PC_BACKSPACE = 0x08;
constexpr uint8_t PC_ENTER = 0x0D;
constexpr uint8_t PC_ESCAPE = 0x1B;
constexpr uint8_t PC_DELETE = 0x7F;  // what many terminals send for Backspace (the dispatcher's)

}  // namespace hf

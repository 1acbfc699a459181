// The reply parser: takes one reply out of rx_ring into a zero-filled line, reads its fields by
// fixed position, applies them to the radio state and the panel, and finishes a pending
// memory-to-VFO copy. A reply that does not fit the line is dropped whole.
#include "link/reply_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "console/status_panel.h"
#include "core/controller.h"
#include "link/command_encoder.h"

namespace hf {

namespace {

constexpr std::size_t LINE_SIZE = 256;
constexpr int LINE_MAX_CHARS = 255;  // the last byte stays NUL
using Line = unsigned char[LINE_SIZE];

enum class Taken : uint8_t { reply, overlong, incomplete };

// Takes bytes up to and including the first ";" and keeps up to 255 of those before it in line.
Taken take_reply(ByteRing& ring, Line line) {
  int length = 0;
  bool overlong = false;
  for (;;) {
    int16_t empty = 0;
    const uint8_t byte = ring_get(ring, empty);
    if (empty != 0) return Taken::incomplete;
    if (byte == ';') return overlong ? Taken::overlong : Taken::reply;
    if (length < LINE_MAX_CHARS)
      line[length++] = byte;
    else
      overlong = true;
  }
}

double field(const Line line, int position, int16_t scale, int16_t length) {
  return parse_number_field(reinterpret_cast<const char*>(line) + position, scale, length);
}

// A double outside the float range becomes an infinity of its sign, not undefined behaviour.
float to_float(double x) {
  constexpr double float_max = std::numeric_limits<float>::max();
  if (x > float_max) return std::numeric_limits<float>::infinity();
  if (x < -float_max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// The whole MHz of a frequency; -1, which shows no band, when that is no 16-bit number or NaN.
int16_t band_of(float mhz) {
  if (!(mhz > -32769.0f && mhz < 32768.0f)) return -1;
  return static_cast<int16_t>(std::trunc(mhz));
}

// The digit 1 switches on, the digit 0 off; anything else leaves the flag as it was.
void set_switch(uint8_t& flag, unsigned char ch) {
  if (ch == '1') flag = 1;
  if (ch == '0') flag = 0;
}

uint8_t digit_value(unsigned char ch) {
  return static_cast<uint8_t>(ch - '0');
}

struct Title {
  int16_t column;
  const char* text;
};
constexpr Title titles[3][3] = {
    {{6, "VFO A"}, {24, "VFO B"}, {48, "Memory"}},
    {{6, "VFO A"}, {24, "VFO_B"}, {48, "Memory"}},
    {{6, "VFO A"}, {24, "VFO B"}, {48, "Memory"}},
};

void mark_active_function(Screen& screen, uint8_t function) {
  if (function > 2) return;
  for (int i = 0; i < 3; ++i) {
    const Title& title = titles[function][i];
    put_text(screen, title.column, 0, title.text, i == function ? ATTR_ACTIVE : ATTR_NORMAL);
  }
}

void apply_information(Controller& c, const Line line) {
  RadioState& radio = c.radio;
  radio.operating_mhz = to_float(field(line, 4, 1, 11));
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(field(line, 18, 0, 5));
  set_switch(radio.rit_on, line[23]);
  set_switch(radio.xit_on, line[24]);
  radio.memory_channel = static_cast<uint8_t>(digit_value(line[26]) * 10 + digit_value(line[27]));
  radio.receiving = line[28] == '0' ? 1 : 0;
  radio.mode = digit_value(line[29]);
  radio.function_select = digit_value(line[30]);
  mark_active_function(c.screen, radio.function_select);
  set_switch(radio.scan_on, line[31]);
  set_switch(radio.split_on, line[32]);
  draw_status(radio, c.screen);
}

void apply_memory(Controller& c, const Line line) {
  if (c.copy_target == COPY_IDLE) {
    c.radio.memory_mhz = to_float(field(line, 6, 1, 11));
    return;
  }
  if (c.copy_target != COPY_TO_VFO_A && c.copy_target != COPY_TO_VFO_B) return;
  const float mhz = to_float(field(line, 6, 1, 11));
  send_command(c.serial, c.copy_target == COPY_TO_VFO_A ? CMD_FA : CMD_FB, 1, mhz);
  send_command(c.serial, CMD_MD, static_cast<int16_t>(line[17] - '0'), 0.0);
  c.copy_target = COPY_IDLE;
}

void apply_reply(Controller& c, const Line line) {
  switch (line[0]) {
    case 'F': {
      float& vfo = line[1] == 'A' ? c.radio.vfo_a_mhz : c.radio.vfo_b_mhz;
      vfo = to_float(field(line, 2, 1, 11));
      break;
    }
    case 'I':
      if (line[1] == 'F') apply_information(c, line);
      break;
    case 'L':
      set_switch(c.radio.lock_on, line[2]);
      break;
    case 'M':
      apply_memory(c, line);
      break;
    default:
      break;
  }
}

}  // namespace

double parse_number_field(const char* text, int16_t scale, int16_t length) {
  char copy[LINE_SIZE];
  const int n = length < 0 ? 0 : (length > LINE_MAX_CHARS ? LINE_MAX_CHARS : length);
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = '\0';
  const double x = std::strtod(copy, nullptr);
  if (scale == 1) return x / 1000000.0;
  if (scale == 0) return x / 1000.0;
  return x;
}

void handle_reply(Controller& c) {
  Line line = {};
  const Taken taken = take_reply(c.rx_ring, line);
  if (c.dropping_overlong_reply) {
    c.dropping_overlong_reply = false;  // that was the rest of a reply whose start is gone
  } else if (taken == Taken::reply) {
    apply_reply(c, line);
  }
  c.pending_replies.fetch_sub(1, std::memory_order_acq_rel);
}

bool discard_deaf_ring(Controller& c) {
  ByteRing& ring = c.rx_ring;
  if (ring_count(ring) != RING_CAPACITY) return false;
  // A ";" stored but not yet counted in pending_replies belongs to a reply about to complete.
  for (int i = 0; i < RING_CAPACITY; ++i) {
    if (ring.data[static_cast<uint8_t>(ring.head + i)] == ';') return false;
  }
  for (int i = 0; i < RING_CAPACITY; ++i) {
    int16_t empty = 0;
    ring_get(ring, empty);
  }
  c.dropping_overlong_reply = true;
  return true;
}

}  // namespace hf

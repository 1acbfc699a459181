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
#include "link/reply_kinds.h"

namespace hf {

namespace {

constexpr std::size_t LINE_SIZE = 256;
constexpr int LINE_MAX_CHARS = 255;  // the last byte stays NUL
using Line = unsigned char[LINE_SIZE];

enum class Taken : uint8_t { reply, overlong, incomplete };

// Takes bytes up to and including the first ";" and keeps up to 255 of those before it in line;
// length is how many it kept.
Taken take_reply(ByteRing& ring, Line line, int& length) {
  length = 0;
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
  radio.operating_mhz = to_float(information_mhz(line));
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(information_offset_khz(line));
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

// A VFO reported on its own: where it is the one received on, the operating frequency follows
// (split transmits on the other one, which only an information reply tells).
void apply_vfo(Controller& c, const Line line, uint8_t function) {
  RadioState& radio = c.radio;
  float& vfo = function == 0 ? radio.vfo_a_mhz : radio.vfo_b_mhz;
  vfo = to_float(field(line, 2, 1, 11));
  if (radio.function_select != function || radio.split_on == 1) return;
  radio.operating_mhz = vfo;
  radio.band_index = band_of(vfo);
  draw_status(radio, c.screen);
}

// The function received on, reported on its own: the operating frequency is the one stored for it.
void apply_function(Controller& c, unsigned char digit) {
  RadioState& radio = c.radio;
  const uint8_t function = digit_value(digit);
  if (function > 2) return;
  radio.function_select = function;
  const float stored[] = {radio.vfo_a_mhz, radio.vfo_b_mhz, radio.memory_mhz};
  radio.operating_mhz = stored[function];
  radio.band_index = band_of(radio.operating_mhz);
  mark_active_function(c.screen, function);
  draw_status(radio, c.screen);
}

// Replies that each report one field, as radios in their automatic-information modes send them.
void apply_single_field(Controller& c, ReplyKind kind, const Line line) {
  RadioState& radio = c.radio;
  switch (kind) {
    case ReplyKind::MODE:
      if (line[2] < '1' || line[2] > '9') return;
      radio.mode = digit_value(line[2]);
      break;
    case ReplyKind::MEMORY_CHANNEL:
      if (!(line[3] >= '0' && line[3] <= '9' && line[4] >= '0' && line[4] <= '9')) return;
      radio.memory_channel = static_cast<uint8_t>(digit_value(line[3]) * 10 + digit_value(line[4]));
      break;
    case ReplyKind::RIT:
      set_switch(radio.rit_on, line[2]);
      break;
    case ReplyKind::XIT:
      set_switch(radio.xit_on, line[2]);
      break;
    case ReplyKind::SCAN:
      set_switch(radio.scan_on, line[2]);
      break;
    case ReplyKind::SPLIT:
      set_switch(radio.split_on, line[2]);
      break;
    case ReplyKind::TRANSMITTING:
      radio.receiving = 0;
      break;
    case ReplyKind::RECEIVING:
      radio.receiving = 1;
      break;
    default:
      return;
  }
  draw_status(radio, c.screen);
}

void apply_reply(Controller& c, ReplyKind kind, const Line line) {
  switch (kind) {
    case ReplyKind::VFO_A:
      apply_vfo(c, line, 0);
      break;
    case ReplyKind::VFO_B:
      apply_vfo(c, line, 1);
      break;
    case ReplyKind::INFORMATION:
      apply_information(c, line);
      break;
    case ReplyKind::LOCK:
      set_switch(c.radio.lock_on, line[2]);
      break;
    case ReplyKind::MEMORY:
      apply_memory(c, line);
      break;
    case ReplyKind::RX_FUNCTION:
      apply_function(c, line[2]);
      break;
    case ReplyKind::NONE:
    case ReplyKind::TX_FUNCTION:
      break;
    default:
      apply_single_field(c, kind, line);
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
  int length = 0;
  const Taken taken = take_reply(c.rx_ring, line, length);
  if (c.dropping_overlong_reply) {
    c.dropping_overlong_reply = false;  // that was the rest of a reply whose start is gone
  } else if (taken == Taken::reply) {
    // A reply that ends before a position its kind reads is dropped whole, like one of no kind.
    const ReplyClass reply = classify_reply(line, length);
    if (!reply.too_short) apply_reply(c, reply.kind, line);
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

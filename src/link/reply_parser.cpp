// The reply parser: takes one reply out of rx_ring into a zero-filled line, reads its fields by
// fixed position, applies them to the radio state, and finishes a pending memory-to-VFO copy. A
// reply that does not fit the line is dropped whole.
#include "link/reply_parser.h"

#include <cmath>
#include <cstring>

#include "base/number_text.h"

namespace hf {

namespace {

constexpr std::size_t LINE_SIZE = 256;
constexpr int LINE_MAX_CHARS = 255;  // the last byte stays NUL
using Line = unsigned char[LINE_SIZE];

enum class Taken : uint8_t { reply, overlong, incomplete };

// Takes bytes up to and including the first ";" and keeps up to 255 of those before it in line.
Taken take_line(ByteRing& ring, Line line) {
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

void apply_information(RadioState& radio, const Line line, Effects& effects) {
  radio.operating_mhz = to_float(field(line, 4, 1, 11));
  radio.band_index = band_of(radio.operating_mhz);
  radio.rit_khz = to_float(field(line, 18, 0, 5));
  set_switch(radio.rit_on, line[23]);
  set_switch(radio.xit_on, line[24]);
  radio.memory_channel = static_cast<uint8_t>(digit_value(line[26]) * 10 + digit_value(line[27]));
  radio.receiving = line[28] == '0' ? 1 : 0;
  radio.mode = digit_value(line[29]);
  radio.function_select = digit_value(line[30]);
  set_switch(radio.scan_on, line[31]);
  set_switch(radio.split_on, line[32]);
  follow_operating_frequency(radio);
  effects.redraw_titles = true;
  effects.redraw_status = true;
}

void apply_memory(RadioState& radio, uint8_t& copy_target, const Line line, Effects& effects) {
  if (copy_target == COPY_IDLE) {
    radio.memory_mhz = to_float(field(line, 6, 1, 11));
    return;
  }
  if (copy_target != COPY_TO_VFO_A && copy_target != COPY_TO_VFO_B) return;
  const float mhz = to_float(field(line, 6, 1, 11));
  effects.commands.push(copy_target == COPY_TO_VFO_A ? CMD_FA : CMD_FB, 1, mhz);
  effects.commands.push(CMD_MD, static_cast<int16_t>(line[17] - '0'), 0.0);
  copy_target = COPY_IDLE;
}

Effects apply_line(const Line line, RadioState& radio, uint8_t& copy_target) {
  Effects effects;
  switch (line[0]) {
    case 'F': {
      float& vfo = line[1] == 'A' ? radio.vfo_a_mhz : radio.vfo_b_mhz;
      vfo = to_float(field(line, 2, 1, 11));
      break;
    }
    case 'I':
      if (line[1] == 'F') apply_information(radio, line, effects);
      break;
    case 'L':
      set_switch(radio.lock_on, line[2]);
      break;
    case 'M':
      apply_memory(radio, copy_target, line, effects);
      break;
    default:
      break;
  }
  return effects;
}

}  // namespace

double parse_number_field(const char* text, int16_t scale, int16_t length) {
  char copy[LINE_SIZE];
  const int n = length < 0 ? 0 : (length > LINE_MAX_CHARS ? LINE_MAX_CHARS : length);
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = '\0';
  const double x = text_to_real(copy);
  if (scale == 1) return x / 1000000.0;
  if (scale == 0) return x / 1000.0;
  return x;
}

Effects parse_reply(std::string_view reply, RadioState& radio, uint8_t& copy_target) {
  if (reply.size() > static_cast<std::size_t>(LINE_MAX_CHARS)) return {};
  Line line = {};
  std::memcpy(line, reply.data(), reply.size());
  return apply_line(line, radio, copy_target);
}

Effects take_reply(ByteRing& rx_ring, ReplyStream& stream, RadioState& radio,
                   uint8_t& copy_target) {
  Line line = {};
  const Taken taken = take_line(rx_ring, line);
  if (stream.dropping_overlong_reply) {
    stream.dropping_overlong_reply = false;  // that was the rest of a reply whose start is gone
    return {};
  }
  if (taken != Taken::reply) return {};
  return apply_line(line, radio, copy_target);
}

bool discard_deaf_ring(ByteRing& ring, ReplyStream& stream) {
  if (ring_count(ring) != RING_CAPACITY) return false;
  // A ";" stored but not yet counted in pending_replies belongs to a reply about to complete.
  for (int i = 0; i < RING_CAPACITY; ++i) {
    if (ring.data[static_cast<uint8_t>(ring.head + i)] == ';') return false;
  }
  for (int i = 0; i < RING_CAPACITY; ++i) {
    int16_t empty = 0;
    ring_get(ring, empty);
  }
  stream.dropping_overlong_reply = true;
  return true;
}

}  // namespace hf

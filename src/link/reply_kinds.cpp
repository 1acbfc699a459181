// Telling replies apart by their two-letter code and reading the information reply's fields.
#include "link/reply_kinds.h"

#include "link/reply_parser.h"

namespace hf {

namespace {

bool is_digit(unsigned char ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

ReplyClass classify_reply(const unsigned char* line, int length, const RadioModel& model) {
  if (length < 2) return {};
  for (const ReplyKindEntry& entry : model.replies) {
    if (line[0] != static_cast<unsigned char>(entry.code[0]) ||
        line[1] != static_cast<unsigned char>(entry.code[1]))
      continue;
    return {entry.kind, length < entry.min_length};
  }
  return {};
}

double information_mhz(const unsigned char* line) {
  return parse_number_field(reinterpret_cast<const char*>(line) + 4, 1, 9);
}

double information_offset_khz(const unsigned char* line) {
  const char* text = reinterpret_cast<const char*>(line);
  const unsigned char sign = line[17];
  bool digits = sign == '+' || sign == '-';
  for (int i = 18; digits && i <= 22; ++i) digits = is_digit(line[i]);
  if (!digits) return parse_number_field(text + 18, 0, 5);
  const double khz = parse_number_field(text + 18, 0, 5);
  return sign == '-' ? -khz : khz;
}

}  // namespace hf

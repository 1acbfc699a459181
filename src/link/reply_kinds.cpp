// Telling replies apart by their two-letter code and reading the information reply's fields.
#include "link/reply_kinds.h"

#include "link/reply_parser.h"

namespace hf {

namespace {

bool is_digit(unsigned char ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

// The first row whose two letters match decides. The entry returned points into the model, so the
// model must outlive the result.
ReplyClass classify_reply(const unsigned char* line, int length, const RadioModel& model) {
  if (length < 2) return {};
  for (const ReplyKindEntry& entry : model.replies) {
    if (line[0] != static_cast<unsigned char>(entry.code[0]) ||
        line[1] != static_cast<unsigned char>(entry.code[1]))
      continue;
    // A short reply still carries its kind and row, so the caller must test too_short before
    // reading fields, as apply_line does.
    return {entry.kind, length < entry.min_length, &entry};
  }
  return {};
}

double information_mhz(const RadioModel& model, const unsigned char* line) {
  const InformationLayout& layout = classic_offset_layout(model, line);
  return parse_number_field(reinterpret_cast<const char*>(line) + layout.frequency_at, 1,
                            static_cast<int16_t>(layout.frequency_length));
}

const InformationLayout& classic_offset_layout(const RadioModel& model, const unsigned char* line) {
  for (const InformationLayout& layout : model.information_layouts) {
    // No length is checked: the line must be readable this far for each layout tried. In
    // parse_reply's zero-filled line, the NULs after a short reply fit neither sign nor digit.
    const unsigned char* offset = line + layout.offset_at;
    bool fits = offset[0] == '+' || offset[0] == '-';
    // offset_digits counts the point too: with 5, "+0.150" has its point at i == 2 and digits at
    // 1, 3, 4 and 5.
    for (int i = 1; fits && i <= layout.offset_digits; ++i)
      fits = layout.offset_point && i == 2 ? offset[i] == '.' : is_digit(offset[i]);
    if (fits) return layout;
  }
  return model.information_layouts.back();
}

double information_offset_khz(const RadioModel& model, const unsigned char* line) {
  const InformationLayout& layout = classic_offset_layout(model, line);
  const char* text = reinterpret_cast<const char*>(line);
  const unsigned char sign = line[layout.offset_at];
  if (sign != '+' && sign != '-')
    return parse_number_field(text + layout.offset_at, 0,
                              static_cast<int16_t>(layout.offset_digits + 1));
  // kHz with a point is read as it stands; the digits without one are hertz.
  const double khz = parse_number_field(text + layout.offset_at + 1, layout.offset_point ? 2 : 0,
                                        static_cast<int16_t>(layout.offset_digits));
  // The sign was skipped in parsing, so it is applied here: "-00150" without a point gives 150 /
  // 1000, then -0.15.
  return sign == '-' ? -khz : khz;
}

}  // namespace hf

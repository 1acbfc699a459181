// Telling the kinds of reply apart by their two-letter code, as the radio model lists them with
// the fewest characters (before the ";") that hold every position each kind reads; and the
// readings of the classic information reply's fields that differ between the radios in use. Pure
// functions of the reply line, without state.
#pragma once

#include <cstdint>

#include "base/radio_model.h"

namespace hf {

struct ReplyClass {
  ReplyKind kind = ReplyKind::NONE;
  bool too_short = false;  // of a known kind, but ends before a position the kind reads
  const ReplyKindEntry* entry = nullptr;  // the model's row of the kind: where its fields stand
};

// The kind of the reply of length characters at line (the ";" not counted), by the replies of
// the radio model.
ReplyClass classify_reply(const unsigned char* line, int length,
                          const RadioModel& model = classic_model());

// The layout of model whose offset (a sign and its digits) the classic reply at line has; the
// model's last layout when none fits, whose offset is then read as whatever number stands there.
const InformationLayout& classic_offset_layout(const RadioModel& model, const unsigned char* line);
// The classic information reply's frequency in MHz, at the positions of its layout.
double information_mhz(const RadioModel& model, const unsigned char* line);
// Its RIT/XIT offset in kHz: the signed digits of its layout ("+00150" after a tuning step,
// "+0.150" as kHz, "+0150" after blanks); without such a shape, the number standing at the last
// layout's offset.
double information_offset_khz(const RadioModel& model, const unsigned char* line);

}  // namespace hf

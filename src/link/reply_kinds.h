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
};

// The kind of the reply of length characters at line (the ";" not counted), by the replies of
// the radio model.
ReplyClass classify_reply(const unsigned char* line, int length,
                          const RadioModel& model = classic_model());

// The information reply's frequency in MHz: the nine digits at 4-12 (2-3 are the 10 GHz and
// GHz digits, 13-16 the tuning step on some radios).
double information_mhz(const unsigned char* line);
// Its RIT/XIT offset in kHz: a sign at 17 with five digits at 18-22, as radios with a tuning step
// send it; otherwise the signed number at 18-22 ("+0150").
double information_offset_khz(const unsigned char* line);

}  // namespace hf

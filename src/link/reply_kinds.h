// The kinds of reply the panel reads, told apart by their two-letter code, each with the fewest
// characters (before the ";") that hold every position its kind reads; and the readings of the
// information reply's fields that differ between the radios in use. Pure functions of the reply
// line, without state.
#pragma once

#include <cstdint>

namespace hf {

enum class ReplyKind : uint8_t {
  NONE,            // a reply the panel does not read
  VFO_A,           // FA: frequency at 2-12
  VFO_B,           // FB: frequency at 2-12
  INFORMATION,     // IF: the whole operating state, positions in reply_parser.cpp
  LOCK,            // LK: lock switch at 2
  MEMORY,          // MR: channel frequency at 6-16, its mode digit at 17
  MODE,            // MD: mode digit at 2
  RX_FUNCTION,     // FR: the function received on (0 VFO A, 1 VFO B, 2 memory) at 2
  TX_FUNCTION,     // FT: the function transmitted on, at 2 (not shown)
  MEMORY_CHANNEL,  // MC: " 05", the channel at 3-4
  RIT,             // RT: switch at 2
  XIT,             // XT: switch at 2
  SCAN,            // SC: switch at 2
  SPLIT,           // SP: switch at 2
  TRANSMITTING,    // TX (TX0, TX1, ...): the radio transmits
  RECEIVING,       // RX: the radio receives
};

struct ReplyKindEntry {
  char code[3];
  ReplyKind kind;
  int min_length;  // characters before the ";": one past the last position read
};

// One row per kind the panel reads.
constexpr ReplyKindEntry REPLY_KINDS[] = {
    {"FA", ReplyKind::VFO_A, 13},
    {"FB", ReplyKind::VFO_B, 13},
    {"IF", ReplyKind::INFORMATION, 33},
    {"LK", ReplyKind::LOCK, 3},
    {"MR", ReplyKind::MEMORY, 18},
    {"MD", ReplyKind::MODE, 3},
    {"FR", ReplyKind::RX_FUNCTION, 3},
    {"FT", ReplyKind::TX_FUNCTION, 3},
    {"MC", ReplyKind::MEMORY_CHANNEL, 5},
    {"RT", ReplyKind::RIT, 3},
    {"XT", ReplyKind::XIT, 3},
    {"SC", ReplyKind::SCAN, 3},
    {"SP", ReplyKind::SPLIT, 3},
    {"TX", ReplyKind::TRANSMITTING, 2},
    {"RX", ReplyKind::RECEIVING, 2},
};

struct ReplyClass {
  ReplyKind kind = ReplyKind::NONE;
  bool too_short = false;  // of a known kind, but ends before a position the kind reads
};

// The kind of the reply of length characters at line (the ";" not counted).
ReplyClass classify_reply(const unsigned char* line, int length);

// The information reply's frequency in MHz: the nine digits at 4-12 (2-3 are the 10 GHz and
// GHz digits, 13-16 the tuning step on some radios).
double information_mhz(const unsigned char* line);
// Its RIT/XIT offset in kHz: a sign at 17 with five digits at 18-22, as radios with a tuning step
// send it; otherwise the signed number at 18-22 ("+0150").
double information_offset_khz(const unsigned char* line);

}  // namespace hf

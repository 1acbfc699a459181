// The radio model: everything that is the radio's vocabulary, one constant table per dialect of
// the command set. The encoder, the reply parser, the key dispatcher, the network server and the
// simulated radio all read it; no other file knows a mnemonic, a mode digit or a reply layout.
//
// The classic dialect is the one the panel was first written for (the function chosen with FN,
// memories as "MC 05"); the newer one is what the radios of this family in use today speak (the
// receive and transmit VFO chosen with FR and FT, split as "transmit on the other VFO", hex mode
// digits, memories as "MC005").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/command_codes.h"

namespace hf {

enum class Dialect : uint8_t { classic, newer };
// What --dialect asks for: a dialect, or the one the radio answers in at start-up.
enum class DialectChoice : uint8_t { automatic, classic, newer };

// How a command's value and number become its text.
enum class Encoding : uint8_t {
  none,            // not in this dialect: nothing is sent
  bare,            // the stored text as it is
  digit,           // mnemonic, one digit, ";"
  decimal,         // mnemonic, the value in decimal, ";"
  hex_digit,       // mnemonic, the value as one hex digit (0-9, A-F), ";"
  frequency,       // mnemonic and 11 digits of hertz, or the mnemonic and ";" to ask (value 0)
  channel,         // "MC 05": a space-padded field of three, its middle forced to 0 below 10
  channel3,        // "MC005": three digits
  memory_recall,   // "MR0 05": value digit, then the channel as "channel" writes it
  memory_recall3,  // "MR0005": value digit, then three digits of channel
  two_digit_flag,  // mnemonic, the value digit and "0" ("LK10;" locks, "LK00;" unlocks)
  ask,             // mnemonic and ";" whatever the value: a read only
};

struct CommandForm {
  CommandCode code;
  const char* text;  // the mnemonic, or the whole command of a bare one; nullptr when none
  Encoding encoding;
};

// A mode as the radio's MD digit (0-15 for "0"-"9", "A"-"F"), the panel's three characters and
// the name Hamlib's clients use.
struct ModeName {
  uint8_t digit;
  const char* panel;
  const char* hamlib;
  bool stepped;  // one of the modes the O key steps through, in this order
};

// One command of a start-up or reconnect text; each is followed by a short pause on the line.
struct BurstStep {
  CommandCode code;
  int16_t value;
  bool with_memory_channel;  // the number is the panel's memory channel
};

// What stands between the frequency and the RIT switch: blanks (or digits) before a four-digit
// offset, the tuning step before a five-digit one, or the offset as kHz with a point ("+0.150").
enum class LayoutShape : uint8_t { blanks, tuning_step, offset_point };

// Where the information reply holds its fields. Every position is counted from the "I" of "IF";
// length is the number of characters before the ";". The radio writes the frequency as the
// model's frequency_digits at 2; the panel reads it at frequency_at.
struct InformationLayout {
  const char* name;
  LayoutShape shape;
  int min_length, max_length;
  bool checked;  // the reply must have the shapes below to be read by this layout
  int frequency_at, frequency_length;  // the digits read as the frequency
  int step_at, step_length;            // the tuning step (digits) or blanks
  int offset_at;                       // the offset's sign
  int offset_digits;                   // digits after the sign (a '.' among them when offset_point)
  bool offset_point;                   // "+0.000": kHz with a decimal point
  int fields_at;                       // where INFORMATION_FIELDS begin
  const char* tail;  // what the radio writes after split (tone fields), before the ";"
};

// The switches and digits after the offset, the same in every layout, counted from its fields_at:
// RIT, XIT, the memory bank, the channel's two digits, transmitting, the mode, the function, scan
// and split.
struct InformationFields {
  int rit, xit, bank, channel, transmitting, mode, function, scan, split;
};
constexpr InformationFields INFORMATION_FIELDS = {0, 1, 2, 3, 5, 6, 7, 8, 9};

enum class ReplyKind : uint8_t {
  NONE,            // a reply the panel does not read
  VFO_A,           // FA: a frequency
  VFO_B,           // FB: a frequency
  INFORMATION,     // IF: the whole operating state, at the positions of the model's layouts
  LOCK,            // LK: the lock switch
  MEMORY,          // MR: the channel's frequency and its mode digit
  MODE,            // MD: the mode digit
  RX_FUNCTION,     // FR: the function received on (0 VFO A, 1 VFO B, 2 memory)
  TX_FUNCTION,     // FT: the function transmitted on (not shown)
  MEMORY_CHANNEL,  // MC: the channel's last two digits (" 05", "005")
  RIT,             // RT: a switch
  XIT,             // XT: a switch
  SCAN,            // SC: a switch
  SPLIT,           // SP: a switch
  TRANSMITTING,    // TX (TX0, TX1, ...): the radio transmits
  RECEIVING,       // RX: the radio receives
};

// Characters of a reply, counted from the first letter of its code; length 0: none.
struct ReplyField {
  int at;
  int length;
  constexpr int end() const { return length > 0 ? at + length : 0; }
};
constexpr ReplyField NO_FIELD = {0, 0};

struct ReplyKindEntry {
  char code[3];
  ReplyKind kind;
  ReplyField value;  // what the reply reports: a frequency, a switch, a digit, a channel
  ReplyField mode;   // the memory's mode digit, after its frequency
  int min_length;    // characters before the ";": one past the last position read
};

// One row per kind the panel reads; the same in both dialects (a dialect reads some of them its
// own way). The information reply's positions are the layouts' (InformationLayout).
constexpr ReplyKindEntry REPLY_KINDS[] = {
    {"FA", ReplyKind::VFO_A, {2, 11}, NO_FIELD, 13},
    {"FB", ReplyKind::VFO_B, {2, 11}, NO_FIELD, 13},
    {"IF", ReplyKind::INFORMATION, NO_FIELD, NO_FIELD, 33},
    {"LK", ReplyKind::LOCK, {2, 1}, NO_FIELD, 3},
    {"MR", ReplyKind::MEMORY, {6, 11}, {17, 1}, 18},
    {"MD", ReplyKind::MODE, {2, 1}, NO_FIELD, 3},
    {"FR", ReplyKind::RX_FUNCTION, {2, 1}, NO_FIELD, 3},
    {"FT", ReplyKind::TX_FUNCTION, {2, 1}, NO_FIELD, 3},
    {"MC", ReplyKind::MEMORY_CHANNEL, {3, 2}, NO_FIELD, 5},
    {"RT", ReplyKind::RIT, {2, 1}, NO_FIELD, 3},
    {"XT", ReplyKind::XIT, {2, 1}, NO_FIELD, 3},
    {"SC", ReplyKind::SCAN, {2, 1}, NO_FIELD, 3},
    {"SP", ReplyKind::SPLIT, {2, 1}, NO_FIELD, 3},
    {"TX", ReplyKind::TRANSMITTING, NO_FIELD, NO_FIELD, 2},
    {"RX", ReplyKind::RECEIVING, NO_FIELD, NO_FIELD, 2},
};

struct FrequencyRange {
  int64_t min_hz;
  int64_t max_hz;
};

struct RadioModel {
  Dialect dialect;
  const char* name;                       // as --dialect and row 24 name it
  std::span<const CommandForm> commands;  // keyed by code, every code once, in order
  std::span<const ModeName> modes;
  std::span<const BurstStep> start_up;
  std::span<const BurstStep> reconnect;
  std::span<const InformationLayout> information_layouts;
  FrequencyRange range;
  int frequency_digits;          // of FA/FB and the information reply
  bool reports_by_itself;        // the radio sends reports once they are switched on
  int16_t reports_on_value;      // the AI value that switches reports on
  bool split_by_transmit_vfo;    // split is "transmit VFO differs" (FT), not a switch (SP)
  bool function_by_receive_vfo;  // A/B/M are chosen with FR (and FT), not FN
  int16_t memory_function;       // the function digit of the memory (FN2 / FR2)
  int16_t memory_function_also;  // another digit radios of the dialect report for it; -1: none
  uint8_t assumed_mode;          // the mode digit taken before the radio reports one (O steps on)
  int memory_channels;           // 0..memory_channels-1 may be selected with F9
  std::span<const ReplyKindEntry> replies;  // the kinds of reply the panel reads
  const char* refusal;                      // what the radio answers a command it refuses, or ""
};

// The replies with which radios of either dialect refuse a command: "?;", "E;", "O;" (the code
// without its ";").
constexpr char REFUSAL_CODES[] = "?EO";

const RadioModel& radio_model(Dialect dialect);
inline const RadioModel& classic_model() {
  return radio_model(Dialect::classic);
}

// The form of code in model, never null (a code outside the table has Encoding::none).
const CommandForm& command_form(const RadioModel& model, CommandCode code);
inline bool has_command(const RadioModel& model, CommandCode code) {
  return command_form(model, code).encoding != Encoding::none;
}
// The command's mnemonic (its first two letters), for messages: "LK"; "" for none.
std::string_view mnemonic_of(const RadioModel& model, CommandCode code);
// Whether a reply (its first characters, NUL-terminated) is of code's letters: "FR0" of CMD_FR.
bool reply_of(const RadioModel& model, CommandCode code, const char* reply);

// The mode of digit, or nullptr when the model does not know it.
const ModeName* mode_by_digit(const RadioModel& model, uint8_t digit);
const ModeName* mode_by_hamlib_name(const RadioModel& model, std::string_view name);
// The mode O steps to from digit: the next stepped mode, or the first when digit is none of them.
uint8_t next_stepped_mode(const RadioModel& model, uint8_t digit);
// The information layout of shape, or nullptr when the dialect has none.
const InformationLayout* information_layout(const RadioModel& model, LayoutShape shape);

// The value of a mode digit character ("0"-"9", "A"-"F"), or MODE_NOT_A_DIGIT.
constexpr uint8_t MODE_NOT_A_DIGIT = 0xFF;
uint8_t mode_digit_value(unsigned char ch);

// The dialect of a name ("classic", "newer"), for --dialect.
bool dialect_by_name(std::string_view name, Dialect& dialect);

}  // namespace hf

// What a reply or a keystroke makes happen beyond the state it changed: the commands to send, the
// parts of the panel to redraw, a prompt to open, the end of the program. The reply parser and the
// key dispatcher return this; the controller applies it, in this order: commands, row 24, titles,
// status, prompt, end.
#pragma once

#include <cstdint>
#include <string>

#include "base/command_codes.h"

namespace hf {

// The row-23 prompts. A copy from memory asks two questions; the VFO answered to the first one is
// carried by the kind of the second.
enum class PromptKind : uint8_t {
  none,
  vfo_a_frequency,   // F7
  vfo_b_frequency,   // F8
  memory_channel,    // F9
  copy_which_vfo,    // Alt+F7, first question: one key, A or B
  copy_memory_to_a,  // Alt+F7, second question, after A
  copy_memory_to_b,  // Alt+F7, second question, after B
};

// Who wrote the text row 24 shows (console/status_row.h keeps the row).
enum class RowWriter : uint8_t {
  none,         // blank, or the template
  port,         // the serial driver: a port that could not be opened, lost, back
  radio_quiet,  // the radio does not answer
  clients,      // a network client came, went or was refused
  transmitter,  // the transmitter keyed by a client, switched off, or left on for a client
  keyboard,     // pasted text that no prompt took
  rig,          // the rig-control link: what the radio lacks or refused
  radio_words,  // the radio model: a key its dialect lacks, a refused frequency or command, a
                // reply of no known layout, the dialect in use
};

// How long a note of the radio model stays on row 24.
constexpr int64_t NOTE_HOLD_MS = 4000;

// A message for row 24: who writes it, the text, and how long it stays (-1: until replaced).
struct StatusNote {
  RowWriter writer = RowWriter::none;
  std::string text;
  int64_t hold_ms = -1;
};

struct RadioModel;

struct Effects {
  CommandList commands;
  // The dialect the commands are written in; nullptr: the radio's own (the probe that tells the
  // dialects apart writes in the newer one).
  const RadioModel* dialect = nullptr;
  int16_t pause_units = 0;  // a pause on the line after each command, in pacing units
  // Row 24 now, and once an RX; among the commands is on the wire (the transmitter is off).
  StatusNote status;
  StatusNote when_unkeyed;
  bool redraw_titles = false;  // the row-0 titles, marking the radio's function_select
  bool redraw_status = false;  // every variable field of the panel
  PromptKind open_prompt = PromptKind::none;
  bool end_program = false;
  // An information reply no layout of the dialect fits was dropped (row 24 says so once).
  bool unplaced_information = false;
  // The first three characters of the reply that was applied ("FR0", "?"): for the dialect probe,
  // the commands the radio answered or refused, and its reports' switch.
  char reply_code[4] = {};
};

}  // namespace hf

// Which command a refusal ("?;", "E;", "O;") answers, and what the panel does about it. The radio
// answers in order and says nothing of a set it took, so the commands sent are kept until a reply
// shows that the radio is past them: a reply answers the oldest command of its own two letters
// still kept (and the radio took every command before that one); a refusal answers the oldest
// command kept. A command the radio has neither answered nor refused within ANSWER_WINDOW_MS was
// taken. Pure: the controller keeps the list and applies the effects.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "base/command_codes.h"
#include "base/effects.h"
#include "base/radio_model.h"
#include "base/radio_state.h"

namespace hf {

constexpr int64_t ANSWER_WINDOW_MS = 1000;
constexpr std::size_t KEPT_COMMANDS = 16;

struct SentCommand {
  Command command;
  int64_t sent_ms = 0;
};

struct SentCommands {
  std::deque<SentCommand> kept;
};

void note_sent(SentCommands& sent, const Command& command, int64_t now_ms);

// Whether the reply whose first characters are code ("?", "FA", "LK1") is a refusal.
bool is_refusal(const char* code);

// Takes the reply into account; for a refusal, the command it refuses (nullopt when no command
// is kept: the refusal of something the panel did not send).
std::optional<Command> note_answer(SentCommands& sent, const RadioModel& model, const char* code,
                                   int64_t now_ms);

// What a refused command makes happen: row 24 names it; what a key changed on the panel ahead of
// the radio goes back (a switch flipped), what the command touched is read again (never after a
// refused read: the radio has none), a copy waiting for its memory reply is given up.
// reports_refused is set when the radio refused its automatic reports.
Effects refusal_effects(const Command& refused, const std::string& text, RadioState& radio,
                        uint8_t& copy_target, bool& reports_refused);

}  // namespace hf

// Refusals matched to the commands they answer.
#include "core/refusals.h"

#include <string_view>

namespace hf {
namespace {

// For FA and FB the value 0 asks and 1 sets, so READ_VALUE does not decide there; IF and ID count
// as reads whatever their value.
bool is_read(const Command& c) {
  if (c.code == CMD_FA || c.code == CMD_FB) return c.value == 0;
  return c.code == CMD_IF || c.code == CMD_ID || c.value == READ_VALUE;
}

// Stops at the first command still inside the window, which relies on kept being in sending order.
// A command exactly ANSWER_WINDOW_MS old stays.
void drop_taken(SentCommands& sent, int64_t now_ms) {
  while (!sent.kept.empty() && now_ms - sent.kept.front().sent_ms > ANSWER_WINDOW_MS)
    sent.kept.pop_front();
}

// The switch a key flipped ahead of the radio, for the commands that carry one.
uint8_t RadioState::*switch_of(CommandCode code) {
  switch (code) {
    case CMD_LK:
      return &RadioState::lock_on;
    case CMD_RT:
      return &RadioState::rit_on;
    case CMD_XT:
      return &RadioState::xit_on;
    case CMD_SC:
      return &RadioState::scan_on;
    case CMD_SP:
      return &RadioState::split_on;
    default:
      return nullptr;
  }
}

}  // namespace

// At KEPT_COMMANDS the oldest gives way, so a seventeenth command pushes out the first.
void note_sent(SentCommands& sent, const Command& command, int64_t now_ms) {
  if (sent.kept.size() == KEPT_COMMANDS) sent.kept.pop_front();
  sent.kept.push_back({command, now_ms});
}

bool is_refusal(const char* code) {
  return code[0] != '\0' &&
         std::string_view(REFUSAL_CODES).find(code[0]) != std::string_view::npos && code[1] == '\0';
}

std::optional<Command> note_answer(SentCommands& sent, const RadioModel& model, const char* code,
                                   int64_t now_ms) {
  // Must come before the matching: with commands sent at 0 and 900, a refusal at 1100 then answers
  // the second, the first having passed its 1000 ms.
  drop_taken(sent, now_ms);
  if (is_refusal(code)) {
    if (sent.kept.empty()) return std::nullopt;
    // Copied, since pop_front destroys the element.
    const Command refused = sent.kept.front().command;
    sent.kept.pop_front();
    return refused;
  }
  const std::string_view letters(code, code[0] != '\0' && code[1] != '\0' ? 2 : 0);
  for (auto it = sent.kept.begin(); it != sent.kept.end(); ++it) {
    if (mnemonic_of(model, it->command.code) != letters) continue;
    // The match goes with everything before it: with MD, FA, IF kept, an FA reply leaves IF. The
    // erase invalidates it, hence the break; a reply that matches nothing leaves the list alone.
    sent.kept.erase(sent.kept.begin(), it + 1);
    break;
  }
  return std::nullopt;
}

Effects refusal_effects(const Command& refused, const std::string& text, RadioState& radio,
                        uint8_t& copy_target, bool& reports_refused) {
  Effects e;
  // Set before any early return, so every refusal is shown, a refused read too.
  e.status = {RowWriter::radio_words, "the radio refused " + text, NOTE_HOLD_MS};
  e.redraw_status = true;
  e.redraw_titles = true;
  const RadioModel& model = model_of(radio);
  if (refused.code == CMD_AI) {
    reports_refused = true;
    return e;
  }
  if (refused.code == CMD_MR) {
    copy_target = COPY_IDLE;
    return e;
  }
  if (is_read(refused)) return e;
  if (uint8_t RadioState::*flag = switch_of(refused.code)) {
    // The opposite of what was asked: a refused 1 puts the switch back to 0. Switches other than
    // the lock go on to the IF read below.
    radio.*flag = refused.value == 1 ? 0 : 1;
    // The lock is in no information reply: read on its own where the dialect can.
    if (refused.code == CMD_LK) {
      if (model.dialect == Dialect::newer) e.commands.push(CMD_LK, READ_VALUE, 0.0);
      return e;
    }
  }
  if (refused.code == CMD_FA || refused.code == CMD_FB) {
    e.commands.push(refused.code, 0, 0.0);
    return e;
  }
  // The rest is in the information reply: the operating frequency, mode, function, split,
  // RIT/XIT, scan and transmit.
  e.commands.push(CMD_IF, 0, 0.0);
  // These radios get both VFO choices read again, whichever of the two was refused, on top of the
  // IF read.
  if (model.split_by_transmit_vfo && (refused.code == CMD_FR || refused.code == CMD_FT)) {
    e.commands.push(CMD_FR, READ_VALUE, 0.0);
    e.commands.push(CMD_FT, READ_VALUE, 0.0);
  }
  return e;
}

}  // namespace hf

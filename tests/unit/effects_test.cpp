// The reply parser and the key dispatcher as pure steps: a state in, the same state changed and a
// list of effects out, with no controller, terminal or link behind them.
#include "base/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/key_codes.h"
#include "console/key_dispatcher.h"
#include "link/reply_parser.h"

namespace hf {
namespace {

std::vector<Command> commands(const Effects& e) {
  return {e.commands.begin(), e.commands.end()};
}

TEST(ReplyEffects, EachReplyKindSaysWhatFollows) {
  struct Case {
    const char* reply;
    uint8_t copy_target;
    std::vector<Command> sent;
    bool redraw;  // titles and status together
  };
  // After "MR0 " come 00, then 00007050000 Hz, then the mode digit: 7.05 goes out in the FA or FB
  // command and the last digit, 1 or 3, in the MD command. With an idle target the same reply
  // sends nothing and redraws, so the target alone decides between showing a channel and copying
  // it.
  const Case cases[] = {
      {"FB00014195000", COPY_IDLE, {}, false},  // VFO B, not the one in use
      {"IF00014195000  000+01501000502101", COPY_IDLE, {}, true},
      {"LK1", COPY_IDLE, {}, true},  // the lock is unknown until reported: drawn at once
      {"MR0 00000070500001", COPY_IDLE, {}, true},  // the memory box shows the channel's
      {"MR0 00000070500001",
       COPY_TO_VFO_B,
       {{CMD_FB, 1, 7.05}, {CMD_MD, 1, 0.0}, {CMD_FB, 0, 0.0}},
       false},
      {"MR0 00000070500003",
       COPY_TO_VFO_A,
       {{CMD_FA, 1, 7.05}, {CMD_MD, 3, 0.0}, {CMD_FA, 0, 0.0}},
       false},
      {"XY", COPY_TO_VFO_A, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    RadioState radio;
    uint8_t target = c.copy_target;
    const Effects e = parse_reply(c.reply, radio, target);
    EXPECT_EQ(commands(e), c.sent);
    EXPECT_EQ(e.redraw_titles, c.redraw);
    EXPECT_EQ(e.redraw_status, c.redraw);
    EXPECT_EQ(e.open_prompt, PromptKind::none);
    EXPECT_FALSE(e.end_program);
    // A copy that has sent its commands must be over: were the target left set, the next MR reply
    // would be copied too instead of shown.
    if (!c.sent.empty()) {
      EXPECT_EQ(target, COPY_IDLE);
    }
  }
}

// The information reply's state change includes the function in use following the operating
// frequency, before anything is drawn.
TEST(ReplyEffects, InformationReplyMakesTheFunctionInUseFollow) {
  RadioState radio;
  uint8_t target = COPY_IDLE;
  parse_reply("IF00014195000  000+01501000502101", radio, target);
  // Function 1 puts VFO B in use, so 14.195 lands there and VFO A keeps its initial 0.0.
  EXPECT_EQ(radio.function_select, 1);
  EXPECT_EQ(radio.vfo_b_mhz, 14.195);
  EXPECT_EQ(radio.vfo_a_mhz, 0.0);
}

TEST(ReplyEffects, OverlongReplyChangesNothing) {
  RadioState radio;
  uint8_t target = COPY_TO_VFO_A;
  // The first 18 characters alone would send three commands with this target, so only the total of
  // 268 can be why nothing happens. The target stays set and the copy stays pending.
  const std::string reply = "MR0 00000070500001" + std::string(250, '0');
  const Effects e = parse_reply(reply, radio, target);
  EXPECT_TRUE(e.commands.empty());
  EXPECT_EQ(target, COPY_TO_VFO_A);
}

// Dispatches one whole keystroke from a fresh ring. The ring must end empty, since a leftover scan
// byte of an extended key would be read as a key of its own. Changes to radio last from one press
// to the next.
Effects press(RadioState& radio, std::vector<uint8_t> keystroke) {
  ByteRing ring;
  for (uint8_t b : keystroke) ring_put(ring, b);
  const Effects e = dispatch_keystroke(ring, radio);
  EXPECT_EQ(ring_count(ring), 0);
  return e;
}

TEST(KeyEffects, KeysSendOpenAPromptOrEnd) {
  RadioState radio;
  Effects e = press(radio, {'s'});
  EXPECT_EQ(commands(e), (std::vector<Command>{{CMD_SC, 1, 0.0}}));
  EXPECT_TRUE(e.redraw_status);
  EXPECT_EQ(radio.scan_on, 1);

  for (const auto& [scan, kind] :
       {std::pair<uint8_t, PromptKind>{SCAN_F7, PromptKind::vfo_a_frequency},
        {SCAN_F8, PromptKind::vfo_b_frequency},
        {SCAN_F9, PromptKind::memory_channel},
        {SCAN_ALT_F7, PromptKind::copy_which_vfo}}) {
    e = press(radio, {PC_EXTENDED, scan});
    EXPECT_EQ(e.open_prompt, kind);
    EXPECT_TRUE(e.commands.empty());
    EXPECT_FALSE(e.redraw_status);  // the redraw comes with the answer
  }

  e = press(radio, {PC_EXTENDED, SCAN_F10});
  EXPECT_TRUE(e.end_program);
  EXPECT_FALSE(e.redraw_status);
}

TEST(KeyEffects, PromptAnswers) {
  struct Case {
    PromptKind kind;
    PromptStep step;
    const char* answer;
    std::vector<Command> sent;
    PromptKind next;
    // The target starts at 9, which no answer here writes, so 9 means it was left alone.
    uint8_t copy_target_after;
  };
  // Cancelled rows carry text that would be accepted if entered, so the step alone explains why
  // nothing is sent. A comma counts as the decimal point: "3,5" sends 3.5. Channel 12 is the
  // second field of MC but the third of MR.
  const Case cases[] = {
      {PromptKind::vfo_a_frequency, PromptStep::entered, "3,5", {{CMD_FA, 1, 3.5}}, {}, 9},
      {PromptKind::vfo_a_frequency, PromptStep::cancelled, "3.5", {}, {}, 9},
      {PromptKind::vfo_b_frequency, PromptStep::entered, "", {}, {}, 9},
      {PromptKind::memory_channel,
       PromptStep::entered,
       "12",
       {{CMD_MC, 12, 0.0}, {CMD_MR, 0, 12.0}},
       {},
       9},
      {PromptKind::memory_channel, PromptStep::cancelled, "12", {}, {}, 9},
      {PromptKind::copy_which_vfo, PromptStep::entered, "a", {}, PromptKind::copy_memory_to_a, 9},
      {PromptKind::copy_which_vfo, PromptStep::entered, "B", {}, PromptKind::copy_memory_to_b, 9},
      {PromptKind::copy_which_vfo, PromptStep::entered, "c", {}, {}, 9},
      {PromptKind::copy_memory_to_b, PromptStep::entered, "7", {{CMD_MR, 0, 7.0}}, {}, 1},
      {PromptKind::copy_memory_to_a, PromptStep::entered, "99", {}, {}, 0},
      {PromptKind::copy_memory_to_a, PromptStep::entered, "x", {}, {}, 9},
      {PromptKind::copy_memory_to_a, PromptStep::cancelled, "7", {}, {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " to prompt " + std::to_string(int(c.kind)));
    RadioState radio;
    uint8_t target = 9;
    const Effects e = answer_prompt(c.kind, c.step, c.answer, radio, target);
    EXPECT_EQ(commands(e), c.sent);
    EXPECT_EQ(e.open_prompt, c.next);
    // Choosing a VFO only leads on to the channel prompt, so the redraw waits for that one; an
    // answer that opens no further prompt redraws even when cancelled or refused.
    EXPECT_EQ(e.redraw_status, c.next == PromptKind::none);
    EXPECT_EQ(target, c.copy_target_after);
  }
}

}  // namespace
}  // namespace hf

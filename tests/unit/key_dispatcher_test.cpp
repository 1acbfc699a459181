// The key dispatcher: each binding's wire text and state change, the prompts on row 23 with their
// echo and limits, and keys that are unbound, incomplete or cut off by a signal.
#include "console/key_dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/panel_image.h"
#include "core/controller.h"
#include "fakes.h"

namespace hf {
namespace {

using testing::Rig;
using Bytes = std::vector<uint8_t>;
using Sent = std::vector<std::string>;

constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                  F10 = 68, UP = 72, DOWN = 80, ALT_F7 = 110;

Bytes ext(uint8_t scan) {
  return {0, scan};
}

void press(Rig& rig, const Bytes& keystroke) {
  for (uint8_t b : keystroke) ring_put(rig.c.key_ring, b);
}

// Dispatches one keystroke, with `typed` waiting in the terminal for its prompts, and runs the
// main loop until its prompts are answered.
void dispatch(Rig& rig, const Bytes& keystroke, const std::string& typed = "") {
  rig.terminal.type(typed);
  press(rig, keystroke);
  handle_key(rig.c);
  rig.answer_prompts();
}

// Every field, so that a key is seen to change its own field and nothing else.
auto fields(const RadioState& r) {
  return std::tuple(r.vfo_a_mhz, r.vfo_b_mhz, r.memory_mhz, r.operating_mhz, r.band_index,
                    r.rit_khz, r.rit_on, r.mode, r.memory_channel, r.scan_on, r.split_on,
                    r.receiving, r.xit_on, r.function_select, r.lock_on);
}

// The keystrokes of a letter key in both cases, or of one extended key.
std::vector<Bytes> letter(char upper) {
  return {{static_cast<uint8_t>(upper)}, {static_cast<uint8_t>(upper + 0x20)}};
}
std::vector<Bytes> extended(uint8_t scan) {
  return {ext(scan)};
}

struct BindingCase {
  std::vector<Bytes> keystrokes;
  uint8_t RadioState::*field;  // nullptr: the key changes no field
  uint8_t before;
  uint8_t after;
  const char* sent;
};

TEST(HandleKey, EachBindingSendsItsTextAndChangesOnlyItsField) {
  const BindingCase cases[] = {
      {letter('A'), nullptr, 0, 0, "FN0;"},
      {letter('B'), nullptr, 0, 0, "FN1;"},
      {letter('M'), nullptr, 0, 0, "FN2;"},
      {letter('R'), nullptr, 0, 0, "RC;"},
      {letter('V'), nullptr, 0, 0, "VR;"},
      {extended(F1), nullptr, 0, 0, "DN;"},
      {extended(F2), nullptr, 0, 0, "UP;"},
      {extended(F3), nullptr, 0, 0, "RD;"},
      {extended(F4), nullptr, 0, 0, "RU;"},
      {letter('L'), &RadioState::lock_on, 0, 1, "LK1;"},
      {letter('L'), &RadioState::lock_on, 1, 0, "LK0;"},
      {letter('L'), &RadioState::lock_on, 2, 1, "LK1;"},
      {letter('P'), &RadioState::split_on, 0, 1, "SP1;"},
      {letter('P'), &RadioState::split_on, 1, 0, "SP0;"},
      {letter('P'), &RadioState::split_on, 2, 1, "SP1;"},
      {letter('S'), &RadioState::scan_on, 0, 1, "SC1;"},
      {letter('S'), &RadioState::scan_on, 1, 0, "SC0;"},
      {letter('S'), &RadioState::scan_on, 2, 1, "SC1;"},
      {extended(F5), &RadioState::rit_on, 0, 1, "RT1;"},
      {extended(F5), &RadioState::rit_on, 1, 0, "RT0;"},
      {extended(F5), &RadioState::rit_on, 2, 1, "RT1;"},
      {extended(F6), &RadioState::xit_on, 0, 1, "XT1;"},
      {extended(F6), &RadioState::xit_on, 1, 0, "XT0;"},
      {extended(F6), &RadioState::xit_on, 2, 1, "XT1;"},
      {letter('T'), &RadioState::receiving, 17, 1, "RX;"},
      {letter('T'), &RadioState::receiving, 1, 0, "TX;"},
      {letter('T'), &RadioState::receiving, 0, 1, "RX;"},
      {letter('O'), &RadioState::mode, 0, 1, "MD1;"},
      {letter('O'), &RadioState::mode, 3, 4, "MD4;"},
      {letter('O'), &RadioState::mode, 5, 6, "MD6;"},
      {letter('O'), &RadioState::mode, 6, 1, "MD1;"},
      {letter('O'), &RadioState::mode, 9, 1, "MD1;"},
      {letter('O'), &RadioState::mode, 255, 1, "MD1;"},
  };
  for (const BindingCase& k : cases) {
    for (const Bytes& keystroke : k.keystrokes) {
      SCOPED_TRACE(std::string("key ") + std::to_string(keystroke.back()) + " -> " + k.sent);
      Rig rig;
      if (k.field) rig.c.radio.*k.field = k.before;
      RadioState expected = rig.c.radio;
      if (k.field) expected.*k.field = k.after;
      dispatch(rig, keystroke);
      EXPECT_EQ(rig.serial.sent, Sent{k.sent});
      EXPECT_EQ(fields(rig.c.radio), fields(expected));
      EXPECT_EQ(rig.c.copy_target, COPY_IDLE);
      EXPECT_EQ(ring_count(rig.c.key_ring), 0);
    }
  }
}

struct BandCase {
  uint8_t scan;
  uint8_t function_select;
  double before;
  double after;
  const char* sent;  // nullptr: nothing
};

TEST(HandleKey, ArrowsStepTheOperatingFrequencyOfTheVfoInUse) {
  const BandCase cases[] = {
      {UP, 0, 14.25, 15.25, "FA00015250000;"},
      {UP, 0, 28.5, 29.5, "FA00029500000;"},
      {UP, 0, 29.5, 0.5, "FA00000500000;"},
      {UP, 0, 29.0, 0.0, "FA00000000000;"},
      {DOWN, 0, 14.25, 13.25, "FA00013250000;"},
      {DOWN, 0, 1.5, 0.5, "FA00000500000;"},
      {DOWN, 0, 1.0, 30.0, "FA00030000000;"},
      {DOWN, 0, 0.5, 29.5, "FA00029500000;"},
      {UP, 1, 7.05, 8.05, "FB00008050000;"},
      {DOWN, 1, 7.05, 6.05, "FB00006050000;"},
      {UP, 2, 14.25, 14.25, nullptr},
      {DOWN, 2, 14.25, 14.25, nullptr},
      {UP, 3, 14.25, 14.25, nullptr},
  };
  for (const BandCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.scan) + " from " + std::to_string(k.before) + " function " +
                 std::to_string(k.function_select));
    Rig rig;
    rig.c.radio.function_select = k.function_select;
    rig.c.radio.operating_mhz = k.before;
    dispatch(rig, ext(k.scan));
    EXPECT_EQ(rig.c.radio.operating_mhz, k.after);
    EXPECT_EQ(rig.serial.sent, k.sent ? Sent{k.sent} : Sent{});
    // The redraw that ends the key copies the new frequency into the VFO in use.
    if (k.function_select < 2) {
      const double vfo = k.function_select == 0 ? rig.c.radio.vfo_a_mhz : rig.c.radio.vfo_b_mhz;
      EXPECT_EQ(vfo, k.after);
    }
  }
}

struct FrequencyCase {
  uint8_t scan;
  std::string typed;
  double vfo_a;
  double vfo_b;
  const char* sent;  // nullptr: nothing, and both VFOs stay at 9
};

TEST(HandleKey, TypedFrequencyIsStoredAndSentUnlessItIsNoFrequency) {
  const FrequencyCase cases[] = {
      {F7, "14.195\r", 14.195, 9.0, "FA00014195000;"},
      {F7, "14,195\r", 14.195, 9.0, "FA00014195000;"},  // a decimal comma
      {F7, "0\r", 0.0, 9.0, "FA00000000000;"},
      {F7, "\r", 9.0, 9.0, nullptr},        // an empty line
      {F7, "abc\r", 9.0, 9.0, nullptr},     // no number
      {F7, "-5\r", 9.0, 9.0, nullptr},      // a negative frequency
      {F7, "14.1\x1b", 9.0, 9.0, nullptr},  // Escape cancels
      {F7, "\x1b", 9.0, 9.0, nullptr},
      {F7, "  +2.5e1\r", 25.0, 9.0, "FA00025000000;"},
      {F7, "  +2.5e1kHz\r", 9.0, 9.0, nullptr},  // more than a number on the line
      {F7, std::string("1\0H2\r", 5), 12.0, 9.0, "FA00012000000;"},  // Up arrow ignored
      {F7, "1\t2\r", 12.0, 9.0, "FA00012000000;"},                   // control bytes ignored
      {F8, "7.05\r", 9.0, 7.05, "FB00007050000;"},
      {F8, "7,05\r", 9.0, 7.05, "FB00007050000;"},
      {F8, "\r", 9.0, 9.0, nullptr},
      {F8, "-0.1\r", 9.0, 9.0, nullptr},
      {F8, "\b\x1b", 9.0, 9.0, nullptr},
  };
  for (const FrequencyCase& k : cases) {
    SCOPED_TRACE(k.typed);
    Rig rig;
    rig.c.radio.vfo_a_mhz = rig.c.radio.vfo_b_mhz = 9.0;
    rig.c.radio.function_select = 2;  // the redraw copies nothing into a VFO
    dispatch(rig, ext(k.scan), k.typed);
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, k.vfo_a);
    EXPECT_EQ(rig.c.radio.vfo_b_mhz, k.vfo_b);
    EXPECT_EQ(rig.serial.sent, k.sent ? Sent{k.sent} : Sent{});
    EXPECT_TRUE(rig.terminal.keys.empty());
    EXPECT_FALSE(prompt_open(rig.c.prompt));
  }
}

// The conversion of a typed line to whole hertz at its edges, seen in the stored value and the
// command; nullopt: no frequency, nothing sent and VFO A left at 9.
TEST(HandleKey, TypedFrequencyConversionEdges) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {".5\r", 0.5},
      {"5.\r", 5.0},
      {"-.25e+1\r", std::nullopt},
      {"1e\r", std::nullopt},
      {"1E1\r", 10.0},
      {"25e-1\r", 2.5},
      {".\r", std::nullopt},
      {"-\r", std::nullopt},
      {"0x10\r", std::nullopt},
      {"inf\r", std::nullopt},
      {"nan\r", std::nullopt},
      {"-0\r", std::nullopt},
      {"1,5\r", 1.5},
      {"1,5,7\r", std::nullopt},
      {"\t 2 \r", 2.0},
      {"28.074\r", 28.074},    // through single precision this went out 1 Hz low
      {"24.915\r", 24.915},    // and this 1 Hz high
      {"29.9999995\r", 30.0},  // below the hertz: the nearest hertz
      {"14.0740004\r", 14.074},
      {"0.000000000000000000000000000000000000000000000000001e50\r", 0.1},
      {"1e999\r", std::nullopt},  // outside the range: refused
      {"30.000001\r", std::nullopt},
      {"14074\r", std::nullopt},  // kHz by habit
      {"99999999\r", std::nullopt},
  };
  for (const auto& [typed, value] : cases) {
    SCOPED_TRACE(typed);
    Rig rig;
    rig.c.radio.function_select = 2;
    rig.c.radio.vfo_a_mhz = 9.0;
    dispatch(rig, ext(F7), typed);
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, value.value_or(9.0));
    ASSERT_EQ(rig.serial.sent.size(), value ? 1u : 0u);
    if (!value) continue;
    char text[32];
    std::snprintf(text, sizeof text, "FA%011lld;", std::llround(*value * 1e6));
    EXPECT_EQ(rig.serial.sent[0], text);
  }
}

// A frequency outside the dialect's range, or too long for the command, is refused on row 24
// with the range; the VFO and the wire are left alone.
TEST(HandleKey, TypedFrequencyOutsideTheRangeIsRefusedWithTheRange) {
  const struct {
    Dialect dialect;
    const char* typed;
    const char* message;
  } cases[] = {
      {Dialect::classic, "30.1\r", "frequency refused: the radio takes 0 to 30 MHz"},
      {Dialect::classic, "99999999\r", "frequency refused: the radio takes 0 to 30 MHz"},
      {Dialect::newer, "0.01\r", "frequency refused: the radio takes 0.03 to 60 MHz"},
      {Dialect::newer, "1e12\r", "frequency refused: the radio takes 0.03 to 60 MHz"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    Rig rig;
    rig.c.radio.dialect = k.dialect;
    rig.c.radio.function_select = 2;
    rig.c.radio.vfo_b_mhz = 7.05;
    dispatch(rig, ext(F8), k.typed);
    EXPECT_TRUE(rig.serial.sent.empty());
    EXPECT_EQ(rig.c.radio.vfo_b_mhz, 7.05);
    EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(std::strlen(k.message))), k.message);
  }
}

// Escape, like every answer, blanks the prompt and redraws the panel (the redraw makes VFO A
// follow the operating frequency).
TEST(HandleKey, EscapeEndsThePromptWithTheRedraw) {
  for (const uint8_t scan : {F7, F8, F9, ALT_F7}) {
    SCOPED_TRACE(int{scan});
    Rig rig;
    paint_template(rig.c.screen);
    rig.c.radio.known = 0xFFFF;  // the radio has reported its state
    rig.c.radio.operating_mhz = 7.0;
    dispatch(rig, ext(scan), "1\x1b");
    EXPECT_TRUE(rig.serial.sent.empty());
    EXPECT_FALSE(prompt_open(rig.c.prompt));
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, 7.0);
    EXPECT_EQ(rig.row_text(1, 3, 8), " 7.00000");
    EXPECT_EQ(rig.row_text(23, 0, 10), std::string(10, ' '));
  }
}

struct ChannelCase {
  std::string typed;
  const char* sent;  // nullptr: nothing, and the channel stays 42
  uint8_t channel;
};

// The channel is selected and then read, so that the memory box shows its own frequency.
TEST(HandleKey, TypedChannelFrom0To99IsSetAndSent) {
  const ChannelCase cases[] = {
      {"99\r", "MC 99;MR0 99;", 99},
      {"0\r", "MC 00;MR0 00;", 0},
      {" 7th\r", "MC 07;MR0 07;", 7},
      {"100\r", nullptr, 42},
      {"-1\r", nullptr, 42},
      {"65536\r", nullptr, 42},
      {"99999999999\r", nullptr, 42},
      {"-99999999999\r", nullptr, 42},
      {"\r", nullptr, 42},
      {"abc\r", nullptr, 42},
      {"5\x1b", nullptr, 42},
      {"0x5\r", "MC 00;MR0 00;", 0},
  };
  for (const ChannelCase& k : cases) {
    SCOPED_TRACE(k.typed);
    Rig rig;
    rig.c.radio.memory_channel = 42;
    dispatch(rig, ext(F9), k.typed);
    std::string sent;
    for (const std::string& text : rig.serial.sent) sent += text;
    EXPECT_EQ(sent, k.sent ? k.sent : "");
    EXPECT_EQ(rig.c.radio.memory_channel, k.channel);
  }
}

struct CopyCase {
  std::string typed;
  uint8_t target_before;
  uint8_t target_after;
  const char* sent;  // nullptr: nothing
  std::string left;  // typed bytes the operation did not read
};

TEST(HandleKey, CopyMemoryAsksForTheVfoThenTheChannel) {
  const CopyCase cases[] = {
      {"b98\r", COPY_IDLE, COPY_TO_VFO_B, "MR0 98;", ""},
      {"A0\r", COPY_IDLE, COPY_TO_VFO_A, "MR0 00;", ""},
      {"a12\r", COPY_TO_VFO_B, COPY_TO_VFO_A, "MR0 12;", ""},
      {"B99\r", COPY_IDLE, COPY_TO_VFO_B, nullptr, ""},
      {"b-1\r", COPY_IDLE, COPY_TO_VFO_B, nullptr, ""},
      {"x98\r", COPY_IDLE, COPY_IDLE, nullptr, "98\r"},
      {"\r98\r", COPY_TO_VFO_B, COPY_TO_VFO_B, nullptr, "98\r"},
      {"\x1b"
       "98\r",
       COPY_TO_VFO_A, COPY_TO_VFO_A, nullptr, "98\r"},  // Escape at the first
      {"b4\x1b"
       "9\r",
       COPY_IDLE, COPY_IDLE, nullptr, "9\r"},      // and at the second
      {"b\r", COPY_IDLE, COPY_IDLE, nullptr, ""},  // no channel typed
      {"Axy\r", COPY_TO_VFO_B, COPY_TO_VFO_B, nullptr, ""},
  };
  for (const CopyCase& k : cases) {
    SCOPED_TRACE(k.typed);
    Rig rig;
    rig.c.copy_target = k.target_before;
    dispatch(rig, ext(ALT_F7), k.typed);
    EXPECT_EQ(rig.serial.sent, k.sent ? Sent{k.sent} : Sent{});
    EXPECT_EQ(rig.c.copy_target, k.target_after);
    EXPECT_EQ(std::string(rig.terminal.keys.begin(), rig.terminal.keys.end()), k.left);
  }
}

// An extended key answers the VFO question as a whole: the copy ends, and its scan code does not
// come back as a letter (the Down arrow's 80 is P, Insert's 82 is R, Alt+F5's 108 is l).
TEST(HandleKey, CopyAnsweredWithAnExtendedKeyEndsAndLeavesNothingBehind) {
  for (const uint8_t scan : {uint8_t{DOWN}, uint8_t{82}, uint8_t{108}}) {
    Rig rig;
    rig.terminal.press_extended(scan);
    dispatch(rig, ext(ALT_F7));
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(main_loop_pass(rig.c));
    EXPECT_TRUE(rig.serial.sent.empty()) << "scan code " << int{scan};
    EXPECT_EQ(rig.c.copy_target, COPY_IDLE);
    EXPECT_EQ(rig.c.radio.split_on, 0);
    EXPECT_FALSE(prompt_open(rig.c.prompt));
  }
}

TEST(HandleKey, UnboundAndIncompleteKeysOnlyRedraw) {
  const Bytes cases[] = {{'Q'},  {'q'}, {'5'},    {'\r'},  {0x1B},    {0xC1}, {0xE1},
                         {0xD0}, {0},   ext(133), ext(71), ext(0x1E), ext(0)};
  for (const Bytes& keystroke : cases) {
    SCOPED_TRACE(std::to_string(keystroke.size()) + " bytes ending " +
                 std::to_string(keystroke.back()));
    Rig rig;
    rig.c.radio.operating_mhz = 7.0;  // the redraw copies it into VFO A
    dispatch(rig, keystroke);
    EXPECT_TRUE(rig.serial.sent.empty());
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, 7.0);
    EXPECT_EQ(ring_count(rig.c.key_ring), 0);
    EXPECT_FALSE(rig.c.ended);
  }
}

TEST(HandleKey, ExitShutsDownWithoutRedraw) {
  Rig rig;
  rig.c.radio.operating_mhz = 7.0;
  rig.c.radio.receiving = 1;
  dispatch(rig, ext(F10));
  EXPECT_TRUE(rig.c.ended);
  EXPECT_EQ(rig.c.exit_code, 0);
  EXPECT_EQ(rig.serial.calls, std::vector<std::string>{"close"});
  EXPECT_EQ(rig.c.radio.vfo_a_mhz, 0.0);
}

// Keys already in key_ring when a prompt starts are not its input; they are dispatched after it.
TEST(HandleKey, PromptReadsTheTerminalNotTheKeysAlreadyTaken) {
  Rig rig;
  press(rig, ext(F7));
  press(rig, {'a'});
  rig.terminal.type("3.5\r");
  handle_key(rig.c);
  rig.answer_prompts();
  EXPECT_EQ(rig.serial.sent, Sent{"FA00003500000;"});
  ASSERT_EQ(ring_count(rig.c.key_ring), 1);
  handle_key(rig.c);
  EXPECT_EQ(rig.serial.sent, (Sent{"FA00003500000;", "FN0;"}));
}

// Types the next chunk at each wait and keeps the screen as it was when the wait began.
struct Typist {
  Typist(Rig& rig, std::vector<std::string> chunks) : rig(rig), chunks(std::move(chunks)) {
    rig.events.on_wait = [this](int) {
      // Once the prompts are answered the loop waits for the next key: that wait is no longer
      // the prompts'.
      if (prompt_open(this->rig.c.prompt)) {
        seen.push_back(this->rig.c.screen);
        presented.push_back(this->rig.terminal.shown);
      }
      if (next == this->chunks.size() || !prompt_open(this->rig.c.prompt)) {
        this->rig.events.signal = SIGHUP;
        return;
      }
      this->rig.terminal.type(this->chunks[next++]);
      return;
    };
  }
  Rig& rig;
  std::vector<std::string> chunks;
  size_t next = 0;
  std::vector<Screen> seen;
  std::vector<Screen> presented;  // what the terminal showed at each wait
};

std::string text_at(const Screen& s, int col, int row, int len) {
  std::string t;
  for (int i = 0; i < len; ++i) t.push_back(static_cast<char>(s.at(col + i, row).ch));
  return t;
}

struct PromptCase {
  uint8_t scan;
  std::vector<std::string> chunks;
  std::vector<std::pair<std::string, int>> questions;  // text and cursor column, in order
  int blank_length;
};

TEST(Prompts, TextCursorAndBlankOnRow23) {
  const PromptCase cases[] = {
      {F7, {"1\r"}, {{"VFO A: What Frequency? ", 24}}, 49},
      {F8, {"1\r"}, {{"VFO B: What Frequency? ", 24}}, 54},
      {F9, {"1\r"}, {{"SET MEM CHANNEL: Which one? ", 28}}, 65},
      {F7, {"14\x1b"}, {{"VFO A: What Frequency? ", 24}}, 49},
      {F8, {"\x1b"}, {{"VFO B: What Frequency? ", 24}}, 54},
      {F9, {"\x1b"}, {{"SET MEM CHANNEL: Which one? ", 28}}, 65},
      {ALT_F7, {"\x1b"}, {{"COPY MEM-->VFO X: Which VFO? (A or B) ", 38}}, 41},
      {ALT_F7, {"x"}, {{"COPY MEM-->VFO X: Which VFO? (A or B) ", 38}}, 41},
      {ALT_F7,
       {"a", "1\r"},
       {{"COPY MEM-->VFO X: Which VFO? (A or B) ", 38}, {"COPY MEM-->VFO X: Which Memory? ", 32}},
       41},
      {ALT_F7,
       {"B", "12\x1b"},
       {{"COPY MEM-->VFO X: Which VFO? (A or B) ", 38}, {"COPY MEM-->VFO X: Which Memory? ", 32}},
       41},
  };
  for (const PromptCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.scan) + " " + k.questions.back().first);
    Rig rig;
    Typist typist(rig, k.chunks);
    dispatch(rig, ext(k.scan));
    ASSERT_EQ(typist.seen.size(), k.questions.size());
    for (size_t i = 0; i < k.questions.size(); ++i) {
      const auto& [text, col] = k.questions[i];
      const Screen& s = typist.seen[i];
      const int len = static_cast<int>(text.size());
      EXPECT_EQ(text_at(s, 0, 23, len), text);
      for (int x = 0; x < len; ++x) EXPECT_EQ(s.at(x, 23).attr, ATTR_NORMAL) << x;
      EXPECT_EQ(s.cursor_col, col);
      EXPECT_EQ(s.cursor_row, 23);
      EXPECT_EQ(s.cursor, CursorShape::underline);
    }
    const Screen& after = rig.c.screen;
    EXPECT_EQ(text_at(after, 0, 23, k.blank_length), std::string(k.blank_length, ' '));
    for (int x = 0; x < k.blank_length; ++x) EXPECT_EQ(after.at(x, 23).attr, ATTR_NORMAL) << x;
    EXPECT_EQ(after.at(k.blank_length, 23), Cell{});  // exactly that many spaces
  }
}

// An answer longer than the question's blanking width leaves nothing of its echo on row 23,
// whether it is entered, erased or given up.
TEST(Prompts, ALongAnswerLeavesNothingOnRow23) {
  const std::string long_answer = "7.1234567890123456789012345678901234567890";
  const std::vector<std::string> endings[] = {
      {long_answer + "\x1b"},
      {long_answer + "\r"},
      {long_answer + std::string(long_answer.size(), '\b') + "\x1b"},
  };
  for (const auto& chunks : endings) {
    Rig rig;
    Typist typist(rig, chunks);
    dispatch(rig, ext(F8));
    for (int x = 0; x < SCREEN_COLS; ++x)
      EXPECT_EQ(rig.c.screen.at(x, 23).ch, x < 54 + 12 ? ' ' : 0) << x << " " << chunks[0].size();
  }
}

TEST(Prompts, EchoInNormalAttributeWithBackspace) {
  Rig rig;
  Typist typist(rig, {"\b14.x\b", "195\r"});
  dispatch(rig, ext(F7));
  ASSERT_EQ(typist.seen.size(), 2u);
  const Screen& s = typist.seen[1];  // after "\b14.x\b"
  EXPECT_EQ(text_at(s, 24, 23, 4), "14. ");
  for (int x = 24; x < 28; ++x) EXPECT_EQ(s.at(x, 23).attr, ATTR_NORMAL) << x;
  EXPECT_EQ(s.at(23, 23), Cell{});  // the gap after the prompt is left alone
  EXPECT_EQ(s.cursor_col, 27);
  EXPECT_EQ(typist.presented[1].at(24, 23).ch, '1');  // presented before the wait
  EXPECT_EQ(rig.serial.sent, Sent{"FA00014195000;"});
}

// A line takes 254 characters; later ones are refused until one is erased. The echo stops at
// column 79 and never wraps onto row 24.
TEST(Prompts, LineHolds254CharactersAndEchoStaysOnTheRow) {
  Rig rig;
  const std::string zeros(252, '0');
  Typist typist(rig, {zeros + "4256", "\b3\r"});
  dispatch(rig, ext(F9));
  ASSERT_EQ(typist.seen.size(), 2u);
  const Screen& s = typist.seen[1];
  EXPECT_EQ(text_at(s, 28, 23, 52), std::string(52, '0'));
  EXPECT_EQ(s.cursor_col, 79);
  EXPECT_EQ(s.cursor_row, 23);
  EXPECT_EQ(s.at(0, 24), Cell{});
  EXPECT_EQ(rig.serial.sent, (Sent{"MC 43;", "MR0 43;"}));
}

// While a prompt waits for the operator, the loop goes on: a reply that arrives is applied and
// drawn around the prompt, the clock keeps running, and row 23 and the cursor stay the prompt's.
TEST(Prompts, RepliesAndTheClockGoOnWhileAPromptIsOpen) {
  Rig rig;
  paint_template(rig.c.screen);
  std::vector<std::string> chunks = {"14."};
  int waits = 0;
  rig.events.on_wait = [&](int) {
    ++waits;
    if (waits == 1) {  // the prompt is open: a reply comes in and the clock turns a second
      rig.receive("IF00007050000  000+00000000502001;");
      rig.clock.now.tm_sec = 1;
      rig.terminal.type("2");
    } else if (waits == 2) {
      rig.terminal.type("5\r");
    } else {
      rig.events.signal = SIGHUP;
      return;
    }
    return;
  };
  press(rig, ext(F7));
  rig.terminal.type("14.");
  handle_key(rig.c);
  const int clock_reads = rig.clock.reads;
  // Runs until the loop waits with the operator's second chunk not yet typed.
  while (waits < 2 && main_loop_turn(rig.c)) {
  }
  ASSERT_TRUE(prompt_open(rig.c.prompt));
  EXPECT_EQ(rig.c.radio.operating_mhz, 7.05);     // the reply was applied
  EXPECT_EQ(rig.row_text(9, 33, 8), " 7.05000");  // and drawn
  EXPECT_GT(rig.clock.reads, clock_reads);        // the clock ran
  EXPECT_EQ(rig.terminal.shown.at(2, 15).ch, rig.c.screen.at(2, 15).ch);
  EXPECT_EQ(rig.row_text(23, 0, 23), "VFO A: What Frequency? ");
  EXPECT_EQ(rig.row_text(23, 24, 4), "14.2");
  EXPECT_EQ(rig.c.screen.cursor_col, 28);
  EXPECT_EQ(rig.c.screen.cursor_row, 23);
  EXPECT_EQ(ring_count(rig.c.receive.rx_ring), 0);
  rig.answer_prompts();
  EXPECT_EQ(rig.serial.sent, Sent{"FA00014250000;"});
}

struct CutCase {
  uint8_t scan;
  std::string typed;  // then a termination signal
};

TEST(Prompts, SignalDuringAPromptSendsNothing) {
  const CutCase cases[] = {{F7, "14"},   {F8, ""},        {F9, "5"},
                           {ALT_F7, ""}, {ALT_F7, "b12"}, {F7, std::string("1\0", 2)}};
  for (const CutCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.scan) + " " + k.typed);
    Rig rig;
    rig.c.radio.vfo_a_mhz = rig.c.radio.vfo_b_mhz = 9.0;
    rig.c.radio.memory_channel = 42;
    rig.c.radio.receiving = 1;  // or the ending would take the transmitter off the air
    dispatch(rig, ext(k.scan), k.typed);
    EXPECT_TRUE(rig.serial.sent.empty());
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, 9.0);
    EXPECT_EQ(rig.c.radio.vfo_b_mhz, 9.0);
    EXPECT_EQ(rig.c.radio.memory_channel, 42);
    EXPECT_NE(rig.c.events.pending_signal(), 0);
  }
}

}  // namespace
}  // namespace hf

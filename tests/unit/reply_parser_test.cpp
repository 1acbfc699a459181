// The reply parser: each reply kind's effect on the radio state, the row-0 titles and the panel,
// the memory-to-VFO copy, number fields, short replies, and overlong replies dropped whole; and
// in both dialects, the one-field replies the simulated radio writes read back as what it holds.
#include "link/reply_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/panel_image.h"
#include "console/status_panel.h"
#include "fakes.h"
#include "link/command_encoder.h"
#include "sim/transceiver.h"

namespace hf {
namespace {

using testing::Rig;

bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

::testing::AssertionResult same_state(const RadioState& got, const RadioState& want) {
  std::string diff;
  auto real = [&](const char* name, float g, float w) {
    if (!same(g, w)) diff += std::string(" ") + name + "=" + std::to_string(g);
  };
  auto whole = [&](const char* name, int g, int w) {
    if (g != w) diff += std::string(" ") + name + "=" + std::to_string(g);
  };
  real("vfo_a_mhz", got.vfo_a_mhz, want.vfo_a_mhz);
  real("vfo_b_mhz", got.vfo_b_mhz, want.vfo_b_mhz);
  real("memory_mhz", got.memory_mhz, want.memory_mhz);
  real("operating_mhz", got.operating_mhz, want.operating_mhz);
  whole("band_index", got.band_index, want.band_index);
  real("rit_khz", got.rit_khz, want.rit_khz);
  whole("rit_on", got.rit_on, want.rit_on);
  whole("mode", got.mode, want.mode);
  whole("memory_channel", got.memory_channel, want.memory_channel);
  whole("scan_on", got.scan_on, want.scan_on);
  whole("split_on", got.split_on, want.split_on);
  whole("receiving", got.receiving, want.receiving);
  whole("xit_on", got.xit_on, want.xit_on);
  whole("function_select", got.function_select, want.function_select);
  whole("lock_on", got.lock_on, want.lock_on);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs in" << diff;
}

// A state with every field distinct from what a reply would set by accident.
RadioState starting_state() {
  RadioState r;
  r.vfo_a_mhz = 1.5;
  r.vfo_b_mhz = 2.5;
  r.memory_mhz = 3.5;
  r.operating_mhz = 4.5;
  r.band_index = 4;
  r.rit_khz = 0.5f;
  r.rit_on = 1;
  r.mode = 5;
  r.memory_channel = 7;
  r.scan_on = 1;
  r.split_on = 0;
  r.receiving = 17;
  r.xit_on = 1;
  r.function_select = 2;
  r.lock_on = 0;
  return r;
}

// The information reply of the worked example: 14.195 MHz, RIT +150 Hz on, XIT off, channel 05,
// receiving, USB, VFO B, scan off, split on. Each override puts its text at its position.
std::string info_reply(const std::vector<std::pair<int, std::string>>& overrides = {}) {
  std::string r = "IF00014195000  000+01501000502101";
  for (const auto& [position, text] : overrides) r.replace(position, text.size(), text);
  return r + ";";
}

const char MEMORY_REPLY[] = "MR0 00000070500001;";  // 7.05 MHz at 6-16, mode digit 1 at 17

std::vector<Cell> cells_of(const std::string& text, uint8_t attr) {
  std::vector<Cell> cells;
  for (char ch : text) cells.push_back(Cell{static_cast<uint8_t>(ch), attr});
  return cells;
}

std::vector<Cell> cells_at(const Screen& s, int col, int row, std::size_t length) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < length; ++i) cells.push_back(s.at(col + static_cast<int>(i), row));
  return cells;
}

class ReplyParser : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.c.radio = starting_state();
    paint_template(rig.c.screen);
  }

  // Receives one reply and parses it, checking that exactly that reply was counted off.
  void apply(const std::string& reply) {
    rig.receive(reply);
    const int16_t before = rig.c.receive.pending_replies;
    handle_reply(rig.c);
    EXPECT_EQ(rig.c.receive.pending_replies, before - 1) << reply;
  }

  Rig rig;
};

struct StateCase {
  std::string reply;
  std::function<void(RadioState&)> change;  // what the reply does to starting_state()
};

// Replies that change fields only: nothing is drawn and nothing is sent.
TEST_F(ReplyParser, QuietRepliesChangeOnlyTheirFields) {
  const StateCase cases[] = {
      {"FA00014195000;", [](RadioState& r) { r.vfo_a_mhz = 14.195; }},
      {"FB00007050000;", [](RadioState& r) { r.vfo_b_mhz = 7.05; }},
      // Told by both letters: another second letter is another kind, or none.
      {"FX00007050000;", [](RadioState&) {}},
      {"F;", [](RadioState&) {}},
      {"FT1;", [](RadioState&) {}},
      {"LX1;", [](RadioState&) {}},
      {"LK2;", [](RadioState&) {}},
      {"L;", [](RadioState&) {}},
      {"IX;", [](RadioState&) {}},
      {"ZZ1;", [](RadioState&) {}},
      {";", [](RadioState&) {}},
  };
  for (const StateCase& c : cases) {
    SetUp();
    const Screen before = rig.c.screen;
    apply(c.reply);
    RadioState want = starting_state();
    c.change(want);
    EXPECT_TRUE(same_state(rig.c.radio, want)) << c.reply;
    EXPECT_TRUE(rig.c.screen.cells() == before.cells()) << c.reply;
    EXPECT_TRUE(rig.serial.sent.empty()) << c.reply;
    EXPECT_EQ(rig.c.copy_target, COPY_IDLE);
  }
}

TEST_F(ReplyParser, LockReplyClearsTheLock) {
  rig.c.radio.lock_on = 1;
  apply("LK0;");
  EXPECT_EQ(rig.c.radio.lock_on, 0);
}

// The worked example in full: the fields, then draw_status, which makes VFO B follow.
RadioState example_state() {
  RadioState r = starting_state();
  r.operating_mhz = 14.195;
  r.band_index = 14;
  r.rit_khz = 0.15f;
  r.rit_on = 1;
  r.xit_on = 0;
  r.memory_channel = 5;
  r.receiving = 1;
  r.mode = 2;
  r.function_select = 1;
  r.scan_on = 0;
  r.split_on = 1;
  r.vfo_b_mhz = 14.195;
  return r;
}

TEST_F(ReplyParser, InformationReplySetsEveryField) {
  const StateCase cases[] = {
      {info_reply(), [](RadioState&) {}},
      {info_reply({{18, "-0150"}}), [](RadioState& r) { r.rit_khz = -0.15f; }},
      {info_reply({{18, "+0000"}}), [](RadioState& r) { r.rit_khz = 0.0f; }},
      // The offset as kHz with a point ("+0.150", one character longer): every field after it is
      // read one place on, never one place off.
      {info_reply({{18, "+0.1501000502101"}}), [](RadioState&) {}},
      {info_reply({{18, "-1.2300000203000"}}),
       [](RadioState& r) {
         r.rit_khz = -1.23f;
         r.rit_on = 0;
         r.memory_channel = 2;
         r.mode = 3;
         r.function_select = 0;
         r.split_on = 0;
         r.operating_mhz = r.vfo_a_mhz = 14.195;
         r.vfo_b_mhz = starting_state().vfo_b_mhz;
       }},
      {info_reply({{28, "1"}}), [](RadioState& r) { r.receiving = 0; }},
      {info_reply({{28, "x"}}), [](RadioState& r) { r.receiving = 0; }},
      {info_reply({{29, "7"}}), [](RadioState& r) { r.mode = 7; }},
      {info_reply({{26, "99"}}), [](RadioState& r) { r.memory_channel = 99; }},
      {info_reply({{26, "z9"}}), [](RadioState& r) { r.memory_channel = (74 * 10 + 9) % 256; }},
      // Switch characters other than 0 and 1 leave each flag as it was.
      {info_reply({{23, "x"}, {24, "x"}, {31, "x"}, {32, "x"}}),
       [](RadioState& r) {
         r.rit_on = 1;
         r.xit_on = 1;
         r.scan_on = 1;
         r.split_on = 0;
       }},
      {info_reply({{23, "0"}, {24, "1"}, {31, "1"}, {32, "0"}}),
       [](RadioState& r) {
         r.rit_on = 0;
         r.xit_on = 1;
         r.scan_on = 1;
         r.split_on = 0;
       }},
      {info_reply({{2, "00007050000"}, {30, "0"}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_a_mhz = 7.05;
         r.vfo_b_mhz = 2.5;
         r.band_index = 7;
         r.function_select = 0;
       }},
      // The frequency is the nine digits at 4-12, whatever 2-3 and 13-14 hold.
      {info_reply({{2, "99"}}), [](RadioState&) {}},
      {info_reply({{4, "029999000"}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 29.999;
         r.band_index = 29;
       }},
      // A tuning step at 13-16 and the offset's sign at 17 with five digits at 18-22.
      {info_reply({{13, "0010"}, {17, "+00150"}}), [](RadioState&) {}},
      {info_reply({{13, "1000"}, {17, "-00150"}}), [](RadioState& r) { r.rit_khz = -0.15f; }},
      {info_reply({{13, "0500"}, {17, "+09990"}}), [](RadioState& r) { r.rit_khz = 9.99f; }},
      {info_reply({{2, "00007050000"}, {13, "0010"}, {17, "+00000"}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 7.05;
         r.band_index = 7;
         r.rit_khz = 0.0f;
       }},
      {info_reply({{2, "00014074000"}, {13, "0010"}}),
       [](RadioState& r) { r.operating_mhz = r.vfo_b_mhz = 14.074; }},
      // A sign at 17 without five digits after it is not the offset's: 18-22 are read as before.
      {info_reply({{17, "-+0150"}}), [](RadioState&) {}},
      // NaN, infinity and hexadecimal are no number, or stop where the classic conversion does.
      {info_reply({{4, "nan        "}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 0.0;
         r.band_index = 0;
       }},
      {info_reply({{4, "infinity   "}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 0.0;
         r.band_index = 0;
       }},
      {info_reply({{4, "0x1p30     "}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 0.0;
         r.band_index = 0;
       }},
      {info_reply({{4, "  705e+04"}}),
       [](RadioState& r) {
         r.operating_mhz = r.vfo_b_mhz = 7.05;
         r.band_index = 7;
       }},
  };
  for (const StateCase& c : cases) {
    SetUp();
    apply(c.reply);
    RadioState want = example_state();
    c.change(want);
    EXPECT_TRUE(same_state(rig.c.radio, want)) << c.reply;
  }
}

// A reply that ends before the last position its kind reads changes nothing and sends nothing,
// even with a copy armed; one character more and it is read.
TEST_F(ReplyParser, ShortRepliesAreDroppedWhole) {
  const std::string information = info_reply();
  const std::string memory = MEMORY_REPLY;
  const std::string cases[] = {
      information.substr(0, 32) + ";", "IF;", "FA0001419500;", "FB;",   "FA7;",
      memory.substr(0, 17) + ";",      "M;",  "LK;",           "MC 5;", "MD;",
  };
  for (const uint8_t copy : {COPY_IDLE, COPY_TO_VFO_A}) {
    for (const std::string& reply : cases) {
      SetUp();
      rig.serial.sent.clear();
      rig.c.copy_target = copy;
      const Screen before = rig.c.screen;
      apply(reply);
      EXPECT_TRUE(same_state(rig.c.radio, starting_state())) << reply;
      EXPECT_TRUE(rig.c.screen.cells() == before.cells()) << reply;
      EXPECT_TRUE(rig.serial.sent.empty()) << reply;
      EXPECT_EQ(rig.c.copy_target, copy) << reply;
    }
  }
  SetUp();
  apply(information.substr(0, 33) + ";");
  EXPECT_EQ(rig.c.radio.operating_mhz, 14.195);
  apply("LK1;");
  EXPECT_EQ(rig.c.radio.lock_on, 1);
}

// What radios in their automatic-information modes send, one field a reply: each sets its own
// field and redraws, and none is taken for a memory or VFO B reply (a copy stays armed, nothing
// is sent).
TEST_F(ReplyParser, SingleFieldRepliesSetTheirOwnField) {
  struct Case {
    std::string reply;
    std::function<void(RadioState&)> change;
    bool drawn;  // draw_status ran: the memory frequency follows the operating one
  };
  const Case cases[] = {
      {"MD2;", [](RadioState& r) { r.mode = 2; }, true},
      {"MD0;", [](RadioState&) {}, false},
      {"MC 05;", [](RadioState& r) { r.memory_channel = 5; }, true},
      {"MC 5x;", [](RadioState&) {}, false},
      {"RT0;", [](RadioState& r) { r.rit_on = 0; }, true},
      {"XT0;", [](RadioState& r) { r.xit_on = 0; }, true},
      {"SC0;", [](RadioState& r) { r.scan_on = 0; }, true},
      {"SP1;", [](RadioState& r) { r.split_on = 1; }, true},
      {"TX0;", [](RadioState& r) { r.receiving = 0; }, true},
      {"TX;", [](RadioState& r) { r.receiving = 0; }, true},
      {"RX;", [](RadioState& r) { r.receiving = 1; }, true},
      {"FT1;", [](RadioState&) {}, false},
      // The function received on brings its stored frequency to the operating one.
      {"FR0;",
       [](RadioState& r) {
         r.function_select = 0;
         r.operating_mhz = 1.5;
         r.band_index = 1;
       },
       true},
      {"FR1;",
       [](RadioState& r) {
         r.function_select = 1;
         r.operating_mhz = 2.5;
         r.band_index = 2;
       },
       true},
      {"FR3;", [](RadioState&) {}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    rig.serial.sent.clear();
    rig.c.copy_target = COPY_TO_VFO_A;
    apply(c.reply);
    RadioState want = starting_state();
    c.change(want);
    if (c.drawn && want.function_select == 2) want.memory_mhz = want.operating_mhz;
    EXPECT_TRUE(same_state(rig.c.radio, want)) << c.reply;
    EXPECT_TRUE(rig.serial.sent.empty()) << c.reply;
    EXPECT_EQ(rig.c.copy_target, COPY_TO_VFO_A) << c.reply;
  }
  SetUp();
  apply("FR1;");
  EXPECT_EQ(cells_at(rig.c.screen, 24, 0, 5), cells_of("VFO_B", ATTR_ACTIVE));
  EXPECT_EQ(rig.row_text(9, 12, 6), "VFO B ");
}

// Each report makes known the fields it carries, and no other: the panel shows the rest as unknown.
// A VFO's frequency is the operating one for certain only once the function has been reported.
TEST_F(ReplyParser, ReportsMakeTheirFieldsKnown) {
  constexpr uint16_t INFO = KNOWN_OPERATING | KNOWN_RIT_OFFSET | KNOWN_RIT_ON | KNOWN_XIT |
                            KNOWN_CHANNEL | KNOWN_RX_TX | KNOWN_MODE | KNOWN_FUNCTION | KNOWN_SCAN |
                            KNOWN_SPLIT;
  struct Case {
    std::vector<std::string> replies;
    uint16_t known;
  } cases[] = {
      {{info_reply()}, INFO | KNOWN_VFO_B},  // VFO B in use: its stored frequency follows
      {{info_reply({{31, "x"}})}, (INFO & ~KNOWN_SCAN) | KNOWN_VFO_B},
      {{"FA00007074000;"}, KNOWN_VFO_A},
      {{"FB00007074000;"}, KNOWN_VFO_B},
      {{MEMORY_REPLY}, KNOWN_MEMORY},
      {{"MD2;"}, KNOWN_MODE},
      {{"MD0;"}, 0},
      {{"MC 05;"}, KNOWN_CHANNEL},
      {{"RT0;"}, KNOWN_RIT_ON},
      {{"XT1;"}, KNOWN_XIT},
      {{"SC0;"}, KNOWN_SCAN},
      {{"SP1;"}, KNOWN_SPLIT},
      {{"SPx;"}, 0},
      {{"TX;"}, KNOWN_RX_TX},
      {{"RX;"}, KNOWN_RX_TX},
      {{"LK1;"}, KNOWN_LOCK},
      {{"FR0;"}, KNOWN_FUNCTION},
      {{"FA00007074000;", "FR0;"}, KNOWN_VFO_A | KNOWN_FUNCTION | KNOWN_OPERATING},
      {{"FR0;", "SP0;", "FA00007074000;"},
       KNOWN_VFO_A | KNOWN_FUNCTION | KNOWN_SPLIT | KNOWN_OPERATING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.replies));
    SetUp();
    for (const std::string& reply : c.replies) apply(reply);
    EXPECT_EQ(rig.c.radio.known, c.known);
  }
}

// A VFO reported on its own moves the operating frequency when it is the one received on, and
// the panel shows it; another VFO, or split, leaves the operating frequency alone.
TEST_F(ReplyParser, VfoReplyOfTheActiveVfoMovesTheOperatingFrequency) {
  struct Case {
    uint8_t function;
    uint8_t split;
    const char* reply;
    double operating_mhz;
  };
  const Case cases[] = {
      {0, 0, "FA00007074000;", 7.074},
      {1, 0, "FB00007074000;", 7.074},
      {0, 0, "FB00007074000;", 4.5},
      {1, 1, "FB00007074000;", 4.5},
  };
  for (const Case& c : cases) {
    SetUp();
    rig.c.radio.function_select = c.function;
    rig.c.radio.split_on = c.split;
    apply(c.reply);
    EXPECT_EQ(rig.c.radio.operating_mhz, c.operating_mhz) << c.reply;
  }
  EXPECT_EQ(rig.c.radio.vfo_b_mhz, 7.074);
  SetUp();
  rig.c.radio.function_select = 0;
  apply("FA00007074000;");
  EXPECT_EQ(rig.row_text(9, 33, 8), "--.-----") << "VFO A may not be the one in use";
  rig.c.radio.known |= KNOWN_FUNCTION | KNOWN_SPLIT;  // as an information reply makes them
  apply("FA00007074000;");
  EXPECT_EQ(rig.row_text(9, 33, 8), " 7.07400");
  EXPECT_EQ(rig.c.radio.band_index, 7);
}

TEST_F(ReplyParser, InformationReplyMarksTheActiveFunction) {
  struct Titles {
    char function;
    const char* b_title;
    uint8_t a, b, memory;
  };
  const Titles cases[] = {
      {'0', "VFO B", ATTR_ACTIVE, ATTR_NORMAL, ATTR_NORMAL},
      {'1', "VFO_B", ATTR_NORMAL, ATTR_ACTIVE, ATTR_NORMAL},
      {'2', "VFO B", ATTR_NORMAL, ATTR_NORMAL, ATTR_ACTIVE},
  };
  for (const Titles& t : cases) {
    SetUp();
    apply(info_reply({{30, std::string(1, t.function)}}));
    const Screen& s = rig.c.screen;
    EXPECT_EQ(cells_at(s, 6, 0, 5), cells_of("VFO A", t.a)) << t.function;
    EXPECT_EQ(cells_at(s, 24, 0, 5), cells_of(t.b_title, t.b)) << t.function;
    EXPECT_EQ(cells_at(s, 48, 0, 6), cells_of("Memory", t.memory)) << t.function;
  }
}

TEST_F(ReplyParser, InformationReplyWithUnknownFunctionKeepsTheTitles) {
  put_text(rig.c.screen, 24, 0, "VFO_B", ATTR_ACTIVE);
  const Screen before = rig.c.screen;
  apply(info_reply({{30, "3"}}));
  EXPECT_EQ(rig.c.radio.function_select, 3);
  EXPECT_EQ(cells_at(rig.c.screen, 0, 0, SCREEN_COLS), cells_at(before, 0, 0, SCREEN_COLS));
}

// The panel is redrawn from the new state: the operating frequency, VFO B following it, the band
// marker at 14 MHz and the receive indicator.
TEST_F(ReplyParser, InformationReplyRedrawsThePanel) {
  apply(info_reply());
  EXPECT_EQ(rig.row_text(9, 33, 8), "14.19500");
  EXPECT_EQ(rig.row_text(1, 21, 8), "14.19500");
  EXPECT_EQ(rig.row_text(6, 31, 1), "\x18");
  EXPECT_EQ(rig.row_text(12, 6, 2), "RX");
  EXPECT_EQ(rig.row_text(9, 12, 6), "VFO B ");
}

TEST_F(ReplyParser, MemoryReplyCompletesAPendingCopy) {
  struct CopyCase {
    uint8_t copy_target;
    std::string reply;
    std::vector<std::string> sent;
    double memory_mhz;
    uint8_t copy_target_after;
  };
  // A finished copy reads the VFO it set back.
  const CopyCase cases[] = {
      {COPY_TO_VFO_A, MEMORY_REPLY, {"FA00007050000;", "MD1;", "FA;"}, 3.5, COPY_IDLE},
      {COPY_TO_VFO_B, MEMORY_REPLY, {"FB00007050000;", "MD1;", "FB;"}, 3.5, COPY_IDLE},
      {COPY_TO_VFO_B, "MR1 12000140950003;", {"FB00014095000;", "MD3;", "FB;"}, 3.5, COPY_IDLE},
      {COPY_TO_VFO_B, "MX0 12000140950003;", {}, 3.5, COPY_TO_VFO_B},  // no memory reply
      {2, MEMORY_REPLY, {}, 3.5, 2},
  };
  for (const CopyCase& c : cases) {
    SetUp();
    rig.serial.sent.clear();
    rig.c.copy_target = c.copy_target;
    const Screen before = rig.c.screen;
    apply(c.reply);
    RadioState want = starting_state();
    want.memory_mhz = c.memory_mhz;
    EXPECT_EQ(rig.serial.sent, c.sent) << c.reply;
    EXPECT_TRUE(same_state(rig.c.radio, want)) << c.reply;
    EXPECT_EQ(rig.c.copy_target, c.copy_target_after) << c.reply;
    EXPECT_TRUE(rig.c.screen.cells() == before.cells()) << c.reply;
  }
}

// With no copy armed a memory reply is the channel's own frequency, drawn in the memory box at
// once (F9 asks for it after selecting the channel).
TEST_F(ReplyParser, MemoryReplyWithoutACopyFillsTheMemoryBox) {
  rig.c.radio.function_select = 0;
  rig.c.radio.operating_mhz = rig.c.radio.vfo_a_mhz = 14.195;
  apply(MEMORY_REPLY);
  EXPECT_EQ(rig.c.radio.memory_mhz, 7.05);
  EXPECT_EQ(rig.c.radio.vfo_a_mhz, 14.195);
  EXPECT_EQ(rig.row_text(1, 51, 8), " 7.05000");
  EXPECT_TRUE(rig.serial.sent.empty());
}

// The simulated radio writes its one-field reports by the forms of the dialect's commands; the
// parser reads them at the positions of the model's reply table. Set by the panel's own commands
// and reported one field a reply, every field must come out as the radio holds it.
TEST(OneFieldReplies, ReadBackAsTheRadioHoldsThem) {
  struct Step {
    CommandCode code;
    int16_t value;
    double number;
  };
  // Each dialect sends those it has: FN, SP are classic; FR, FT newer.
  const Step steps[] = {
      {CMD_AI, 0, 0.0},  // value: the model's
      {CMD_FA, 1, 7.123456}, {CMD_FB, 1, 21.0305}, {CMD_MD, 3, 0.0}, {CMD_RT, 1, 0.0},
      {CMD_XT, 1, 0.0},      {CMD_SC, 1, 0.0},     {CMD_MC, 7, 0.0}, {CMD_MR, 0, 7.0},
      {CMD_FN, 1, 0.0},      {CMD_FR, 1, 0.0},     {CMD_SP, 1, 0.0}, {CMD_FT, 0, 0.0},
      {CMD_LK, 1, 0.0},      {CMD_TX, 0, 0.0},
  };
  for (const Dialect dialect : {Dialect::classic, Dialect::newer}) {
    const RadioModel& model = radio_model(dialect);
    SCOPED_TRACE(model.name);
    sim::RadioStyle style;
    style.reporting = sim::Reporting::INDIVIDUAL;
    style.dialect = dialect;
    sim::Transceiver radio(sim::factory_state(), style);
    Rig rig;
    rig.c.radio.dialect = dialect;
    std::string replies;
    for (const Step& step : steps) {
      const int16_t value = step.code == CMD_AI ? model.reports_on_value : step.value;
      const CommandText text = command_text(model, step.code, value, step.number);
      if (text.empty()) continue;
      radio.feed(text.text);
      const std::string reply = radio.take_output();
      EXPECT_EQ(reply.find("?;"), std::string::npos) << text.text << " refused";
      replies += reply;
    }
    ASSERT_TRUE(rig.receive_all(replies)) << replies;
    const sim::TransceiverState& s = radio.state();
    const RadioState& r = rig.c.radio;
    EXPECT_EQ(r.vfo_a_mhz, s.vfo_a_hz / 1e6) << replies;
    EXPECT_EQ(r.vfo_b_mhz, s.vfo_b_hz / 1e6);
    EXPECT_EQ(r.memory_mhz, s.memory[7].hz / 1e6);
    EXPECT_EQ(r.mode, s.mode);
    EXPECT_EQ(r.memory_channel, s.channel);
    EXPECT_EQ(r.function_select, s.function);
    EXPECT_EQ(r.rit_on, s.rit_on ? 1 : 0);
    EXPECT_EQ(r.xit_on, s.xit_on ? 1 : 0);
    EXPECT_EQ(r.scan_on, s.scan_on ? 1 : 0);
    EXPECT_EQ(r.lock_on, s.lock_on ? 1 : 0);
    EXPECT_EQ(r.split_on, dialect == Dialect::newer ? s.tx_function != s.function : s.split_on);
    EXPECT_EQ(r.receiving, s.transmitting ? 0 : 1);
  }
}

TEST(ParseNumberField, ConvertsExactlyTheFieldAndScales) {
  struct Case {
    std::string text;
    int16_t scale;
    int16_t length;
    double value;
  };
  const Case cases[] = {
      {"+0150", 0, 5, 0.15},
      {"-0150", 0, 5, -0.15},
      {"00014195000", 1, 11, 14.195},
      {"123", 2, 3, 123.0},
      {"12345", 2, 3, 123.0},  // only length characters are read
      {std::string("12\0"
                   "34",
                   5),
       2, 5, 12.0},                         // a NUL inside ends the number
      {"014195000  +0150", 1, 11, 14.195},  // trailing spaces end it too
      {"  42x", 2, 5, 42.0},
      {"abc", 1, 3, 0.0},
      {"123", 2, 0, 0.0},
      {"123", 2, -4, 0.0},
      {"inf", 2, 3, 0.0},  // the classic conversion knows no infinity, NaN or hexadecimal
      {"infinity", 2, 8, 0.0},
      {"-INF", 2, 4, 0.0},
      {"nan", 2, 3, 0.0},
      {"0x1p3", 2, 5, 0.0},
      {"0x10", 2, 4, 0.0},
      {" \t\n+7", 2, 5, 7.0},  // leading blanks
      {"15e2", 0, 4, 1.5},
      {"-2.5E-1", 2, 7, -0.25},
      {"1e", 2, 2, 1.0},
      {"1e400", 2, 5, HUGE_VAL},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(parse_number_field(c.text.data(), c.scale, c.length), c.value) << c.text;
  }
}

// A reply the line cannot hold is dropped whole: neither its start nor its tail is applied, and
// the reply after it is.
TEST_F(ReplyParser, OverlongReplyIsDroppedWhole) {
  struct Case {
    std::size_t length;
    bool applied;
  };
  const Case cases[] = {{254, true}, {255, false}, {300, false}, {600, false}};
  for (const Case& c : cases) {
    SetUp();
    // Its head would set VFO B; from character 255 on it reads as a lock reply.
    std::string reply = "FB00007050000";
    reply.resize(255, 'x');
    reply += "LK1";
    reply.resize(c.length, 'x');
    ASSERT_TRUE(rig.receive_all(reply + ";FA00014195000;")) << c.length;
    EXPECT_EQ(rig.c.radio.vfo_b_mhz, c.applied ? 7.05 : 2.5) << c.length;
    EXPECT_EQ(rig.c.radio.lock_on, 0) << c.length;
    EXPECT_EQ(rig.c.radio.vfo_a_mhz, 14.195) << c.length;
    EXPECT_FALSE(rig.c.receive.dropping_overlong_reply);
    EXPECT_EQ(rig.c.receive.pending_replies, 0);
    EXPECT_EQ(ring_count(rig.c.receive.rx_ring), 0);
  }
}

// Only a full ring without any ";" is deaf.
TEST(DiscardDeafRing, TakesOnlyAFullRingWithoutAReply) {
  struct Case {
    std::string bytes;
    bool discards;
  };
  const Case cases[] = {
      {std::string(254, 'x'), false},
      {std::string(255, 'x'), true},
      {std::string(200, 'x') + ";" + std::string(54, 'x'), false},
      {std::string(254, 'x') + ";", false},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (unsigned char b : c.bytes) receive_byte(rig.c.receive, b);
    EXPECT_EQ(discard_deaf_ring(rig.c), c.discards) << c.bytes.size();
    EXPECT_EQ(rig.c.receive.dropping_overlong_reply, c.discards);
    EXPECT_EQ(ring_count(rig.c.receive.rx_ring), c.discards ? 0 : static_cast<int>(c.bytes.size()));
  }
}

// Bytes lost from the ring (the count says a reply is there, the ring ends first): the partial
// reply is dropped and the count still goes down.
TEST_F(ReplyParser, ReplyCutShortByAnEmptyRingIsDropped) {
  for (char b : std::string("FA00014")) ring_put(rig.c.receive.rx_ring, static_cast<uint8_t>(b));
  rig.c.receive.pending_replies = 1;
  handle_reply(rig.c);
  EXPECT_TRUE(same_state(rig.c.radio, starting_state()));
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
  EXPECT_EQ(ring_count(rig.c.receive.rx_ring), 0);
}

}  // namespace
}  // namespace hf

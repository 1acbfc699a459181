// The newer dialect end to end inside the panel: the read-only probe that picks the dialect (with a
// fake clock), the keys' newer forms and the ones it lacks, and the replies only it sends (FR/FT
// split, hex mode digits, the information reply's layouts read by shape).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_dispatcher.h"
#include "console/panel_image.h"
#include "core/controller.h"
#include "fakes.h"
#include "link/reply_parser.h"

namespace hf {
namespace {

using testing::Rig;
using Sent = std::vector<std::string>;

std::string joined(const Sent& sent) {
  std::string text;
  for (const std::string& s : sent) text += s;
  return text;
}

// --- the probe ---------------------------------------------------------------------------------

constexpr const char* CLASSIC_START = "AI1;FA;FB;MR0 00;MD0;RC;IF;";
constexpr const char* NEWER_START = "FA;FB;FR;FT;MD;IF;AI2;AI;";

struct ProbeCase {
  const char* what;
  std::string answer;  // the radio's answer to ID;FR;
  int64_t wait_ms;     // then this much time passes
  const char* sent_after;
  Dialect dialect;
};

TEST(DialectProbe, ReadsFirstThenTheStartUpOfTheDialectFound) {
  const ProbeCase cases[] = {
      {"FR answered in kind", "ID019;FR0;", 0, NEWER_START, Dialect::newer},
      {"FR alone, before any time passes", "FR1;", 0, NEWER_START, Dialect::newer},
      {"FR refused", "ID019;?;", 0, CLASSIC_START, Dialect::classic},
      {"silence for the whole wait", "", PROBE_MS, CLASSIC_START, Dialect::classic},
      {"an identity only, then silence", "ID020;", PROBE_MS, CLASSIC_START, Dialect::classic},
      {"silence short of the wait: still asking", "", PROBE_MS - 1, "", Dialect::classic},
  };
  for (const ProbeCase& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.c.dialect_choice = DialectChoice::automatic;
    query_radio(rig.c);
    ASSERT_EQ(joined(rig.serial.sent), "ID;FR;");
    rig.serial.sent.clear();
    ASSERT_TRUE(rig.receive_all(k.answer));
    rig.clock.mono_ms += k.wait_ms;
    main_loop_pass(rig.c);
    EXPECT_EQ(joined(rig.serial.sent).substr(0, std::string(k.sent_after).size()), k.sent_after);
    if (*k.sent_after != '\0') {
      EXPECT_EQ(rig.c.radio.dialect, k.dialect);
    }
  }
}

// Nothing at start-up changes the radio: the newer start-up holds reads and the reports' switch
// only, never MD0;, RC; or a memory command.
TEST(DialectProbe, TheNewerStartUpOnlyReads) {
  for (const BurstStep& step : radio_model(Dialect::newer).start_up) {
    const bool read = step.value == READ_VALUE || step.code == CMD_FA || step.code == CMD_FB ||
                      step.code == CMD_IF || step.code == CMD_AI;
    EXPECT_TRUE(read) << step.code;
    if (step.code == CMD_MD) {
      EXPECT_EQ(step.value, READ_VALUE);
    }
    EXPECT_NE(step.code, CMD_RC);
    EXPECT_NE(step.code, CMD_MC);
    EXPECT_NE(step.code, CMD_MR);
    if (step.code == CMD_FA || step.code == CMD_FB) {
      EXPECT_EQ(step.value, 0);
    }
  }
}

// Keys are held while the dialect is asked, and go out in the dialect found.
TEST(DialectProbe, KeysWaitForTheDialect) {
  Rig rig;
  rig.c.dialect_choice = DialectChoice::automatic;
  query_radio(rig.c);
  ring_put(rig.c.key_ring, 'b');
  main_loop_pass(rig.c);
  EXPECT_EQ(joined(rig.serial.sent), "ID;FR;");
  ASSERT_TRUE(rig.receive_all("ID019;FR0;"));
  rig.serial.sent.clear();
  main_loop_pass(rig.c);
  EXPECT_EQ(joined(rig.serial.sent), "FR1;FT1;");
}

// After a reconnect another radio may stand there: the dialect is asked again, and the
// reconnect text of the dialect found follows (nothing that changes the radio).
TEST(DialectProbe, AskedAgainAfterAReconnect) {
  Rig rig;
  rig.c.dialect_choice = DialectChoice::automatic;
  query_radio(rig.c);
  ASSERT_TRUE(rig.receive_all("ID019;FR0;"));
  ASSERT_EQ(rig.c.radio.dialect, Dialect::newer);
  rig.serial.sent.clear();
  rig.serial.reconnected = true;
  main_loop_pass(rig.c);
  EXPECT_EQ(joined(rig.serial.sent), "ID;FR;");
  rig.serial.sent.clear();
  rig.clock.mono_ms += PROBE_MS;  // a classic radio now: FR; is not answered
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.c.radio.dialect, Dialect::classic);
  EXPECT_EQ(joined(rig.serial.sent), "AI1;FA;FB;IF;");
}

// --- the keys ----------------------------------------------------------------------------------

struct KeyCase {
  const char* what;
  std::vector<uint8_t> keystroke;
  std::string typed;  // for a prompt
  const char* sent;
  const char* row24;  // the start of row 24 afterwards, or nullptr for no message
};

constexpr uint8_t F5 = 63, F6 = 64, F8 = 66, F9 = 67, ALT_F7 = 110;

TEST(NewerDialectKeys, EachKeySendsTheNewerFormOrSaysItIsMissing) {
  const KeyCase cases[] = {
      {"A", {'a'}, "", "FR0;FT0;", nullptr},
      {"B", {'b'}, "", "FR1;FT1;", nullptr},
      {"M", {'m'}, "", "FR2;", nullptr},
      {"P on VFO A: transmit on B", {'p'}, "", "FT1;", nullptr},
      {"O from USB", {'o'}, "", "MD3;", nullptr},
      {"L", {'l'}, "", "LK10;", nullptr},
      {"S", {'s'}, "", "SC1;", nullptr},
      {"R", {'r'}, "", "RC;", nullptr},
      {"T", {'t'}, "", "TX;", nullptr},
      {"V has no newer form", {'v'}, "", "", "V: not available in the newer dialect"},
      {"F5", {0, F5}, "", "RT1;", nullptr},
      {"F6", {0, F6}, "", "XT1;", nullptr},
      {"F8 exact to the hertz", {0, F8}, "28.074\r", "FB00028074000;", nullptr},
      {"F8 above the range", {0, F8}, "61\r", "", "frequency refused: the radio takes 0.03 to 60"},
      {"F9 selects and reads the channel", {0, F9}, "5\r", "MC005;MR0005;", nullptr},
      {"Alt+F7 asks the channel", {0, ALT_F7}, "b7\r", "MR0007;", nullptr},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.c.radio.dialect = Dialect::newer;
    rig.c.radio.mode = 2;
    rig.c.radio.known = 0xFFFF;
    rig.c.radio.receiving = 1;
    rig.terminal.type(k.typed);
    for (uint8_t b : k.keystroke) ring_put(rig.c.key_ring, b);
    handle_key(rig.c);
    rig.answer_prompts();
    EXPECT_EQ(joined(rig.serial.sent), k.sent);
    const std::string row = rig.row_text(24);
    if (k.row24 != nullptr)
      EXPECT_EQ(row.substr(0, std::string(k.row24).size()), k.row24);
    else
      EXPECT_EQ(row, std::string(80, '\0'));  // nothing written there
  }
}

// O steps through the radio's modes from the one it reported, including those it reports only
// in the newer dialect; from a digit the model does not step through it starts again at LSB.
TEST(NewerDialectKeys, OStepsThroughTheRadiosModes) {
  const struct {
    uint8_t from;
    int16_t to;
  } cases[] = {{2, 3}, {6, 7}, {7, 9}, {9, 1}, {13, 1}, {8, 1}, {MODE_NOT_A_DIGIT, 1}};
  for (const auto& k : cases) {
    RadioState radio;
    radio.dialect = Dialect::newer;
    radio.mode = k.from;
    ByteRing keys;
    ring_put(keys, 'o');
    const Effects e = dispatch_keystroke(keys, radio);
    ASSERT_EQ(e.commands.size(), 1) << int{k.from};
    EXPECT_EQ(e.commands[0].value, k.to) << int{k.from};
  }
}

// Alt+F7 into the VFO not received on: the mode command sets the receive VFO's mode there, so
// the target is received on meanwhile and the radio put back as it was; the VFO set is read back.
TEST(NewerDialectKeys, MemoryCopyGivesTheTargetVfoTheChannelsMode) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  rig.c.radio.function_select = 0;
  rig.c.radio.tx_function = 1;  // split on
  rig.c.copy_target = COPY_TO_VFO_B;
  ASSERT_TRUE(rig.receive_all("MR0007000284000002;"));
  EXPECT_EQ(joined(rig.serial.sent), "FR1;FT1;FB00028400000;MD2;FR0;FT1;FB;");
  rig.serial.sent.clear();
  rig.c.copy_target = COPY_TO_VFO_A;
  ASSERT_TRUE(rig.receive_all("MR0009000140600003;"));
  EXPECT_EQ(joined(rig.serial.sent), "FA00014060000;MD3;FA;");
}

// --- the replies -------------------------------------------------------------------------------

struct InformationCase {
  const char* what;
  std::string reply;
  bool read;   // false: dropped whole
  double mhz;  // what it says when read
  float rit_khz;
  uint8_t mode;
  uint8_t function;
  uint8_t split;
};

TEST(NewerDialectReplies, InformationRepliesAreReadByTheLayoutTheirShapeFits) {
  const std::string blanks = "     ";
  const std::string tone = "0000";
  const InformationCase cases[] = {
      {"38 characters", "IF00028074000" + blanks + "-0150" + "000000D100" + tone + ";", true,
       28.074, -0.15f, 13, 1, 0},
      {"without the tone fields", "IF00007050000" + blanks + "+0000" + "0000003001;", true, 7.05,
       0.0f, 3, 0, 1},
      {"the tuning step and five digits",
       "IF00014074000" + std::string("0010") + "+00150" + "0000002000" + tone + ";", true, 14.074,
       0.15f, 2, 0, 0},
      {"the offset in kHz with a point",
       "IF00014074000" + blanks + "+0.150" + "0000002000" + tone + ";", true, 14.074, 0.15f, 2, 0,
       0},
      {"the memory reported as function 3, as one radio does",
       "IF00014074000" + blanks + "+0000" + "0000002300" + tone + ";", true, 14.074, 0.0f, 2, 2, 0},
      {"a letter where a digit must be",
       "IF0001407x000" + blanks + "+0000" + "0000002000" + tone + ";", false, 0, 0, 0, 0, 0},
      {"a length no layout has", "IF00014074000" + blanks + "+0000" + "0000002000" + tone + "00;",
       false, 0, 0, 0, 0, 0},
      {"a point where no layout has one",
       "IF00014074000" + blanks + "+00.00" + "0000002000" + tone + ";", false, 0, 0, 0, 0, 0},
  };
  for (const InformationCase& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.c.radio.dialect = Dialect::newer;
    paint_template(rig.c.screen);
    ASSERT_TRUE(rig.receive_all(k.reply));
    if (!k.read) {
      EXPECT_EQ(rig.c.radio.known, 0);
      EXPECT_EQ(rig.row_text(24, 0, 25), "an information reply of a");
      continue;
    }
    EXPECT_DOUBLE_EQ(rig.c.radio.operating_mhz, k.mhz);
    EXPECT_FLOAT_EQ(rig.c.radio.rit_khz, k.rit_khz);
    EXPECT_EQ(rig.c.radio.mode, k.mode);
    EXPECT_EQ(rig.c.radio.function_select, k.function);
    EXPECT_EQ(rig.c.radio.split_on, k.split);
  }
}

// The note about a reply of no known layout is given once.
TEST(NewerDialectReplies, AnUnplacedReplyIsNotedOnce) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  ASSERT_TRUE(rig.receive_all("IF0001407x000     +00000000000200000000;"));
  post_status(rig.c.status_row, rig.c.screen, RowWriter::port, "other");
  ASSERT_TRUE(rig.receive_all("IF0001407x000     +00000000000200000000;"));
  EXPECT_EQ(rig.row_text(24, 0, 5), "other");
}

// Split is the transmit VFO differing from the receive VFO; SP is no split there; every mode
// digit shows by its name and one the model lacks as unknown, never as the mode before it.
TEST(NewerDialectReplies, SplitFromFtAndModesByName) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  paint_template(rig.c.screen);
  ASSERT_TRUE(rig.receive_all("FR0;FT1;"));
  EXPECT_EQ(rig.c.radio.split_on, 1);
  ASSERT_TRUE(rig.receive_all("SP0;"));
  EXPECT_EQ(rig.c.radio.split_on, 1);
  ASSERT_TRUE(rig.receive_all("FR1;"));
  EXPECT_EQ(rig.c.radio.split_on, 0);
  ASSERT_TRUE(rig.receive_all("FR3;"));
  EXPECT_EQ(rig.c.radio.function_select, 2) << "the memory, as one radio reports it";
  const struct {
    const char* reply;
    const char* shown;
  } modes[] = {{"MD7;", "CWR"}, {"MD9;", "FSR"}, {"MDC;", "DTL"}, {"MDD;", "DTU"},
               {"MD8;", "???"}, {"MD0;", "???"}, {"MDx;", "???"}, {"MD3;", " CW"}};
  for (const auto& m : modes) {
    ASSERT_TRUE(rig.receive_all(m.reply));
    EXPECT_EQ(rig.row_text(1, 72, 3), m.shown) << m.reply;
  }
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// --- refusals ----------------------------------------------------------------------------------

struct RefusalCase {
  const char* what;
  Dialect dialect;
  std::vector<uint8_t> keys;  // pressed, each then answered by the radio's replies below
  std::string replies;
  const char* row24;   // the start of row 24
  const char* reread;  // what goes out after the refusal
};

TEST(Refusals, RowNamesTheRefusedCommandAndThePanelReadsAgain) {
  const RefusalCase cases[] = {
      {"a lock the radio has not", Dialect::newer, {'l'}, "?;", "the radio refused LK10;", "LK;"},
      {"a mode refused", Dialect::newer, {'o'}, "?;", "the radio refused MD3;", "IF;"},
      {"busy: O;", Dialect::newer, {'s'}, "O;", "the radio refused SC1;", "IF;"},
      {"classic: E; for a split", Dialect::classic, {'p'}, "E;", "the radio refused SP1;", "IF;"},
      {"answered, then a refusal of nothing kept",
       Dialect::newer,
       {'b'},
       "FR1;FT1;?;",
       "the radio refused a command",
       ""},
  };
  for (const RefusalCase& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.c.radio.dialect = k.dialect;
    rig.c.radio.mode = 2;
    rig.c.radio.known = 0xFFFF;
    for (uint8_t key : k.keys) ring_put(rig.c.key_ring, key);
    handle_key(rig.c);
    rig.serial.sent.clear();
    ASSERT_TRUE(rig.receive_all(k.replies));
    EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(std::string(k.row24).size())), k.row24);
    EXPECT_EQ(joined(rig.serial.sent), k.reread);
  }
}

// What a key switched ahead of the radio goes back when the radio refuses it: the panel never
// shows a value the radio refused.
TEST(Refusals, ARefusedSwitchGoesBack) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  rig.c.radio.known = 0xFFFF;
  ring_put(rig.c.key_ring, 'l');
  handle_key(rig.c);
  EXPECT_EQ(rig.c.radio.lock_on, 1);
  ASSERT_TRUE(rig.receive_all("?;"));
  EXPECT_EQ(rig.c.radio.lock_on, 0);
  EXPECT_EQ(rig.row_text(6, 75, 3), "OFF");
}

// A set the radio took says nothing: once ANSWER_WINDOW_MS has passed it is no longer the one a
// refusal answers; a read that is refused is not read again.
TEST(Refusals, TakenSetsAndRefusedReads) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  rig.c.radio.known = 0xFFFF;
  ring_put(rig.c.key_ring, 'l');
  handle_key(rig.c);
  rig.clock.mono_ms += ANSWER_WINDOW_MS + 1;
  Effects e;
  e.commands.push(CMD_FT, READ_VALUE, 0.0);
  apply_effects(rig.c, e, Origin::panel());
  rig.serial.sent.clear();
  ASSERT_TRUE(rig.receive_all("?;"));
  EXPECT_EQ(rig.row_text(24, 0, 21), "the radio refused FT;");
  EXPECT_EQ(rig.c.radio.lock_on, 1);
  EXPECT_TRUE(rig.serial.sent.empty());
}

// A copy whose memory read is refused is given up: a later memory reply fills the memory box.
TEST(Refusals, ARefusedMemoryReadEndsTheCopy) {
  Rig rig;
  rig.c.radio.dialect = Dialect::newer;
  rig.terminal.type("a5\r");
  ring_put(rig.c.key_ring, 0);
  ring_put(rig.c.key_ring, 110);
  handle_key(rig.c);
  rig.answer_prompts();
  ASSERT_EQ(rig.c.copy_target, COPY_TO_VFO_A);
  ASSERT_TRUE(rig.receive_all("?;"));
  EXPECT_EQ(rig.c.copy_target, COPY_IDLE);
}

// --- radios that do not report -----------------------------------------------------------------

struct PollCase {
  const char* what;
  std::string start_replies;  // to the start-up's reads
  int poll_ms;
  int64_t idle_ms;
  std::string sent;  // in that idle time
};

TEST(Polling, OnlyARadioThatDoesNotReportIsRead) {
  const PollCase cases[] = {
      {"reports read back off", "AI0;", 500, 1200, "IF;FA;FB;IF;FA;FB;"},
      {"reports refused", "?;AI0;", 500, 1200, "IF;FA;FB;IF;FA;FB;"},
      {"reports on: nothing", "AI2;", 500, 5000, ""},
      {"poll-ms 0: never", "AI0;", 0, 5000, ""},
  };
  for (const PollCase& k : cases) {
    SCOPED_TRACE(k.what);
    Rig rig;
    rig.c.dialect_choice = DialectChoice::newer;
    rig.c.poll_ms = k.poll_ms;
    query_radio(rig.c);
    // The start-up's reads answered, then the reports' switch and its read-back.
    ASSERT_TRUE(
        rig.receive_all("FA00014195000;FB00007050000;FR0;FT0;MD2;"
                        "IF00014195000     +000000000020000000;" +
                        k.start_replies));
    rig.serial.sent.clear();
    for (int64_t t = 0; t < k.idle_ms; t += 100) {
      rig.clock.mono_ms += 100;
      main_loop_pass(rig.c);
    }
    EXPECT_EQ(joined(rig.serial.sent), k.sent);
  }
}

}  // namespace
}  // namespace hf

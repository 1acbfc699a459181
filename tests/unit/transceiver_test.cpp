// The simulated transceiver: command sequences against exact reply texts, the reply positions the
// panel reads, stepping and clamping, scanning on tick, and what it must ignore.
#include "sim/transceiver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "link/command_encoder.h"
#include "net/hamlib_modes.h"

namespace hf::sim {
namespace {

// The information reply of the factory state: VFO A on 14.195 MHz, USB, everything off.
constexpr const char* IF_FACTORY = "IF00014195000     +000000000020000;";

// A case's description as its test name, so that ctest -R can pick it: letters and digits kept,
// every other run of characters one underscore.
template <typename Case>
std::string described(const ::testing::TestParamInfo<Case>& info) {
  // For example, "garbage, then a command" becomes garbage_then_a_command. Separators are added
  // only after a kept character and trailing ones are trimmed, so a name neither starts nor ends
  // with an underscore. Two descriptions that differ only in punctuation or spacing would give the
  // same test name, which gtest does not accept within one suite.
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    // isalnum is undefined for a negative argument, which a plain char can be, hence the detour
    // through unsigned char.
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (std::isalnum(ch))
      name.push_back(static_cast<char>(ch));
    else if (!name.empty() && name.back() != '_')
      name.push_back('_');
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Taking the output also empties it, so a second call on the same radio returns only what that
// second input brought about.
std::string run(Transceiver& t, const std::string& input) {
  t.feed(input);
  return t.take_output();
}

// One row of the table: what names the test and labels a failure, and output is everything the
// radio says to input, not just its last reply.
struct Exchange {
  const char* what;
  std::string input;
  std::string output;
};

class Exchanges : public ::testing::TestWithParam<Exchange> {};

// Each row starts with a new radio in its factory state, so rows can be added or reordered freely.
// The comparison is of the whole output, so an unexpected extra reply fails as well as a missing
// one.
TEST_P(Exchanges, AnswerExactly) {
  Transceiver t;
  EXPECT_EQ(run(t, GetParam().input), GetParam().output) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Transceiver, Exchanges,
    ::testing::Values(
        Exchange{"FA asked", "FA;", "FA00014195000;"},
        Exchange{"FB asked", "FB;", "FB00007050000;"},
        Exchange{"FA set, then asked", "FA00021074000;FA;", "FA00021074000;"},
        Exchange{"FB set leaves FA", "FB00003700000;FB;FA;", "FB00003700000;FA00014195000;"},
        Exchange{"30 MHz is the top", "FA00030000000;FA;", "FA00030000000;"},
        Exchange{"above coverage ignored", "FA00030000010;FA;", "FA00014195000;"},
        Exchange{"ten digits ignored", "FA0002107400;FA;", "FA00014195000;"},
        Exchange{"memory reply", "MR0 05;", "MR0 05000150000005;"},
        Exchange{"value digit echoed", "MR1 12;", "MR1 12000296000004;"},
        Exchange{"empty channel", "MR0 42;", "MR0 42000000000000;"},
        Exchange{"one-digit channel ignored", "MR0 5;MR0 100;", ""},
        Exchange{"lock asked", "LK;", "LK0;"}, Exchange{"lock set", "LK1;LK;", "LK1;"},
        Exchange{"lock digit 2 ignored", "LK1;LK2;LK;", "LK1;"},
        Exchange{"IF asked", "IF;", IF_FACTORY},
        Exchange{"AI1 reports at once", "AI1;", IF_FACTORY},
        Exchange{"the panel's start-up burst", "AI1;FA;FB;MR0 00;MD0;RC;",
                 std::string(IF_FACTORY) + "FA00014195000;FB00007050000;MR0 00000001980005;" +
                     IF_FACTORY},
        Exchange{"AI on: a set command reports", "AI1;UP;",
                 std::string(IF_FACTORY) + "IF00014195010     +000000000020000;"},
        Exchange{"AI on: a lock reports the lock", "AI1;LK1;", std::string(IF_FACTORY) + "LK1;"},
        Exchange{"AI on: queries only answer", "AI1;FA;",
                 std::string(IF_FACTORY) + "FA00014195000;"},
        Exchange{"AI on: a refused set is silent", "AI1;MD0;MD7;FN3;MC 5;RT2;VR;", IF_FACTORY},
        Exchange{"AI0 silences", "AI1;AI0;UP;SP1;", IF_FACTORY},
        Exchange{"AI asked", "AI1;AI0;AI;", std::string(IF_FACTORY) + "AI0;"},
        Exchange{"memory mode: channel as operating", "FN2;MC 05;IF;",
                 "IF00015000000     +000000005052000;"},
        Exchange{"switches and offset in IF", "RU;RU;RT1;XT1;SP1;TX;IF;",
                 "IF00007050000     +002011000120010;"},
        Exchange{"split transmits on the other VFO", "SP1;TX;FN1;IF;",
                 "IF00014195000     +000000000121010;"},
        Exchange{"garbage and empty commands", "xyz;;Q;\x01\xff;fa;FA", ""},
        Exchange{"garbage, then a command", "@@;F;FA;", "FA00014195000;"},
        Exchange{"line ends ignored", "F\r\nA;\n", "FA00014195000;"},
        Exchange{"overlong command discarded to its ;", std::string(70, 'x') + "FA;FB;",
                 "FB00007050000;"}),
    described<Exchange>);

// The newer dialect: FR/FT split, hex mode digits, three-digit memories, two-digit lock, and "?;"
// for what the radio does not know or take (MD0; and the classic FN, SP, VR included).
constexpr const char* IF_NEWER = "IF00014195000     +000000000020000000;";

// The defaults describe a radio that reports every change and takes the AI command, so a caller
// names only what differs.
RadioStyle newer_style(Reporting reporting = Reporting::EVERY_CHANGE,
                       AutoInfo auto_info = AutoInfo::NORMAL,
                       ReplyLayout layout = ReplyLayout::BLANKS) {
  // The braces take layout before reporting, the reverse of the parameter order here; dialect and
  // auto_info are then set by name.
  RadioStyle style{layout, reporting};
  style.dialect = Dialect::newer;
  style.auto_info = auto_info;
  return style;
}

TEST(Transceiver, NewerDialectExchanges) {
  const RadioStyle every = newer_style();
  const RadioStyle single = newer_style(Reporting::INDIVIDUAL);
  const RadioStyle ignored = newer_style(Reporting::INDIVIDUAL, AutoInfo::IGNORED);
  const RadioStyle refused = newer_style(Reporting::INDIVIDUAL, AutoInfo::REFUSED);
  const RadioStyle point =
      newer_style(Reporting::EVERY_CHANGE, AutoInfo::NORMAL, ReplyLayout::OFFSET_POINT);
  // A refused command answers "?;" and leaves the state alone: after MD7, MD8 is refused and MD
  // still reads 7. The two ways of not reporting differ in the reply: an ignoring radio takes AI2
  // silently yet still reads AI0, while a refusing one answers "?;" to AI2 and AI1 but accepts
  // AI0. In the last row two RU steps of 10 Hz appear as +0.02 kHz.
  const struct {
    const char* what;
    RadioStyle style;
    std::string input;
    std::string output;
  } cases[] = {
      {"reads", every, "ID;FR;FT;MD;AI;LK;MC;IF;",
       "ID019;FR0;FT0;MD2;AI0;LK00;MC000;" + std::string(IF_NEWER)},
      {"the classic words are refused", every, "FN1;SP1;VR;MC 05;LK1;MD0;", "?;?;?;?;?;?;"},
      {"split is transmitting on the other VFO", every, "FT1;FT;IF;",
       "FT1;IF00014195000     +000000000020010000;"},
      {"FR chooses both VFOs: split off", every, "FT1;FR1;FT;", "FT1;"},
      {"hex mode digits", every, "MDD;MD;MD7;MD;MD8;MD;", "MDD;MD7;?;MD7;"},
      {"three-digit memory", every, "MR0005;MC005;FR2;IF;",
       "MR0005000150000005;IF00015000000     +000000005052000000;"},
      {"lock in two digits", every, "LK10;LK;LK00;LK;", "LK10;LK00;"},
      {"out of range refused", every, "FA00000010000;FA00070000000;FA;", "?;?;FA00014195000;"},
      {"AI2 reports each field", single, "AI2;AI;MDC;FT1;LK10;", "AI2;MDC;FT1;LK10;"},
      {"reports ignored", ignored, "AI2;AI;MD3;", "AI0;"},
      {"reports refused", refused, "AI2;AI1;AI;AI0;", "?;?;AI0;"},
      {"the offset as kHz with a point", point, "RU;RU;IF;",
       "IF00014195000     +0.02000000020000000;"},
  };
  for (const auto& c : cases) {
    // A radio per row keeps one row's mode, split or AI setting out of the next.
    Transceiver t(factory_state(), c.style);
    EXPECT_EQ(run(t, c.input), c.output) << c.what;
  }
}

// The radio's ways: its reply layout, what it reports by itself for a command and for a turn of
// its own dial, in each reporting style.
struct Styled {
  const char* what;
  RadioStyle style;
  std::string input;
  // Positive turns up, negative down, and 0 leaves the dial alone. On a VFO one step is 1 kHz, so
  // -2 takes 14.195 MHz to 14.193 MHz; in memory mode a step moves to another channel.
  int dial_steps;
  // Output of the commands and of the dial together, in that order, since it is collected once at
  // the end.
  std::string output;
};

// The network server and the simulated radio read the same mode table: every Hamlib name the
// server carries out goes to the radio as the digit the model gives it, the radio of that dialect
// takes it (the newer radio its data digits too, the classic one has none and gets the base
// mode), and the digit it then reports reads back as the name (or, for a name carried out as
// another mode, as that mode's own name).
TEST(Transceiver, EveryHamlibModeTheServerSendsIsTakenByTheRadio) {
  const char* names[] = {"LSB",   "USB",    "CW",     "FM",    "AM",    "RTTY", "CWR",
                         "RTTYR", "PKTLSB", "PKTUSB", "PKTFM", "PKTAM", "PSK",  "PSKR"};
  for (const Dialect dialect : {Dialect::classic, Dialect::newer}) {
    const RadioModel& model = radio_model(dialect);
    RadioStyle style;
    style.dialect = dialect;
    // Counts the names that were really tried. Names the model does not carry are skipped below,
    // so without this count a lookup that rejected everything would pass.
    int carried = 0;
    for (const char* name : names) {
      net::HamlibMode mode;
      if (!net::hamlib_mode_by_name(model, name, mode)) continue;
      ++carried;
      Transceiver t(factory_state(), style);
      t.feed(command_text(model, CMD_MD, mode.digit, 0.0).text);
      // This catches a refusal only on the newer radio, which answers "?;". The classic one
      // ignores a bad command silently, so there the state check that follows is what shows it.
      EXPECT_EQ(t.take_output().find('?'), std::string::npos) << model.name << " " << name;
      EXPECT_EQ(t.state().mode, mode.digit) << model.name << " " << name;
      net::HamlibMode reported;
      // Must stop the test on failure, because reported is read right after it.
      ASSERT_TRUE(net::hamlib_mode_by_digit(model, t.state().mode, reported)) << name;
      // A name carried out as another mode cannot read back as itself: the classic radio gets
      // PKTUSB as MD2;, the digit for USB.
      if (mode.own) {
        EXPECT_EQ(reported.name, name) << model.name;
      }
    }
    // The newer model carries all 14 names in the list; the classic one carries 12, so exactly two
    // are skipped there. Changing the list or a mode table means changing these numbers.
    EXPECT_EQ(carried, dialect == Dialect::newer ? 14 : 12) << model.name;
  }
  // The newer radio's data modes are its own digits: PKTUSB is DTU, not USB.
  net::HamlibMode m;
  ASSERT_TRUE(net::hamlib_mode_by_name(radio_model(Dialect::newer), "PKTUSB", m));
  EXPECT_TRUE(m.own);
  EXPECT_STREQ(command_text(radio_model(Dialect::newer), CMD_MD, m.digit, 0.0).text, "MDD;");
  ASSERT_TRUE(net::hamlib_mode_by_name(classic_model(), "PKTUSB", m));
  EXPECT_FALSE(m.own);
  EXPECT_STREQ(command_text(classic_model(), CMD_MD, m.digit, 0.0).text, "MD2;");
}

TEST(Transceiver, ReportsInEachStyleAndLayout) {
  constexpr RadioStyle every{ReplyLayout::BLANKS, Reporting::EVERY_CHANGE};
  constexpr RadioStyle step{ReplyLayout::STEP, Reporting::EVERY_CHANGE};
  constexpr RadioStyle panel{ReplyLayout::BLANKS, Reporting::FRONT_PANEL};
  constexpr RadioStyle single{ReplyLayout::STEP, Reporting::INDIVIDUAL};
  // The step layout puts four step digits (0010) where the other has five blanks, and gives the
  // offset five digits instead of four (-00020). Both pairs fill ten characters, so the fields
  // after them keep their positions. In the front panel style AI1 itself sends no information
  // reply, so those rows hold only query answers and dial reports.
  const Styled cases[] = {
      {"step layout", step, "FB;FN1;RD;RD;IF;", 0,
       "FB00007050000;IF000070500000010-0002000000021000;"},
      {"every change: the dial reports", every, "AI1;", 1,
       std::string(IF_FACTORY) + "IF00014196000     +000000000020000;"},
      {"front panel: commands never report", panel, "AI1;UP;MD3;TX;FA;", 0, "FA00014195010;"},
      {"front panel: the dial reports", panel, "AI1;", -2, "IF00014193000     +000000000020000;"},
      {"front panel: no report before AI1", panel, "", 1, ""},
      {"individual: each field on its own", single, "AI1;MD3;FN1;MC 05;SP1;TX;RX;LK1;", 0,
       "MD3;FR1;FT1;MC 05;SP1;TX0;RX;LK1;"},
      {"individual: the offset in an information reply", single, "AI1;RT1;RU;", 0,
       "RT1;IF000141950000010+0001010000020000;"},
      {"individual: the dial reports the VFO", single, "AI1;", 3, "FA00014198000;"},
      {"individual: a channel moves the memory frequency", single, "FN2;AI1;", 1,
       "MC 01;IF000050000000010+0000000001052000;"},
      {"a locked dial does not move", every, "LK1;AI1;", 1, IF_FACTORY},
  };
  for (const Styled& c : cases) {
    Transceiver t(factory_state(), c.style);
    // The commands must come before the dial: they switch reporting on and choose the VFO, memory
    // mode or lock that decides what a turn does.
    t.feed(c.input);
    t.turn_dial(c.dial_steps);
    EXPECT_EQ(t.take_output(), c.output) << c.what;
  }
}

// Positions counted from 0 at the "I", as the panel reads them.
TEST(Transceiver, InformationReplyPositions) {
  // The values are chosen so that neighbouring fields mostly differ and a field shifted by one
  // position shows up.
  TransceiverState s = factory_state();
  s.vfo_b_hz = 7'050'000;
  s.function = FUNCTION_VFO_B;
  s.offset_hz = 150;
  s.rit_on = true;
  s.channel = 5;
  s.mode = MODE_CW;
  s.split_on = true;
  const std::string r = information_reply(s);
  // The fixed positions below reach up to 32; a short reply must end the test here, before substr
  // throws or an index runs past the end.
  ASSERT_GE(r.size(), 34u);
  EXPECT_EQ(r.substr(0, 2), "IF");
  // The bare VFO B frequency: RIT is on with an offset of 150 Hz, yet it is not added in here.
  EXPECT_EQ(r.substr(2, 11), "00007050000");
  EXPECT_EQ(r.substr(13, 5), "     ");
  EXPECT_EQ(r.substr(18, 5), "+0150");
  EXPECT_EQ(r[23], '1') << "RIT";
  EXPECT_EQ(r[24], '0') << "XIT";
  EXPECT_EQ(r.substr(26, 2), "05");
  EXPECT_EQ(r[28], '0') << "receiving";
  EXPECT_EQ(r[29], '3') << "mode";
  EXPECT_EQ(r[30], '1') << "function";
  EXPECT_EQ(r[31], '0') << "scan";
  EXPECT_EQ(r[32], '1') << "split";
  EXPECT_EQ(r.back(), ';');
  // A ';' inside the reply would end it early for whoever splits the stream into commands.
  EXPECT_EQ(r.find(';'), r.size() - 1);
  // The panel converts positions 4 to 14 with atof: the digits must end before them.
  EXPECT_DOUBLE_EQ(std::atof(r.substr(4, 11).c_str()), 7'050'000.0);
  // atof accepts the leading plus sign, so the sign and four digits convert as they stand.
  EXPECT_DOUBLE_EQ(std::atof(r.substr(18, 5).c_str()), 150.0);

  s.offset_hz = -150;
  // With split on and VFO B selected, going on the air moves the frequency field to VFO A, while
  // the function digit's setting is left as it was.
  s.transmitting = true;
  const std::string tx = information_reply(s);
  EXPECT_EQ(tx.substr(18, 5), "-0150");
  EXPECT_EQ(tx[28], '1') << "transmitting";
  EXPECT_EQ(tx.substr(2, 11), "00014195000") << "split: transmitting on VFO A";
}

TEST(Transceiver, MemoryReplyPositions) {
  const std::string r = memory_reply(factory_state(), '0', 4);
  // Six characters of echoed command and channel, eleven frequency digits, one mode digit and the
  // ';' make 19. The indexes below rely on it.
  ASSERT_EQ(r.size(), 19u);
  EXPECT_EQ(r.substr(0, 6), "MR0 04");
  EXPECT_EQ(r.substr(6, 11), "00014195000");
  EXPECT_EQ(r[17], '0' + MODE_USB);
  EXPECT_EQ(r[18], ';');
  EXPECT_DOUBLE_EQ(std::atof(r.substr(6, 11).c_str()), 14'195'000.0);
}

// Every row states both VFOs, the offset and the channel, so a step that also disturbs something
// it should leave alone fails too.
struct Stepping {
  const char* what;
  std::string input;
  uint32_t vfo_a_hz;
  uint32_t vfo_b_hz;
  int offset_hz;
  int channel;
};

class Steps : public ::testing::TestWithParam<Stepping> {};

TEST_P(Steps, LandWhereExpected) {
  const Stepping& c = GetParam();
  Transceiver t;
  t.feed(c.input);
  EXPECT_EQ(t.state().vfo_a_hz, c.vfo_a_hz) << c.what;
  EXPECT_EQ(t.state().vfo_b_hz, c.vfo_b_hz) << c.what;
  EXPECT_EQ(t.state().offset_hz, c.offset_hz) << c.what;
  EXPECT_EQ(t.state().channel, c.channel) << c.what;
}

// Used to run into the clamps: 1000 steps of 10 Hz would reach 10000, beyond the limit of 9990.
std::string repeat(const std::string& command, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += command;
  return s;
}

// Clamping lands on the limit instead of refusing the step: 5 Hz less 10 gives 0, without the
// unsigned value wrapping, and 29999995 Hz plus 10 gives 30 MHz. Memory steps skip empty channels,
// so DN from the empty channel 50 lands on 12, the last filled one, and UP from 12 goes round to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Transceiver, Steps,
    ::testing::Values(
        Stepping{"UP twice", "UP;UP;", 14'195'020, 7'050'000, 0, 0},
        Stepping{"DN", "DN;", 14'194'990, 7'050'000, 0, 0},
        Stepping{"UP on VFO B", "FN1;UP;", 14'195'000, 7'050'010, 0, 0},
        Stepping{"DN stops at 0", "FA00000000005;DN;DN;", 0, 7'050'000, 0, 0},
        Stepping{"UP stops at 30 MHz", "FA00029999995;UP;UP;", 30'000'000, 7'050'000, 0, 0},
        Stepping{"memory UP: next filled channel", "FN2;MC 05;UP;", 14'195'000, 7'050'000, 0, 6},
        Stepping{"memory UP wraps to channel 0", "FN2;MC 12;UP;", 14'195'000, 7'050'000, 0, 0},
        Stepping{"memory DN from an empty channel", "FN2;MC 50;DN;", 14'195'000, 7'050'000, 0, 12},
        Stepping{"RU RU RD", "RU;RU;RD;", 14'195'000, 7'050'000, 10, 0},
        Stepping{"RD", "RD;RD;", 14'195'000, 7'050'000, -20, 0},
        Stepping{"RC", "RU;RU;RC;", 14'195'000, 7'050'000, 0, 0},
        Stepping{"offset clamps high", repeat("RU;", 1000), 14'195'000, 7'050'000, 9990, 0},
        Stepping{"offset clamps low", repeat("RD;", 1000), 14'195'000, 7'050'000, -9990, 0},
        Stepping{"MC on a VFO only selects", "MC 42;", 14'195'000, 7'050'000, 0, 42},
        Stepping{"MC 100 and MC05 ignored", "MC 07;MC100;MC05;", 14'195'000, 7'050'000, 0, 7}),
    described<Stepping>);

TEST(Transceiver, MemoryModeTakesTheChannelsMode) {
  Transceiver t;
  // MD3 first gives the VFO a mode other than AM, so the AM read next can only come from channel
  // 5.
  t.feed("MD3;FN2;MC 05;");
  EXPECT_EQ(t.state().mode, MODE_AM);
  t.feed("MC 10;");
  EXPECT_EQ(t.state().mode, MODE_LSB);
  t.feed("MD6;");
  EXPECT_EQ(t.state().mode, MODE_FSK) << "MD still works in memory mode";
  // Changing the mode leaves the frequency of channel 10 in place.
  EXPECT_EQ(operating_hz(t.state()), 3'700'000u);
}

TEST(Transceiver, VfoScanMovesOnceASecondAndReports) {
  Transceiver t;
  // Two reports, one for AI1 and one for SC1. Only the length is compared, since the second report
  // differs from the factory text in its scan digit.
  EXPECT_EQ(run(t, "AI1;SC1;").size(), 2 * std::string(IF_FACTORY).size());
  t.tick(5000);  // the first tick starts the interval
  t.tick(5999);
  EXPECT_EQ(t.take_output(), "");
  t.tick(6000);
  EXPECT_EQ(t.take_output(), "IF00014196000     +000000000020100;");
  // Half a second after the last move, so the interval is counted from that move.
  t.tick(6500);
  EXPECT_EQ(t.take_output(), "");
  t.tick(60000);  // a long stall brings one move, not a burst
  EXPECT_EQ(t.state().vfo_a_hz, 14'197'000u);
  t.take_output();
  t.feed("SC0;");
  t.tick(70000);
  EXPECT_EQ(t.state().vfo_a_hz, 14'197'000u);
  EXPECT_FALSE(t.needs_ticks());
}

TEST(Transceiver, ScanWrapsAtTheTopAndIsSilentWithoutAi) {
  Transceiver t;
  // One 1 kHz scan step from 29.9995 MHz would pass 30 MHz. A scan then starts again at 0, unlike
  // UP, which stops at the top.
  t.feed("FA00029999500;SC1;");
  // Time 0 is a valid start of the interval, so it must not be taken to mean that no tick has come
  // yet.
  t.tick(0);
  t.tick(1000);
  EXPECT_EQ(t.state().vfo_a_hz, 0u);
  EXPECT_EQ(t.take_output(), "");
}

TEST(Transceiver, MemoryScanVisitsFilledChannels) {
  Transceiver t;
  t.feed("FN2;MC 11;SC1;");
  ASSERT_TRUE(t.needs_ticks());
  // Starting from channel 11, the scan goes to the last filled channel and round to the first.
  const int expected[] = {12, 0, 1};
  int64_t now = 100;
  // Only starts the interval; without it the first pass of the loop would not move and each
  // expected channel would come one tick late.
  t.tick(now);
  for (int channel : expected) {
    now += SCAN_INTERVAL_MS;
    t.tick(now);
    EXPECT_EQ(t.state().channel, channel);
  }
  EXPECT_EQ(operating_hz(t.state()), 5'000'000u);
  EXPECT_EQ(t.state().mode, MODE_AM);
}

TEST(Transceiver, CommandSplitAcrossFeedsAndDiscardedOnReconnect) {
  Transceiver t;
  t.feed("F");
  t.feed("A");
  EXPECT_EQ(run(t, ";"), "FA00014195000;");
  t.feed("FB0000");
  // Without this the leftover "FB0000" would join the next bytes into "FB0000FA;", and the FA
  // query would go unanswered.
  t.discard_partial_command();
  EXPECT_EQ(run(t, "FA;"), "FA00014195000;");
}

// A reply that does not fit the radio's output queue whole is dropped, never cut: the queue holds
// only whole replies, in their order.
TEST(QueueWholeReplies, AReplyThatDoesNotFitIsDropped) {
  const std::string info = "IF00014195000     +000000000020000;";
  // The limit applies to the queue as a whole, waiting bytes included: 3 waiting plus 4 new just
  // fit in 7. With a limit of 10, RX; leaves no room for the 14 characters of the FA reply, but
  // TX0; after it still fits, so one dropped reply does not stop the rest. The unfinished tail
  // counts in the same way: 3 plus 6 exceeds 8.
  struct Case {
    const char* name;
    std::string queue;
    std::string replies;
    size_t limit;
    std::string expected;
  } const cases[] = {
      {"all fit", "", "RX;FA00014195000;", 64, "RX;FA00014195000;"},
      {"exactly fits", "RX;", "TX0;", 7, "RX;TX0;"},
      {"the long one dropped, a later short one kept", "", "RX;FA00014195000;TX0;", 10, "RX;TX0;"},
      {"nothing of a reply that fits only in part", std::string(60, 'x'), info, 64,
       std::string(60, 'x')},
      {"a full queue takes nothing", std::string(64, 'x'), "RX;", 64, std::string(64, 'x')},
      {"a tail without its ';' is a reply too", "", "RX;FA0001", 8, "RX;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the rows are const and the function appends to the queue in place.
    std::string queue = c.queue;
    queue_whole_replies(queue, c.replies, c.limit);
    EXPECT_EQ(queue, c.expected);
  }
}
}  // namespace
}  // namespace hf::sim

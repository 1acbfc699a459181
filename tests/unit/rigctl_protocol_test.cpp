// The rigctld protocol: a table of lines and the answers and radio commands they bring, then the
// behaviours that depend on the radio's state, on time and on more than one client: values set
// and not yet reported, the transmitter a leaving client switched on, line assembly and limits.
#include "net/rigctl_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf::net {
namespace {

using Commands = std::vector<RadioCommand>;

// VFO A 14.074 MHz in use, VFO B 7.05 MHz, memory 0.198 MHz, USB, receiving, split off.
RadioState receiving_on_vfo_a() {
  RadioState r;
  r.vfo_a_mhz = 14.074f;
  r.vfo_b_mhz = 7.05f;
  r.memory_mhz = 0.198f;
  r.operating_mhz = 14.074f;
  r.mode = 2;
  r.function_select = 0;
  r.receiving = 1;
  return r;
}

struct Case {
  const char* input;
  const char* answer;
  Commands commands;
};

// Each case runs on a fresh hub; several lines in one input run in turn.
const Case cases[] = {
    // Reads come from the state.
    {"f\n", "14074000\n", {}},
    {"\\get_freq\n", "14074000\n", {}},
    {"m\n", "USB\n2400\n", {}},
    {"v\n", "VFOA\n", {}},
    {"s\n", "0\nVFOA\n", {}},
    {"t\n", "0\n", {}},
    {"i\n", "7050000\n", {}},
    {"x\n", "USB\n2400\n", {}},
    {"\\chk_vfo\n", "0\n", {}},
    {"\\get_powerstat\n", "1\n", {}},
    {"\\get_lock_mode\n", "0\nRPRT 0\n", {}},
    {"\\get_vfo_info VFOB\n", "7050000\nUSB\n2400\n0\n0\n", {}},
    // Sets become the radio's commands.
    {"F 14074055\n", "RPRT 0\n", {{CMD_FA, 1, 14.074055}}},
    {"F 14074055.000000\n", "RPRT 0\n", {{CMD_FA, 1, 14.074055}}},
    {"F   14074055\n", "RPRT 0\n", {{CMD_FA, 1, 14.074055}}},  // a tracker's "%10.0f"
    {"\\set_freq 0\n", "RPRT 0\n", {{CMD_FA, 1, 0.0}}},
    {"M LSB -1\n", "RPRT 0\n", {{CMD_MD, 1, 0.0}}},
    {"M RTTY 0\n", "RPRT 0\n", {{CMD_MD, 6, 0.0}}},
    {"M CW 500\n", "RPRT 0\n", {{CMD_MD, 3, 0.0}}},  // the passband is not the radio's to set
    {"X AM -1\n", "RPRT 0\n", {{CMD_MD, 5, 0.0}}},
    {"V VFOB\n", "RPRT 0\n", {{CMD_FN, 1, 0.0}}},
    {"V MEM\n", "RPRT 0\n", {{CMD_FN, 2, 0.0}}},
    {"V currVFO\n", "RPRT 0\n", {{CMD_FN, 0, 0.0}}},
    {"S 1 VFOB\n", "RPRT 0\n", {{CMD_SP, 1, 0.0}}},
    {"\\set_split_vfo 0 VFOA\n", "RPRT 0\n", {{CMD_SP, 0, 0.0}}},
    {"I 14075000\n", "RPRT 0\n", {{CMD_FB, 1, 14.075}, {CMD_FB, 0, 0.0}, {CMD_IF, 0, 0.0}}},
    {"T 1\n", "RPRT 0\n", {{CMD_TX, 0, 0.0}}},
    {"T 3\n", "RPRT 0\n", {{CMD_TX, 0, 0.0}}},  // data PTT
    {"T 0\n", "RPRT 0\n", {{CMD_RX, 0, 0.0}}},
    {"\\set_powerstat 1\n", "RPRT 0\n", {}},
    // What the radio does not have, and what is malformed.
    {"F 30000001\n", "RPRT -1\n", {}},
    {"F -5\n", "RPRT -1\n", {}},
    {"F 14e6x\n", "RPRT -1\n", {}},
    {"F nan\n", "RPRT -1\n", {}},
    {"F\n", "RPRT -1\n", {}},
    {"M PKTUSB 0\n", "RPRT -11\n", {}},
    {"M USB wide\n", "RPRT -1\n", {}},
    {"M USB\n", "RPRT -1\n", {}},
    {"V VFOC\n", "RPRT -11\n", {}},
    {"V B\n", "RPRT -1\n", {}},
    {"S 2 VFOB\n", "RPRT -1\n", {}},
    {"S 1 nowhere\n", "RPRT -1\n", {}},
    {"T 4\n", "RPRT -1\n", {}},
    {"T on\n", "RPRT -1\n", {}},
    {"\\set_powerstat 0\n", "RPRT -11\n", {}},
    {"AOS\n", "RPRT -11\n", {}},  // a tracker's word: one answer for the word
    {"\\dump_caps\n", "RPRT -11\n", {}},
    {"\\stream_caps\n", "RPRT -11\n", {}},
    {"f\x01\n", "RPRT -1\n", {}},
    {"\xff\xfe\n", "RPRT -1\n", {}},
    {"\n", "", {}},
    {"f\r\n", "14074000\n", {}},
    // Several commands on a line; a failure ends the line.
    {"fmv\n", "14074000\nUSB\n2400\nVFOA\n", {}},
    {"F 7000000 f\n", "RPRT 0\n7000000\n", {{CMD_FA, 1, 7.0}}},
    {"V VFOB F 7000000\n", "RPRT 0\nRPRT 0\n", {{CMD_FN, 1, 0.0}, {CMD_FB, 1, 7.0}}},
    {"F x f\n", "RPRT -1\n", {}},
    {"f AOS f\n", "14074000\nRPRT -11\n", {}},
    // The extended forms.
    {"+f\n", "get_freq:\nFrequency: 14074000\nRPRT 0\n", {}},
    {"+\\get_mode\n", "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n", {}},
    {";m\n", "get_mode:;Mode: USB;Passband: 2400;RPRT 0\n", {}},
    {"|s\n", "get_split_vfo:|Split: 0|TX VFO: VFOA|RPRT 0\n", {}},
    {",t\n", "get_ptt:,PTT: 0,RPRT 0\n", {}},
    {"|M USB 2400\n", "set_mode: USB 2400|RPRT 0\n", {{CMD_MD, 2, 0.0}}},
    {"+F abc\n", "set_freq: abc\nRPRT -1\n", {}},
    {"+v f\n", "get_vfo:\nVFO: VFOA\nRPRT 0\n14074000\n", {}},
    // The mode lock of rigctld: sets of the mode are taken but not carried out.
    {"\\set_lock_mode 1\nM LSB 0\n\\get_lock_mode\n", "RPRT 0\nRPRT 0\n1\nRPRT 0\n", {}},
    {"\\set_lock_mode 2\n", "RPRT -1\n", {}},
};

TEST(RigctlProtocol, AnswersAndCommandsOfEachLine) {
  for (const Case& c : cases) {
    RigctlHub hub;
    hub.open(1);
    const SessionOutput out = hub.receive(1, c.input, receiving_on_vfo_a(), 0);
    EXPECT_EQ(out.answer, c.answer) << "input: " << c.input;
    EXPECT_EQ(out.commands, c.commands) << "input: " << c.input;
    EXPECT_FALSE(out.quit) << "input: " << c.input;
  }
}

SessionOutput run(const std::string& input, const RadioState& radio) {
  RigctlHub hub;
  hub.open(1);
  return hub.receive(1, input, radio, 0);
}

TEST(RigctlProtocol, TheVfoInUseDecidesWhatASetTunes) {
  RadioState on_b = receiving_on_vfo_a();
  on_b.function_select = 1;
  EXPECT_EQ(run("f\n", on_b).answer, "7050000\n");
  EXPECT_EQ(run("F 7074000\n", on_b).commands, (Commands{{CMD_FB, 1, 7.074}}));
  EXPECT_EQ(run("s i\n", on_b).answer, "0\nVFOB\n14074000\n");
  EXPECT_EQ(run("I 14075000\n", on_b).commands,
            (Commands{{CMD_FA, 1, 14.075}, {CMD_FA, 0, 0.0}, {CMD_IF, 0, 0.0}}));

  RadioState on_memory = receiving_on_vfo_a();
  on_memory.function_select = 2;
  EXPECT_EQ(run("v f\n", on_memory).answer, "MEM\n198000\n");
  const SessionOutput tune_memory = run("F 7000000\n", on_memory);
  EXPECT_EQ(tune_memory.answer, "RPRT -9\n");
  EXPECT_TRUE(tune_memory.commands.empty());
}

// Hamlib's clients select the transmit VFO to read or set the split frequency there: the VFO
// named in S stays the transmit VFO while they do, until the radio reports split off.
TEST(RigctlProtocol, TheTransmitVfoNamedStaysItWhileAClientVisitsIt) {
  RigctlHub hub;
  hub.open(1);
  RadioState r = receiving_on_vfo_a();
  hub.receive(1, "S 1 VFOB\n", r, 0);
  r.split_on = 1;
  r.function_select = 1;  // after the client's V VFOB
  EXPECT_EQ(hub.receive(1, "s i\n", r, 10).answer, "1\nVFOB\n7050000\n");
  EXPECT_EQ(hub.receive(1, "I 7074000\n", r, 20).commands,
            (Commands{{CMD_FB, 1, 7.074}, {CMD_FB, 0, 0.0}, {CMD_IF, 0, 0.0}}));
  r.function_select = 0;
  r.split_on = 0;  // the operator's P key
  hub.observe(r, 30);
  EXPECT_EQ(hub.receive(1, "V VFOB\n", r, 40).answer, "RPRT 0\n");
  r.split_on = 1;
  r.function_select = 1;
  EXPECT_EQ(hub.receive(1, "s\n", r, 50).answer, "1\nVFOA\n");
}

// The radio's reports come well behind the commands. Every Hamlib client opens by visiting VFO B
// and coming back to A; the report of an earlier visit can confirm the coming back before the
// report of going to B arrives. That late report neither undoes the coming back nor, through it,
// makes S name the VFO in use; nor does a radio slow to report split on lose the VFO named.
TEST(RigctlProtocol, LateReportsOverruleNoSet) {
  struct Late {
    bool visit_reported;  // the report of going to B comes after one of coming back
    int64_t split_reported_ms;
  };
  for (const Late late : {Late{true, 40}, Late{false, EXPECTED_VALUE_MS + 500}}) {
    SCOPED_TRACE(late.split_reported_ms);
    RigctlHub hub;
    hub.open(1);
    RadioState r = receiving_on_vfo_a();
    hub.receive(1, "V VFOB\nV VFOA\n", r, 0);
    if (late.visit_reported) {
      hub.observe(r, 10);  // the report of an earlier visit's coming back to A
      r.function_select = 1;
      EXPECT_EQ(hub.receive(1, "v\n", r, 20).answer, "VFOA\n");
    }
    hub.receive(1, "S 1 VFOB\n", r, 25);
    r.function_select = 0;
    hub.observe(r, late.split_reported_ms - 10);
    r.split_on = 1;
    hub.observe(r, late.split_reported_ms);
    EXPECT_EQ(hub.receive(1, "s V VFOB i\n", r, late.split_reported_ms + 10).answer,
              "1\nVFOB\nRPRT 0\n7050000\n");
  }
  // Once a set is overdue the radio's report stands, whatever value it is.
  RigctlHub hub;
  hub.open(1);
  RadioState r = receiving_on_vfo_a();
  hub.receive(1, "V VFOB\nV VFOA\n", r, 0);
  r.function_select = 1;
  EXPECT_EQ(hub.receive(1, "v\n", r, EXPECTED_VALUE_MS).answer, "VFOB\n");
  // A confirmed set that the radio then reports otherwise was changed at the radio.
  hub.receive(1, "M CW 0\n", r, 100'000);
  r.mode = 3;
  hub.observe(r, 100'010);
  r.mode = 1;
  EXPECT_EQ(hub.receive(1, "m\n", r, 100'020).answer, "LSB\n2400\n");
}

TEST(RigctlProtocol, TransmitAndSplitAsTheRadioReportsThem) {
  RadioState unknown = receiving_on_vfo_a();
  unknown.receiving = 17;  // before the radio's first report
  EXPECT_EQ(run("t\n", unknown).answer, "0\n");

  RigctlHub hub;
  hub.open(1);
  RadioState r = receiving_on_vfo_a();
  r.split_on = 1;
  hub.observe(r, 0);
  // On split transmit the radio reports VFO B's frequency as the operating one and the panel
  // copies it into VFO A; the clients still see VFO A's receive frequency.
  r.receiving = 0;
  r.vfo_a_mhz = r.vfo_b_mhz;
  EXPECT_EQ(hub.receive(1, "t s f i\n", r, 10).answer, "1\n1\nVFOB\n14074000\n7050000\n");
}

TEST(RigctlProtocol, ASetIsAnsweredUntilTheRadioReportsIt) {
  RigctlHub hub;
  hub.open(1);
  RadioState r = receiving_on_vfo_a();
  hub.receive(1, "F 29999990\nM CW 0\n", r, 0);
  EXPECT_EQ(hub.receive(1, "f m\n", r, EXPECTED_VALUE_MS - 1).answer, "29999990\nCW\n500\n");
  // The radio takes it; the panel's float is a hertz off, the clients keep the exact value.
  r.vfo_a_mhz = 29.99999f;
  r.mode = 3;
  EXPECT_EQ(hub.receive(1, "f\n", r, EXPECTED_VALUE_MS + 10).answer, "29999990\n");
  // Tuned away afterwards (a key, a knob): the radio's value again.
  r.vfo_a_mhz = 21.0f;
  EXPECT_EQ(hub.receive(1, "f\n", r, EXPECTED_VALUE_MS + 20).answer, "21000000\n");

  // A set the radio never reports is given up after EXPECTED_VALUE_MS.
  hub.receive(1, "V VFOB\n", r, 100'000);
  EXPECT_EQ(hub.receive(1, "v\n", r, 100'000 + EXPECTED_VALUE_MS - 1).answer, "VFOB\n");
  EXPECT_EQ(hub.receive(1, "v\n", r, 100'000 + EXPECTED_VALUE_MS).answer, "VFOA\n");
}

// get_ptt: a transmitter the panel counts as on the air answers 1 whatever the radio reports
// (it may report only its front panel, or lag); a client's own T 0 answers 0 at once.
TEST(RigctlProtocol, PttReadsThePanelsBookBeforeTheRadiosReport) {
  const RadioState receiving = receiving_on_vfo_a();
  RadioState on_air = receiving;
  on_air.receiving = 0;
  struct Case {
    const char* name;
    bool held;
    bool owed;
    const RadioState* radio;
    const char* before;  // sent first, at 0
    int64_t at_ms;       // when t is asked
    const char* answer;
  };
  const Case cases[] = {
      {"held, never reported, long after", true, false, &receiving, "T 1\n", 10 * EXPECTED_VALUE_MS,
       "1\n"},
      {"held, just keyed", true, false, &receiving, "T 1\n", 10, "1\n"},
      {"not held, reported on the air (the radio's own PTT)", false, false, &on_air, "", 10, "1\n"},
      {"not held, receiving", false, false, &receiving, "", 10, "0\n"},
      {"held, unkeyed by this client just now", true, false, &on_air, "T 0\n", 10, "0\n"},
      {"unkeyed, but the RX; is owed to a port that is away", false, true, &on_air, "T 0\n", 10,
       "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigctlHub hub;
    hub.open(1);
    hub.set_transmitter(c.held, c.owed, 0);
    hub.receive(1, c.before, *c.radio, 0);
    EXPECT_EQ(hub.receive(1, "t\n", *c.radio, c.at_ms).answer, c.answer);
  }
  // Let go by the panel (a client's departure, the limit): receive, until the radio reports.
  RigctlHub hub;
  hub.open(1);
  hub.set_transmitter(true, false, 0);
  hub.receive(1, "T 1\n", receiving, 0);
  hub.set_transmitter(false, false, 10);
  EXPECT_EQ(hub.receive(1, "t\n", on_air, 20).answer, "0\n");
  EXPECT_EQ(hub.receive(1, "t\n", receiving, 30).answer, "0\n");
}

TEST(RigctlProtocol, LinesAreAssembledAcrossReceivesAndBounded) {
  const RadioState r = receiving_on_vfo_a();
  RigctlHub hub;
  hub.open(1);
  EXPECT_EQ(hub.receive(1, "\\get_", r, 0).answer, "");
  EXPECT_EQ(hub.receive(1, "freq\nf", r, 0).answer, "14074000\n");
  EXPECT_EQ(hub.receive(1, "\n", r, 0).answer, "14074000\n");

  // A line of exactly MAX_LINE_BYTES is read; one byte more and it is refused whole, without
  // running the commands in it.
  const std::string longest = std::string(MAX_LINE_BYTES - 1, ' ') + "f\n";
  EXPECT_EQ(hub.receive(1, longest, r, 0).answer, "14074000\n");
  const std::string overlong = std::string(MAX_LINE_BYTES, ' ') + "T 1\n";
  const SessionOutput refused = hub.receive(1, overlong, r, 0);
  EXPECT_EQ(refused.answer, "RPRT -1\n");
  EXPECT_TRUE(refused.commands.empty());
  // Endless bytes without a newline are dropped as they come; the next line is read again.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(hub.receive(1, std::string(4096, 'T'), r, 0).answer, "");
  EXPECT_EQ(hub.receive(1, "\nv\n", r, 0).answer, "RPRT -1\nVFOA\n");
}

TEST(RigctlProtocol, QuitEndsTheClientsInput) {
  RigctlHub hub;
  hub.open(1);
  const SessionOutput out = hub.receive(1, "f\nq\nT 1\n", receiving_on_vfo_a(), 0);
  EXPECT_TRUE(out.quit);
  EXPECT_EQ(out.answer, "14074000\n");
  EXPECT_TRUE(out.commands.empty());
}

TEST(RigctlProtocol, DumpStateDescribesThisRadio) {
  const std::string text = run("\\dump_state\n", receiving_on_vfo_a()).answer;
  EXPECT_EQ(text, dump_state_text());
  // Protocol 1, model 2; 0-30 MHz with LSB USB CW FM AM RTTY (0x3f) on VFO A, B and memory.
  EXPECT_EQ(text.substr(0, 6), "1\n2\n0\n");
  EXPECT_NE(text.find("\n0 30000000 0x3f -1 -1 0x10000003 0x0\n"), std::string::npos);
  EXPECT_NE(text.find("\nptt_type=0x1\n"), std::string::npos);  // T is carried out by the radio
  EXPECT_EQ(text.substr(text.size() - 5), "done\n");
}

}  // namespace
}  // namespace hf::net

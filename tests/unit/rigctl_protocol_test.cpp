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
  r.vfo_a_mhz = 14.074;
  r.vfo_b_mhz = 7.05;
  r.memory_mhz = 0.198;
  r.operating_mhz = 14.074;
  r.mode = 2;
  r.function_select = 0;
  r.receiving = 1;
  r.known = 0xFFFF;
  return r;
}

struct Case {
  const char* input;
  const char* answer;
  Commands commands;
  bool quits = false;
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
    {"\\chk_vfo\n", "1\n", {}},  // the clients then name the VFO of each command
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
    {"V currVFO\n", "RPRT 0\n", {}},  // the VFO in use already: nothing to send
    {"V Main\n", "RPRT 0\n", {}},
    {"V Sub\n", "RPRT 0\n", {{CMD_FN, 1, 0.0}}},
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
    {"M WFM 0\n", "RPRT -11\n", {}},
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
    {"\xff\xfe\n", "", {}},  // bytes from 0x80 up are left out, as Hamlib's server does
    {"f\xe9\n", "14074000\n", {}},
    {"f \xe9 m\n", "14074000\nUSB\n2400\n", {}},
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
    // Hamlib's other names for the radio's modes: its data and reverse variants, read back as set.
    {"M PKTUSB -1\nm\n", "RPRT 0\nPKTUSB\n2400\n", {{CMD_MD, 2, 0.0}}},
    {"M PKTLSB 0\n\\get_vfo_info VFOA\n",
     "RPRT 0\n14074000\nPKTLSB\n2400\n0\n0\n",
     {{CMD_MD, 1, 0.0}}},
    {"M PKTFM 0\n", "RPRT 0\n", {{CMD_MD, 4, 0.0}}},
    {"X PKTAM 0\nx\n", "RPRT 0\nPKTAM\n6000\n", {{CMD_MD, 5, 0.0}}},
    {"M CWR 0\n", "RPRT 0\n", {{CMD_MD, 3, 0.0}}},
    {"M RTTYR 0\n", "RPRT 0\n", {{CMD_MD, 6, 0.0}}},
    {"M PKTUSB 0\nM USB 0\nm\n",
     "RPRT 0\nRPRT 0\nUSB\n2400\n",
     {{CMD_MD, 2, 0.0}, {CMD_MD, 2, 0.0}}},
    // A VFO named before the arguments: read from the panel's state, set with that VFO's command.
    {"f VFOB\n", "7050000\n", {}},
    {"f Sub\n", "7050000\n", {}},
    {"f MEM\n", "198000\n", {}},
    {"f TX\n", "14074000\n", {}},  // split off: the VFO in use transmits
    {"+f VFOB\n", "get_freq: VFOB\nFrequency: 7050000\nRPRT 0\n", {}},
    {"F VFOB 7074000\n", "RPRT 0\n", {{CMD_FB, 1, 7.074}}},
    {"F VFOA 14074055\n", "RPRT 0\n", {{CMD_FA, 1, 14.074055}}},
    {"F MEM 7000000\n", "RPRT -9\n", {}},
    {"f VFOC\n", "RPRT -11\n", {}},
    {"m VFOB\n", "USB\n2400\n", {}},
    {"M VFOA PKTUSB -1\n", "RPRT 0\n", {{CMD_MD, 2, 0.0}}},
    {"s VFOA\n", "0\nVFOA\n", {}},
    {"S VFOA 1 VFOB\n", "RPRT 0\n", {{CMD_SP, 1, 0.0}}},
    {"i VFOA\n", "7050000\n", {}},
    {"I VFOA 14075000\n", "RPRT 0\n", {{CMD_FB, 1, 14.075}, {CMD_FB, 0, 0.0}, {CMD_IF, 0, 0.0}}},
    {"T VFOA 1\nt VFOA\n", "RPRT 0\n1\n", {{CMD_TX, 0, 0.0}}},
    {"K VFOA 14075000 PKTUSB -1\nk VFOA\n",
     "RPRT 0\n14075000\nPKTUSB\n2400\n",
     {{CMD_FB, 1, 14.075}, {CMD_FB, 0, 0.0}, {CMD_IF, 0, 0.0}, {CMD_MD, 2, 0.0}}},
    {"K 14075000 WFM -1\n", "RPRT -11\n", {}},
    // RIT and XIT: one offset, moved 10 Hz a command; RIT, XIT and the dial lock switched.
    {"j\nz VFOA\n", "0\n0\n", {}},
    {"J 120\nj\n", "RPRT 0\n120\n", Commands(12, {CMD_RU, 0, 0.0})},
    {"\\set_xit -34\n\\get_xit\n", "RPRT 0\n-30\n", Commands(3, {CMD_RD, 0, 0.0})},
    {"J 0\n", "RPRT 0\n", {}},
    {"J 330\n", "RPRT -9\n", {}},  // more steps than one set may send
    {"J 10000\n", "RPRT -1\n", {}},
    {"+j\n", "get_rit:\nRIT: 0\nRPRT 0\n", {}},
    {"u RIT\nU RIT 1\nu RIT\n", "0\nRPRT 0\n1\n", {{CMD_RT, 1, 0.0}}},
    {"U XIT 1\n", "RPRT 0\n", {{CMD_XT, 1, 0.0}}},
    {"U LOCK 1\n", "RPRT 0\n", {{CMD_LK, 1, 0.0}}},
    {"+u RIT\n", "get_func: RIT\n0\nRPRT 0\n", {}},
    {"u SATMODE\nU SATMODE 0\n", "0\nRPRT 0\n", {}},
    {"U SATMODE 1\n", "RPRT -11\n", {}},
    {"U NB 1\n", "RPRT -11\n", {}},
    {"U RIT 2\n", "RPRT -1\n", {}},
    // Information, and the way out.
    {"_\n", "hfpanel\n", {}},
    {"+_\n", "get_info:\nInfo: hfpanel\nRPRT 0\n", {}},
    {"\\get_rig_info\n",
     "VFO=VFOA Freq=14074000 Mode=USB Width=2400 RX=1 TX=1\n"
     "VFO=VFOB Freq=7050000 Mode=USB Width=2400 RX=0 TX=0\n"
     "Split=0 SatMode=0\nRig=hfpanel\nApp=hfpanel\nCRC=0x9263440b\n\n",
     {}},
    {"+q\n", "RPRT 0\n", {}, true},
    // With split on, VFO B transmits; the client that set a data mode reads it here too.
    {"S 1 VFOB\nM PKTUSB -1\n\\get_rig_info\n",
     "RPRT 0\nRPRT 0\n"
     "VFO=VFOA Freq=14074000 Mode=PKTUSB Width=2400 RX=1 TX=0\n"
     "VFO=VFOB Freq=7050000 Mode=PKTUSB Width=2400 RX=0 TX=1\n"
     "Split=1 SatMode=0\nRig=hfpanel\nApp=hfpanel\nCRC=0xd37d389c\n\n",
     {{CMD_SP, 1, 0.0}, {CMD_MD, 2, 0.0}}},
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
    EXPECT_EQ(out.quit, c.quits) << "input: " << c.input;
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

  // Before the radio has reported its function, selecting the VFO thought in use is still sent.
  RadioState unreported = receiving_on_vfo_a();
  unreported.known = 0;
  EXPECT_EQ(run("V VFOA\n", unreported).commands, (Commands{{CMD_FN, 0, 0.0}}));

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

// A client that set a data mode reads it back while the radio stays in the voice mode carrying it
// out; the others read the radio's own name, and once the radio changes mode the name is gone.
TEST(RigctlProtocol, ADataModeIsReadBackByItsClientWhileTheRadioStaysInIt) {
  RigctlHub hub;
  hub.open(1);
  hub.open(2);
  RadioState r = receiving_on_vfo_a();
  r.mode = 1;
  EXPECT_EQ(hub.receive(1, "M PKTUSB -1\n", r, 0).commands, (Commands{{CMD_MD, 2, 0.0}}));
  EXPECT_EQ(hub.receive(1, "m\n", r, 10).answer, "PKTUSB\n2400\n");  // before the radio's report
  r.mode = 2;
  hub.observe(r, 100);
  EXPECT_EQ(hub.receive(1, "m\n", r, 110).answer, "PKTUSB\n2400\n");
  EXPECT_EQ(hub.receive(2, "m\n", r, 120).answer, "USB\n2400\n");
  r.mode = 1;  // the operator's O key
  hub.observe(r, 200);
  EXPECT_EQ(hub.receive(1, "m\n", r, 210).answer, "LSB\n2400\n");
  r.mode = 2;
  hub.observe(r, 300);
  EXPECT_EQ(hub.receive(1, "m\n", r, 310).answer, "USB\n2400\n");
}

// In the newer dialect the radio has data and reverse modes of its own: Hamlib's names are carried
// out as those and read back by every client; its range is the model's.
TEST(RigctlProtocol, TheNewerDialectsOwnModesAndRange) {
  RadioState r = receiving_on_vfo_a();
  r.dialect = Dialect::newer;
  EXPECT_EQ(run("M PKTUSB -1\nm\n", r).commands, (Commands{{CMD_MD, 13, 0.0}}));
  EXPECT_EQ(run("M CWR 0\nM RTTYR 0\nM PSK 0\nM PKTAM 0\n", r).commands,
            (Commands{{CMD_MD, 7, 0.0}, {CMD_MD, 9, 0.0}, {CMD_MD, 10, 0.0}, {CMD_MD, 15, 0.0}}));
  r.mode = 13;
  EXPECT_EQ(run("m\n", r).answer, "PKTUSB\n2400\n");
  EXPECT_EQ(run("F 60000001\nF 29999\nF 50313000\n", r).answer, "RPRT -1\nRPRT -1\nRPRT 0\n");
  const std::string caps = run("\\dump_state\n", r).answer;
  EXPECT_NE(caps.find("\n30000 60000000 0xc0401dbf -1 -1 0x10000003 0x0\n"), std::string::npos)
      << caps;
  // The classic radio has no PSK.
  EXPECT_EQ(run("M PSK 0\n", receiving_on_vfo_a()).answer, "RPRT -11\n");
}

// Hamlib's clients name the VFO: reading and setting VFO B selects nothing, and a client polling
// the VFO in use meanwhile reads VFO A's frequency throughout.
TEST(RigctlProtocol, AVfoNamedIsReachedWithoutSelectingIt) {
  RigctlHub hub;
  hub.open(1);
  hub.open(2);
  RadioState r = receiving_on_vfo_a();
  Commands sent;
  const char* session[] = {"\\chk_vfo\n",      "v\n",        "f VFOA\n",         "f VFOB\n",
                           "s VFOA\n",         "m VFOA\n",   "F VFOB 7074000\n", "S VFOA 1 VFOB\n",
                           "I VFOA 7075000\n", "T VFOA 1\n", "t VFOA\n",         "T VFOA 0\n"};
  int64_t now = 0;
  for (const char* line : session) {
    const SessionOutput out = hub.receive(1, line, r, now += 10);
    EXPECT_EQ(out.answer.find("RPRT -"), std::string::npos) << line << out.answer;
    sent.insert(sent.end(), out.commands.begin(), out.commands.end());
    EXPECT_EQ(hub.receive(2, "f\nv\n", r, now += 1).answer, "14074000\nVFOA\n") << line;
  }
  for (const RadioCommand& command : sent) EXPECT_NE(command.code, CMD_FN);
  EXPECT_EQ(hub.receive(2, "f VFOB\n", r, now += 1).answer, "7075000\n");
}

// An offset set is carried out from the offset in force, through RC; where that is shorter.
TEST(RigctlProtocol, AnOffsetIsSetInStepsFromTheOneInForce) {
  RadioState r = receiving_on_vfo_a();
  r.rit_khz = 0.25f;
  const Commands rc{{CMD_RC, 0, 0.0}};
  EXPECT_EQ(run("j\n", r).answer, "250\n");
  EXPECT_EQ(run("J 270\n", r).commands, Commands(2, {CMD_RU, 0, 0.0}));
  EXPECT_EQ(run("J 0\n", r).commands, rc);
  Commands clear_then_down = rc;
  clear_then_down.insert(clear_then_down.end(), 2, {CMD_RD, 0, 0.0});
  EXPECT_EQ(run("J -20\n", r).commands, clear_then_down);
  // Read back as set until the radio reports it.
  RigctlHub hub;
  hub.open(1);
  EXPECT_EQ(hub.receive(1, "J 300\nj\nJ 300\n", r, 0).commands, Commands(5, {CMD_RU, 0, 0.0}));
  EXPECT_EQ(hub.receive(1, "z\n", r, 10).answer, "300\n");
}

// A frequency or mode the radio has not reported is not made up (0 Hz, the last mode): the client
// is told the radio has not answered, until a report or its own set gives the value.
TEST(RigctlProtocol, ValuesNotReportedAreNotMadeUp) {
  RadioState only_a = receiving_on_vfo_a();
  only_a.known = KNOWN_VFO_A | KNOWN_OPERATING | KNOWN_FUNCTION | KNOWN_SPLIT;
  const struct {
    const char* input;
    const char* answer;
  } reads[] = {
      {"f\n", "14074000\n"},
      {"f VFOA\n", "14074000\n"},
      {"f VFOB\n", "RPRT -5\n"},
      {"i\n", "RPRT -5\n"},
      {"m\n", "RPRT -5\n"},
      {"x\n", "RPRT -5\n"},
      {"+f VFOB\n", "get_freq: VFOB\nRPRT -5\n"},
      {"\\get_vfo_info VFOB\n", "RPRT -5\n"},
  };
  for (const auto& read : reads)
    EXPECT_EQ(run(read.input, only_a).answer, read.answer) << read.input;

  RadioState nothing = receiving_on_vfo_a();
  nothing.known = 0;
  EXPECT_EQ(run("f\n", nothing).answer, "RPRT -5\n");
  // A client's own set is read back while the radio has not reported it.
  EXPECT_EQ(run("F 7074000\nf\nM LSB -1\nm\n", nothing).answer,
            "RPRT 0\n7074000\nRPRT 0\nLSB\n2400\n");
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
  r.vfo_a_mhz = 29.99999;
  r.mode = 3;
  EXPECT_EQ(hub.receive(1, "f\n", r, EXPECTED_VALUE_MS + 10).answer, "29999990\n");
  // Tuned away afterwards (a key, a knob): the radio's value again.
  r.vfo_a_mhz = 21.0;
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

// Reads never go backwards: after a burst of sets from two clients, the radio's reports of the
// earlier ones come late, some after it already reported the latest; every read gives the latest
// set until the radio reports a value nobody set.
TEST(RigctlProtocol, ReadsNeverGoBackThroughTheRadiosLaggingReports) {
  const int64_t sets[] = {14026000, 14032000, 14041000, 14050000, 14059000};
  RigctlHub hub;
  hub.open(1);
  hub.open(2);
  RadioState r = receiving_on_vfo_a();
  for (int i = 0; i < 5; ++i)
    hub.receive(i % 2 == 0 ? 1 : 2, "F " + std::to_string(sets[i]) + "\n", r, 10 * i);
  const int64_t reports[] = {14026000, 14059000, 14032000, 14041000, 14050000, 14059000};
  int64_t now = 100;
  for (const int64_t hz : reports) {
    r.vfo_a_mhz = r.operating_mhz = static_cast<float>(hz / 1e6);
    hub.observe(r, now);
    EXPECT_EQ(hub.receive(2, "f\n", r, now).answer, "14059000\n") << "report " << hz;
    now += 300;
  }
  // The operator tunes away: that is a later value.
  r.vfo_a_mhz = r.operating_mhz = 7.1f;
  hub.observe(r, now);
  EXPECT_EQ(hub.receive(1, "f\n", r, now).answer, "7100000\n");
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
  EXPECT_EQ(out.answer, "14074000\nRPRT 0\n");  // as Hamlib's server answers q
  EXPECT_TRUE(out.commands.empty());
}

TEST(RigctlProtocol, DumpStateDescribesThisRadio) {
  const std::string text = run("\\dump_state\n", receiving_on_vfo_a()).answer;
  EXPECT_EQ(text, dump_state_text(classic_model()));
  // Protocol 1, model 2; 0-30 MHz with LSB USB CW FM AM RTTY, their data and reverse variants
  // (0x401dbf) on VFO A, B and memory; SSB and its data variants 2400 Hz wide.
  EXPECT_EQ(text.substr(0, 6), "1\n2\n0\n");
  EXPECT_NE(text.find("\n0 30000000 0x401dbf -1 -1 0x10000003 0x0\n"), std::string::npos);
  EXPECT_NE(text.find("\n0xc0c 2400\n"), std::string::npos);
  EXPECT_NE(text.find("\n0x81010000\n0x81010000\n"), std::string::npos);  // RIT XIT LOCK
  // Frequency, mode, RIT/XIT and PTT on the VFO named: Hamlib's clients never select one.
  EXPECT_NE(text.find("\ntargetable_vfo=0xc3\n"), std::string::npos);
  EXPECT_NE(text.find("\nptt_type=0x1\n"), std::string::npos);  // T is carried out by the radio
  EXPECT_EQ(text.substr(text.size() - 5), "done\n");
}

}  // namespace
}  // namespace hf::net

// The panel's commands as rig-control requests, the readings as the panel's state, and the
// controller's one way out routing to a rig-control link: what a model lacks is said on row 24
// and never sent, what it cannot read is shown as unknown.
#include "link/rig_requests.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace hf {
namespace {

// Baseline for the tests below: a radio with the abilities they rely on, from which a test takes
// away what its model is to lack. The names in modes are each followed by a space, the last one
// included, and lists written in the tests keep that form.
RigAbilities everything() {
  RigAbilities a;
  a.known = true;
  a.set_freq = a.step_freq = a.set_mode = a.set_vfo_a_b = a.set_vfo_memory = a.set_mem = true;
  a.copy_channel = a.set_ptt = a.set_split = a.set_lock = a.set_rit = a.set_xit = true;
  a.set_scan = a.rit_offset = true;
  a.modes = "AM CW USB LSB RTTY FM ";
  return a;
}

// One row of the table: the command's three values, then the fields expected in the request. A
// field the request doesn't use is still compared, so a row gives its resting value: current, 0, 0
// or an empty mode.
struct RequestCase {
  const char* name;
  Command command;
  RigOp op;
  RigVfo vfo;
  int value;
  int64_t hz;
  const char* mode;
};

class CommandToRequest : public ::testing::TestWithParam<RequestCase> {};

// The assertion on the request comes first because the lines after it dereference it; on failure
// it prints what was reported missing.
TEST_P(CommandToRequest, EachKeysCommandBecomesItsRequest) {
  const RequestCase& k = GetParam();
  RadioState radio;
  uint8_t copy = COPY_TO_VFO_B;  // for the copy's case
  const RigRouting routing = rig_request_for(k.command, radio, copy, everything());
  ASSERT_TRUE(routing.request) << routing.missing;
  EXPECT_EQ(routing.request->op, k.op);
  EXPECT_EQ(routing.request->vfo, k.vfo);
  EXPECT_EQ(routing.request->value, k.value);
  EXPECT_EQ(routing.request->hz, k.hz);
  EXPECT_EQ(routing.request->mode, k.mode);
}

// Frequencies arrive in MHz and are compared as whole hertz, so 7.0001 must become exactly
// 7,000,100. A frequency step carries its direction in value (-1 or 1) and its size in hz, while a
// RIT step puts the sign in hz and leaves value at 0. The copy takes its channel from the third
// number, 12.0 becoming 12, and its target VFO from the copy state. The row names become test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Keys, CommandToRequest,
    ::testing::Values(
        RequestCase{"F1", {CMD_DN, 0, 0.0}, RigOp::step_freq, RigVfo::current, -1, 10, ""},
        RequestCase{"F2", {CMD_UP, 0, 0.0}, RigOp::step_freq, RigVfo::current, 1, 10, ""},
        RequestCase{"F3", {CMD_RD, 0, 0.0}, RigOp::step_rit, RigVfo::current, 0, -10, ""},
        RequestCase{"F4", {CMD_RU, 0, 0.0}, RigOp::step_rit, RigVfo::current, 0, 10, ""},
        RequestCase{"F5", {CMD_RT, 1, 0.0}, RigOp::set_switch, RigVfo::current, 1, 0, ""},
        RequestCase{"F7", {CMD_FA, 1, 28.074}, RigOp::set_freq, RigVfo::a, 0, 28'074'000, ""},
        RequestCase{"F8", {CMD_FB, 1, 7.0001}, RigOp::set_freq, RigVfo::b, 0, 7'000'100, ""},
        RequestCase{"B", {CMD_FN, 1, 0.0}, RigOp::set_vfo, RigVfo::b, 0, 0, ""},
        RequestCase{"M", {CMD_FN, 2, 0.0}, RigOp::set_vfo, RigVfo::memory, 0, 0, ""},
        RequestCase{"F9", {CMD_MC, 42, 0.0}, RigOp::set_mem, RigVfo::current, 42, 0, ""},
        RequestCase{"AltF7", {CMD_MR, 0, 12.0}, RigOp::copy_channel, RigVfo::b, 12, 0, ""},
        RequestCase{"O", {CMD_MD, 6, 0.0}, RigOp::set_mode, RigVfo::current, 0, 0, "RTTY"},
        RequestCase{"P", {CMD_SP, 1, 0.0}, RigOp::set_split, RigVfo::current, 1, 0, ""},
        RequestCase{"T", {CMD_TX, 0, 0.0}, RigOp::set_ptt, RigVfo::current, 1, 0, ""},
        RequestCase{"Ending", {CMD_RX, 0, 0.0}, RigOp::set_ptt, RigVfo::current, 0, 0, ""},
        RequestCase{"R", {CMD_RC, 0, 0.0}, RigOp::clear_rit, RigVfo::current, 0, 0, ""},
        RequestCase{"Ask", {CMD_IF, 0, 0.0}, RigOp::read_state, RigVfo::current, 0, 0, ""}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(RigRequests, WhatTheModelLacksIsNamedAndNotSent) {
  RadioState radio;
  uint8_t copy = COPY_IDLE;
  RigAbilities a = everything();
  a.set_lock = false;
  a.set_ptt = false;
  const RigRouting lock = rig_request_for({CMD_LK, 1, 0.0}, radio, copy, a);
  EXPECT_FALSE(lock.request);
  EXPECT_EQ(not_available_text(lock.missing), "lock: not available on this radio");
  EXPECT_FALSE(rig_request_for({CMD_TX, 0, 0.0}, radio, copy, a).request);
  // The voice key has no counterpart on any model.
  EXPECT_FALSE(rig_request_for({CMD_VR, 0, 0.0}, radio, copy, everything()).request);
  // Before the radio is open everything goes to the worker, which answers for it.
  EXPECT_TRUE(rig_request_for({CMD_LK, 1, 0.0}, radio, copy, RigAbilities{}).request);
}

TEST(RigRequests, NextModeSkipsTheModesTheModelLacks) {
  RadioState radio;
  uint8_t copy = COPY_IDLE;
  RigAbilities a = everything();
  // USB stands first here, yet LSB is expected: the search follows the panel's mode numbers, not
  // the order of this list. From 4 it passes 6 (RTTY), wraps round and meets LSB before USB (2).
  a.modes = "USB LSB CW ";
  // After CW (3) the panel asks FM (4): the model has neither FM, AM nor RTTY, so LSB.
  const RigRouting r = rig_request_for({CMD_MD, 4, 0.0}, radio, copy, a);
  ASSERT_TRUE(r.request);
  EXPECT_EQ(r.request->mode, "LSB");
}

// One RadioState is carried through the whole test, so each step depends on what the reading
// before it left behind.
TEST(RigReports, AReadingFillsWhatItCarriesAndLeavesTheRestUnknown) {
  RadioState radio;  // nothing known
  RigReport r;
  r.answered = true;
  r.vfo = RigVfo::b;
  r.freq_hz = 7'074'000;
  r.mode = "USB";
  r.ptt = false;
  r.lock_on = true;
  Effects e = apply_rig_report(r, radio);
  EXPECT_TRUE(e.redraw_status);
  EXPECT_TRUE(e.redraw_titles);
  // 1 selects VFO B, the same number the B key's command carries.
  EXPECT_EQ(radio.function_select, 1);
  EXPECT_FLOAT_EQ(radio.operating_mhz, 7.074);
  EXPECT_FLOAT_EQ(radio.vfo_b_mhz, 7.074);  // the VFO in use
  // The report holds no band; the index has to follow from the frequency.
  EXPECT_EQ(radio.band_index, 7);
  EXPECT_EQ(radio.mode, 2);
  // The sense is inverted on the way: ptt false means receiving 1.
  EXPECT_EQ(radio.receiving, 1);
  EXPECT_EQ(radio.lock_on, 1);
  // Compared as a whole, so a bit too many fails as well: VFO A, for one, must stay unknown, since
  // the reading gave only the frequency of the VFO in use.
  EXPECT_EQ(radio.known,
            KNOWN_FUNCTION | KNOWN_OPERATING | KNOWN_VFO_B | KNOWN_MODE | KNOWN_RX_TX | KNOWN_LOCK);
  // The same reading again changes nothing: nothing is redrawn.
  e = apply_rig_report(r, radio);
  EXPECT_FALSE(e.redraw_status);
  EXPECT_FALSE(e.redraw_titles);
  // A mode the panel has no name for is not passed off as another.
  r.mode = "PKTUSB";
  // The field goes from USB to unknown, which is itself a change and so asks for a redraw.
  e = apply_rig_report(r, radio);
  EXPECT_TRUE(e.redraw_status);
  EXPECT_FALSE(is_known(radio, KNOWN_MODE));
  // A reading the radio did not answer changes nothing.
  RigReport silent;
  // The earlier values must outlast an unanswered report, so an empty field in it can't be taken
  // as news that a value is now unknown.
  EXPECT_FALSE(apply_rig_report(silent, radio).redraw_status);
  EXPECT_FLOAT_EQ(radio.operating_mhz, 7.074);
}

// A rig-control port that records what it is asked.
class FakeRigPort : public RigPort {
 public:
  // Only records: no report follows by itself, so a test that wants an answer pushes one into
  // reports and runs a main loop pass.
  void submit(const RigRequest& request) override { submitted.push_back(request); }
  // The exchange leaves the list empty, so each report is handed over once.
  std::vector<RigReport> take_reports() override { return std::exchange(reports, {}); }
  bool reports_waiting() const override { return !reports.empty(); }
  // Returned by reference, so a test can change able after start-up and the next key is judged by
  // the new abilities.
  const RigAbilities& abilities() const override { return able; }
  int64_t unanswered_since_ms() const override { return unanswered_since; }

  std::vector<RigRequest> submitted;
  std::vector<RigReport> reports;
  RigAbilities able = everything();
  // -1 means nothing is overdue; 0 is a real time on the fake clock.
  int64_t unanswered_since = -1;
};

struct RigLinkRig : testing::Rig {
  RigLinkRig() {
    // Set before the two calls below, so that the first query already goes to this port and not
    // out on the serial line.
    c.rig = &port;
    start_up(c);
    query_radio(c);
  }
  // Runs passes until both the terminal and the key ring are empty, since a key taken from the
  // terminal may still wait in the ring.
  void key(const std::string& typed) {
    terminal.type(typed);
    while (terminal.key_waiting() || ring_count(c.key_ring) > 0) main_loop_pass(c);
  }
  FakeRigPort port;
};

TEST(RigLink, StartUpReadsTheRadioAndShowsNothingItDoesNotKnow) {
  RigLinkRig rig;
  EXPECT_TRUE(rig.serial.sent.empty());  // no native burst
  // The size is asserted before the element is read; the one request comes from the fixture's own
  // query.
  ASSERT_EQ(rig.port.submitted.size(), 1u);
  EXPECT_EQ(rig.port.submitted[0].op, RigOp::read_state);
  EXPECT_EQ(rig.row_text(1, 72, 3), "---");      // mode
  EXPECT_EQ(rig.row_text(12, 6, 2), "--");       // RX/TX
  EXPECT_EQ(rig.row_text(1, 3, 8), "--.-----");  // VFO A

  RigReport reading;
  reading.answered = true;
  reading.vfo = RigVfo::a;
  reading.freq_hz = 14'195'000;
  reading.mode = "CW";
  reading.ptt = false;
  rig.port.reports.push_back(reading);
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(1, 3, 8), "14.19500");
  // Mode names are right-aligned in three columns, hence the leading space.
  EXPECT_EQ(rig.row_text(1, 72, 3), " CW");
  EXPECT_EQ(rig.row_text(12, 6, 2), "RX");
  EXPECT_EQ(rig.row_text(6, 75, 3), "---");  // lock: not read
}

TEST(RigLink, AKeyTheModelLacksIsToldOnRow24AndTheFieldStaysAsTheRadioSaid) {
  RigLinkRig rig;
  rig.port.able.set_lock = false;
  RigReport reading;
  reading.answered = true;
  reading.lock_on = false;
  rig.port.reports.push_back(reading);
  main_loop_pass(rig.c);
  // Drops the read asked at start-up, so that an empty list afterwards proves the key sent
  // nothing.
  rig.port.submitted.clear();
  rig.key("L");
  EXPECT_TRUE(rig.port.submitted.empty());
  const std::string message = "lock: not available on this radio";
  EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(message.size())), message);
  // The reading gave the lock as off; a panel that showed the key's wish ahead of the radio would
  // say otherwise here.
  EXPECT_EQ(rig.row_text(6, 75, 3), "OFF");
  EXPECT_TRUE(rig.serial.sent.empty());
}

TEST(RigLink, EveryEndingUnkeysThroughTheLibraryUnlessTheRadioSaidItReceives) {
  {
    RigLinkRig rig;  // transmit never read: switched off to be sure
    shut_down(rig.c);
    ASSERT_FALSE(rig.port.submitted.empty());
    // The last request counts, as the start-up read is still in the list before it.
    EXPECT_EQ(rig.port.submitted.back().op, RigOp::set_ptt);
    EXPECT_EQ(rig.port.submitted.back().value, 0);
  }
  {
    RigLinkRig rig;
    RigReport reading;
    reading.answered = true;
    reading.ptt = false;
    rig.port.reports.push_back(reading);
    main_loop_pass(rig.c);
    // Without this the start-up read would hide whether the ending sent anything.
    rig.port.submitted.clear();
    shut_down(rig.c);
    EXPECT_TRUE(rig.port.submitted.empty());
    // Leaving out the unkeying doesn't skip the close, which is still the last call on the link.
    EXPECT_EQ(rig.serial.calls.back(), "close");
  }
}

TEST(RigLink, ARadioThatStopsAnsweringGetsTheNoAnswerNotice) {
  RigLinkRig rig;
  rig.serial.port_description = "COM1 /dev/ttyUSB0 at 19200 baud 8N1, Hamlib 3073 IC-7300";
  rig.port.unanswered_since = 0;
  // Asked at 0 and now exactly NO_ANSWER_MS: the notice is due on reaching the limit, not only
  // once past it.
  rig.clock.mono_ms = NO_ANSWER_MS;
  main_loop_pass(rig.c);
  EXPECT_NE(rig.row_text(24).find("no answer"), std::string::npos) << rig.row_text(24);
  // It answers again: the notice goes.
  rig.port.unanswered_since = -1;
  RigReport reading;
  reading.answered = true;
  rig.port.reports.push_back(reading);
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24).find("no answer"), std::string::npos);
}

}  // namespace
}  // namespace hf

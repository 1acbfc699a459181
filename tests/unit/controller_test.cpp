// Start-up order, the query burst, the main loop's order of stages and its waiting, shutdown.
#include "core/controller.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/key_codes.h"
#include "fakes.h"

namespace hf {
namespace {

using testing::Rig;

// An information reply that says the radio receives on 14.195 MHz.
std::string info_reply_receiving() {
  return "IF00014195000     +000000000020000;";
}

TEST(StartUp, OpensTheLinkInOrderAndResetsTheRadio) {
  Rig rig;
  rig.c.radio.xit_on = 1;  // not reset by start-up
  rig.c.radio.vfo_a_mhz = 3.5;
  rig.c.receive.pending_replies = 7;
  ring_put(rig.c.receive.rx_ring, 'x');
  ring_put(rig.c.key_ring, 'y');
  start_up(rig.c);
  EXPECT_EQ(rig.serial.calls, (std::vector<std::string>{"port:12", "init", "hook", "enable"}))
      << "the link is told the port before it opens the ports";
  EXPECT_EQ(ring_count(rig.c.receive.rx_ring), 0);
  EXPECT_EQ(ring_count(rig.c.key_ring), 0);
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
  EXPECT_EQ(rig.c.radio.vfo_a_mhz, 0.0);
  EXPECT_EQ(rig.c.radio.mode, 5);
  EXPECT_EQ(rig.c.radio.receiving, 17);
  EXPECT_EQ(rig.c.radio.xit_on, 1);
  EXPECT_EQ(rig.c.copy_target, COPY_IDLE);
}

TEST(StartUp, PanelShowsTheResetStateAfterTheBurst) {
  Rig rig;
  start_up(rig.c);
  query_radio(rig.c);
  // Nothing is reported yet: the fields show as unknown, not as receiving 17 ("TX") and mode 5
  // (" AM") would. VFO A's title is marked: the keys act on VFO A until the radio says otherwise.
  EXPECT_EQ(rig.row_text(12, 6, 2), "--");
  EXPECT_EQ(rig.row_text(1, 72, 3), "---");
  EXPECT_EQ(rig.row_text(1, 3, 8), "--.-----");
  EXPECT_EQ(rig.row_text(0, 6, 5), "VFO A");
  EXPECT_EQ(rig.c.screen.at(6, 0).attr, ATTR_ACTIVE);
  EXPECT_EQ(rig.c.radio.known, 0);
}

TEST(QueryRadio, SendsTheBurstEachFollowedByAPause) {
  Rig rig;
  query_radio(rig.c);
  EXPECT_EQ(rig.serial.calls,
            (std::vector<std::string>{"send:AI1;", "pace:5", "send:FA;", "pace:5", "send:FB;",
                                      "pace:5", "send:MR0 00;", "pace:5", "send:MD0;", "pace:5",
                                      "send:RC;", "pace:5", "send:IF;", "pace:5"}));
}

// A clock that notes how many commands had been sent when the clock line was drawn.
struct OrderClock : testing::FakeClock {
  std::tm utc_time() override {
    sent_at_read.push_back(serial->sent.size());
    return FakeClock::utc_time();
  }
  const testing::FakeSerial* serial = nullptr;  // the controller's link, once it is made
  std::vector<size_t> sent_at_read;
};

TEST(MainLoop, ReplyThenKeyThenClockInOnePass) {
  testing::FakeTerminal terminal;
  OrderClock clock;
  testing::FakeEventWait events;
  Controller c{Services{terminal, clock, events}, testing::fake_link()};
  const auto& serial = static_cast<const testing::FakeSerial&>(c.serial);
  clock.serial = &serial;
  // A memory reply completing a copy sends FA and MD and reads VFO A back; the key A sends FN0.
  c.copy_target = COPY_TO_VFO_A;
  for (char ch : std::string("MR0 05000070500001;")) ring_put(c.receive.rx_ring, ch);
  c.receive.pending_replies = 1;
  ring_put(c.key_ring, 'a');
  ASSERT_TRUE(main_loop_pass(c));
  EXPECT_EQ(serial.sent, (std::vector<std::string>{"FA00007050000;", "MD1;", "FA;", "FN0;"}));
  EXPECT_EQ(clock.sent_at_read, std::vector<size_t>{4});
  EXPECT_EQ(c.receive.pending_replies, 0);
}

TEST(MainLoop, WaitingKeyBytesComeBeforeEverythingElse) {
  Rig rig;
  rig.receive("LK1;");
  rig.terminal.press_extended(59);  // F1: 0, then its scan code
  ASSERT_TRUE(main_loop_pass(rig.c));
  ASSERT_TRUE(main_loop_pass(rig.c));
  EXPECT_EQ(ring_count(rig.c.key_ring), 2) << "both bytes of the key are queued first";
  EXPECT_EQ(rig.c.receive.pending_replies, 1) << "no reply parsed while key bytes were waiting";
  EXPECT_EQ(rig.clock.reads, 0) << "no clock while key bytes were waiting";
  EXPECT_TRUE(rig.serial.sent.empty());
  ASSERT_TRUE(main_loop_pass(rig.c));
  EXPECT_EQ(rig.c.radio.lock_on, 1);
  EXPECT_EQ(rig.serial.sent, (std::vector<std::string>{"DN;"}));
  EXPECT_EQ(rig.clock.reads, 1);
}

TEST(MainLoop, OneReplyPerPass) {
  Rig rig;
  rig.receive("LK1;FA00014195000;");
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.c.receive.pending_replies, 1);
  EXPECT_EQ(rig.c.radio.lock_on, 1);
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
  EXPECT_FLOAT_EQ(rig.c.radio.vfo_a_mhz, 14.195);
}

TEST(MainLoop, IdlePassBlocksUntilTheNextSecond) {
  Rig rig;
  int waits = 0;
  rig.events.on_wait = [&](int) {
    if (++waits == 3) rig.events.signal = SIGTERM;
    return;
  };
  const int code = run_main_loop(rig.c);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(rig.events.last_timeout_ms, 1000) << "the wait ends when the clock's second changes";
  EXPECT_GE(rig.terminal.presents, 3) << "the screen is brought up to date before each wait";
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(rig.serial.calls.back(), "close");
  EXPECT_EQ(rig.c.screen.cursor, CursorShape::visible_block);
}

// Bytes that came while a pass ran are taken before the screen is drawn and the loop waits: a
// flood is drawn once the line has been drained, not once per batch read.
TEST(MainLoop, LineIsDrainedBeforeTheScreenIsDrawn) {
  Rig rig;
  int batches = 3;
  rig.serial.on_take_waiting = [&] {
    if (batches == 0) return false;
    rig.receive(batches-- == 1 ? "FA00007050000;" : "FA00014195000;FB00003500000;");
    return true;
  };
  int presents_at_wait = -1;
  rig.events.on_wait = [&](int) {
    presents_at_wait = rig.terminal.presents;
    rig.events.signal = SIGTERM;
    return;
  };
  run_main_loop(rig.c);
  EXPECT_EQ(batches, 0);
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
  EXPECT_FLOAT_EQ(rig.c.radio.vfo_a_mhz, 7.05) << "the last batch's reply was applied";
  EXPECT_EQ(presents_at_wait, 1) << "one screen update for the whole flood, before the wait";
}

// The link's next byte is one more deadline of the wait, to the nanosecond; the due bytes are
// written before and after the wait.
TEST(MainLoop, WaitEndsByTheLinksNextByte) {
  struct Case {
    int64_t next_byte_ns;
    int64_t timeout_ns;
  };
  const Case cases[] = {{1'234'567, 1'234'567}, {0, 0}, {-1, 1'000'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_byte_ns);
    Rig rig;
    rig.serial.next_byte_ns = c.next_byte_ns;
    rig.events.on_wait = [&](int) {
      rig.events.signal = SIGTERM;
      return;
    };
    run_main_loop(rig.c);
    EXPECT_EQ(rig.events.last_timeout_ns, c.timeout_ns);
    EXPECT_EQ(rig.serial.due_checks, 3) << "after the pass, after presenting, after the wait";
  }
}

// A key held down cannot queue seconds of commands: while the link holds more than a tenth of a
// second of line time, keys wait in key_ring, and the loop waits for the line, not for work.
TEST(MainLoop, KeysWaitWhileTheLinkIsBackedUp) {
  Rig rig;
  rig.c.radio.receiving = 1;  // the ending sends no RX;
  rig.serial.queued_ns = 150'000'000;
  rig.serial.next_byte_ns = 2'000'000;
  ring_put(rig.c.key_ring, 'v');
  std::vector<size_t> sent_at_wait;
  rig.events.on_wait = [&](int) {
    sent_at_wait.push_back(rig.serial.sent.size());
    if (sent_at_wait.size() == 2) rig.serial.queued_ns = 100'000'000;
    if (sent_at_wait.size() == 3) rig.events.signal = SIGTERM;
    return;
  };
  run_main_loop(rig.c);
  EXPECT_EQ(sent_at_wait, (std::vector<size_t>{0, 0, 1}));
  EXPECT_EQ(rig.serial.sent, std::vector<std::string>{"VR;"});
  EXPECT_EQ(rig.events.last_timeout_ns, 2'000'000);
}

TEST(MainLoop, DoesNotWaitWhileWorkIsQueued) {
  Rig rig;
  rig.receive("LK1;LK0;LK1;");
  rig.events.on_wait = [&](int) {
    rig.events.signal = SIGINT;
    return;
  };
  EXPECT_EQ(run_main_loop(rig.c), 128 + SIGINT);
  EXPECT_EQ(rig.events.waits, 1) << "three replies are worked off before the first wait";
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
}

TEST(MainLoop, ExitKeyEndsWithCodeZero) {
  Rig rig;
  rig.terminal.press_extended(68);  // F10
  rig.c.radio.receiving = 1;
  EXPECT_EQ(run_main_loop(rig.c), 0);
  EXPECT_TRUE(rig.c.ended);
  EXPECT_EQ(rig.serial.calls, std::vector<std::string>{"close"});
  EXPECT_EQ(rig.c.screen.cursor, CursorShape::visible_block);
  EXPECT_EQ(rig.events.waits, 0);
}

// After a key that sent a command the radio is asked for its state (a radio that reports only
// its own front panel's changes would say nothing); a key that sent nothing asks nothing.
// A radio that reports only its own front panel's changes says nothing after the panel's
// command: after ASK_AFTER_SILENCE_MS of silence the panel asks it, once. A radio that reports by
// itself, and a key that sent nothing, are not asked.
TEST(MainLoop, SilenceAfterAKeysCommandMakesThePanelAskTheRadioOnce) {
  struct Case {
    const char* typed;
    const char* reply;  // what the radio says after the command, or nullptr
    std::vector<std::string> sent;
  } cases[] = {
      {"q", nullptr, {}},
      {"o", nullptr, {"MD1;", "IF;"}},
      {"o", "MD1;", {"MD1;"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    Rig rig;
    rig.terminal.type(k.typed);
    main_loop_pass(rig.c);
    main_loop_pass(rig.c);
    if (k.reply != nullptr) {
      rig.receive(k.reply);
      main_loop_pass(rig.c);
    }
    rig.clock.mono_ms += ASK_AFTER_SILENCE_MS - 1;
    main_loop_pass(rig.c);
    EXPECT_EQ(rig.serial.sent.size(), k.sent.empty() ? 0u : 1u) << "asked too early";
    rig.clock.mono_ms += 1;
    main_loop_pass(rig.c);
    main_loop_pass(rig.c);
    EXPECT_EQ(rig.serial.sent, k.sent);
  }
}

TEST(MainLoop, LinkMessagesAppearOnRow24) {
  Rig rig;
  rig.serial.messages.push_back("COM1 /dev/ttyS0: No such file or directory");
  main_loop_pass(rig.c);
  const std::string message = "COM1 /dev/ttyS0: No such file or directory";
  EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(message.size())), message);
  const int rest = SCREEN_COLS - static_cast<int>(message.size());
  EXPECT_EQ(rig.row_text(24, static_cast<int>(message.size()), rest), std::string(rest, ' '));
}

// A device name is the user's text: its control bytes show escaped on row 24, not as whatever the
// terminal would make of them.
TEST(MainLoop, ControlBytesOfAMessageShowEscaped) {
  Rig rig;
  rig.serial.messages.push_back("COM1 /dev/\x1b[2Jx: No such file or directory");
  main_loop_pass(rig.c);
  const std::string shown = "COM1 /dev/\\x1b[2Jx: No such file or directory";
  EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(shown.size())), shown);
}

TEST(MainLoop, AskTheRadioAgainWhenItsPortComesBack) {
  Rig rig;
  rig.serial.messages.push_back("COM1 /dev/ttyUSB0: reconnected");
  rig.serial.reconnected = true;
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.serial.sent, (std::vector<std::string>{"AI1;", "FA;", "FB;", "IF;"}));
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.serial.sent.size(), 4u) << "once per reconnection";
}

// Every ending takes the transmitter off the air and waits until RX; has left, unless the radio
// last said that it receives; the link is closed after that.
TEST(ShutDown, SendsReceiveFirstUnlessTheRadioSaidItReceives) {
  struct Case {
    uint8_t receiving;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> keyed = {"send:RX;", "wait_until_sent", "close"};
  const Case cases[] = {{1, {"close"}}, {0, keyed}, {17, keyed}};
  for (const Case& k : cases) {
    for (const bool by_signal : {false, true}) {
      Rig rig;
      rig.c.radio.receiving = k.receiving;
      if (by_signal)
        rig.events.signal = SIGHUP;
      else
        rig.terminal.press_extended(68);  // F10
      EXPECT_EQ(run_main_loop(rig.c), by_signal ? 128 + SIGHUP : 0);
      EXPECT_EQ(rig.serial.calls, k.calls) << int{k.receiving} << (by_signal ? " signal" : " F10");
    }
  }
}

// After the burst the radio has NO_ANSWER_MS to answer; then row 24 names the port and says that
// it does not answer, until the first reply. A port that is not open says nothing of the kind.
// Keyed by the panel, the radio may still be heard receiving in reports sent before the TX; got
// there: the panel keeps showing it on the air, and the ending takes it off the air all the same.
// After the panel's own RX; the report is believed, and the ending sends nothing.
TEST(ShutDown, AfterTheTransmitKeyAReportOfReceivingDoesNotSpareTheRx) {
  for (const bool again : {false, true}) {
    Rig rig;
    rig.c.radio.receiving = 1;
    rig.terminal.type(again ? "tt" : "t");
    while (rig.terminal.key_waiting() || ring_count(rig.c.key_ring) > 0) main_loop_pass(rig.c);
    rig.receive(info_reply_receiving());
    main_loop_pass(rig.c);
    ASSERT_EQ(rig.c.radio.receiving, again ? 1 : 0);
    rig.serial.calls.clear();
    shut_down(rig.c);
    EXPECT_EQ(rig.serial.calls.front(), again ? "close" : "send:RX;") << (again ? "tt" : "t");
  }
}

TEST(NoAnswer, RowTwentyFourSaysSoUntilTheFirstReply) {
  Rig rig;
  const std::string notice =
      "COM1 /dev/ttyS0 at 4800 baud 8N1: no answer (radio off? port, speed, cable?)";
  const std::string blank(SCREEN_COLS, ' ');
  rig.clock.mono_ms = 1000;
  query_radio(rig.c);
  put_text(rig.c.screen, 0, 24, blank.c_str(), ATTR_NORMAL);
  rig.clock.mono_ms = 1000 + NO_ANSWER_MS - 1;
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24), blank);
  rig.clock.mono_ms = 1000 + NO_ANSWER_MS;
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(notice.size())), notice);

  rig.receive("ZZ;");  // any reply at all
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24), blank);
  rig.clock.mono_ms += 10 * NO_ANSWER_MS;
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24), blank) << "the radio answered";

  // Asked again after a reconnection, it has to answer again.
  rig.serial.reconnected = true;
  main_loop_pass(rig.c);
  rig.clock.mono_ms += NO_ANSWER_MS;
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(notice.size())), notice);

  Rig closed;
  closed.serial.port_description = "";
  query_radio(closed.c);
  put_text(closed.c.screen, 0, 24, blank.c_str(), ATTR_NORMAL);
  closed.clock.mono_ms = NO_ANSWER_MS;
  main_loop_pass(closed.c);
  EXPECT_EQ(closed.row_text(24), blank);
  closed.events.on_wait = [&](int) {
    closed.events.signal = SIGTERM;
    return;
  };
  run_main_loop(closed.c);
  EXPECT_EQ(closed.events.last_timeout_ms, 1000) << "no notice to wait for: the loop does not spin";
}

TEST(NoAnswer, ALongDeviceNameGivesWayToItsLastPart) {
  Rig rig;
  rig.serial.port_description =
      "COM2 /dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART-if00-port0 at 9600 baud 8N2";
  query_radio(rig.c);
  rig.clock.mono_ms = NO_ANSWER_MS;
  main_loop_pass(rig.c);
  const std::string notice =
      "COM2 usb-Silicon_Labs_CP2102_USB_to_UART-if00-port0 at 9600 baud 8N2: "
      "no answer (radio off? port, speed, cable?)";
  EXPECT_EQ(rig.row_text(24), notice.substr(0, SCREEN_COLS));
}

// The wait of an idle loop ends in time for the notice.
TEST(NoAnswer, TheIdleWaitEndsWhenTheNoticeIsDue) {
  Rig rig;
  query_radio(rig.c);
  rig.clock.mono_ms = NO_ANSWER_MS - 300;
  rig.events.on_wait = [&](int) {
    rig.events.signal = SIGTERM;
    return;
  };
  run_main_loop(rig.c);
  EXPECT_EQ(rig.events.last_timeout_ms, 300);
}

// Pasted text goes only into an open prompt's line, never to the keys: the letters of the transmit
// key, Enter and function-key sequences in a paste do nothing by themselves.
TEST(Paste, GoesOnlyIntoAnOpenPromptsLine) {
  const std::string dropped_note = PASTE_DROPPED_TEXT;
  struct Case {
    const char* name;
    std::string keys_before;  // typed before the paste: F7 opens the VFO A prompt
    std::string paste;
    std::string row23;       // what the paste left on row 23 from column 0, the prompt open or not
    bool noted;              // row 24 says that the paste was dropped
    std::string typed = "";  // typed once the keys before were handled
  } const cases[] = {
      {"no prompt open", "", "tTpl\r\x1b[21~", std::string(23, ' '), true},
      {"first line into the prompt", std::string("\0A", 2), "14.074\rt\nT",
       "VFO A: What Frequency?  14.074", false},
      {"after typed text", std::string("\0A", 2), ".1\r", "VFO A: What Frequency?  7.1", false,
       "7"},
      {"control bytes and non-ASCII left out", std::string("\0A", 2),
       "1\t4\xc2\xb5.\x1b"
       "2",
       "VFO A: What Frequency?  14.2", false},
      {"up to the field's width", std::string("\0A", 2), std::string(40, '7'),
       "VFO A: What Frequency?  " + std::string(25, '7'), false},
      {"the one-key question takes none", std::string("\0n", 2), "a",
       "COPY MEM-->VFO X: Which VFO? (A or B) ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    start_up(rig.c);
    for (const std::string& keys : {c.keys_before, c.typed}) {
      rig.terminal.type(keys);
      for (int i = 0; i < 10; ++i) main_loop_pass(rig.c);
    }
    rig.terminal.pastes.push_back(c.paste);
    for (int i = 0; i < 20 && !rig.terminal.pastes.empty(); ++i) main_loop_pass(rig.c);
    EXPECT_TRUE(rig.serial.sent.empty()) << rig.serial.sent.front();
    EXPECT_EQ(ring_count(rig.c.key_ring), 0);
    EXPECT_EQ(rig.row_text(23, 0, static_cast<int>(c.row23.size())), c.row23);
    EXPECT_EQ(rig.row_text(24, 0, static_cast<int>(dropped_note.size())) == dropped_note, c.noted);
    EXPECT_EQ(rig.c.radio.receiving, 17) << "the transmit key was never dispatched";
  }
}

TEST(Paste, ThePastedLineIsSentOnlyWhenEnterIsPressed) {
  Rig rig;
  start_up(rig.c);
  rig.terminal.press_extended(SCAN_F7);
  rig.terminal.pastes.push_back("14.074\n");
  while (!rig.terminal.pastes.empty()) main_loop_pass(rig.c);
  main_loop_pass(rig.c);
  EXPECT_TRUE(prompt_open(rig.c.prompt)) << "the paste's line end does not answer the prompt";
  EXPECT_TRUE(rig.serial.sent.empty());
  rig.terminal.type("\r");
  main_loop_pass(rig.c);
  EXPECT_EQ(rig.serial.sent, (std::vector<std::string>{"FA00014074000;"}));
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// One reading of the clock a turn: however many timers the pass, the status row and the wait's
// timeout look at (the no-answer notice is armed here), the clock is read as the turn begins and
// once more after its wait, for the next turn.
TEST(MainLoop, ATurnReadsTheClockOnceAndOnceMoreAfterItsWait) {
  testing::Rig rig;
  start_up(rig.c);
  query_radio(rig.c);
  rig.clock.mono_ms = 1000;
  rig.events.on_wait = [&](int) { rig.clock.mono_ms += 5; };
  const int before = rig.clock.mono_reads;
  ASSERT_TRUE(main_loop_turn(rig.c));
  EXPECT_EQ(rig.events.waits, 1);
  EXPECT_EQ(rig.clock.mono_reads - before, 2);
  EXPECT_EQ(rig.c.last_present_ms, 1005) << "the time after the wait";
  EXPECT_EQ(rig.c.clock.monotonic_ms(), 1005) << "outside a turn the clock is read as it is";
}

}  // namespace
}  // namespace hf

// The network clients in the main loop: their sets reach the serial driver in order, answers go
// back to the right client, row 24 tells of clients coming and going and clears again, and a
// transmit a client left on ends when it goes or when the panel ends.
#include "core/rigctl_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"

namespace hf {
namespace {

using testing::Rig;
using Kind = ServerEvent::Kind;

using FakeServer = testing::FakeClientServer;

struct ServiceRig : Rig {
  ServiceRig() {
    c.radio.vfo_a_mhz = 14.074;
    c.radio.function_select = 0;
    c.radio.mode = 2;
    c.radio.receiving = 1;
    c.rigctl = &service;
  }
  void event(Kind kind, int client, std::string data) {
    server.events.push_back({kind, client, std::move(data)});
  }
  FakeServer server;
  RigctlService service{server};
};

// Each client's sets go out in its own order, the clients taking turns.
TEST(RigctlService, SetsGoToTheRadioInOrderAndAnswersToTheirClient) {
  ServiceRig r;
  r.event(Kind::connected, 1, "127.0.0.1:40001");
  r.event(Kind::connected, 2, "127.0.0.1:40002");
  r.event(Kind::received, 1, "F 14074055\nT 1\n");
  r.event(Kind::received, 2, "f\nM CW 0\n");
  // A few commands a pass; the loop does not sleep while some wait.
  ASSERT_TRUE(main_loop_pass(r.c));
  EXPECT_EQ(r.serial.sent.size(), COMMANDS_PER_ROUND);
  std::size_t sent_before_sleeping = 0;
  r.events.on_wait = [&](int) {
    sent_before_sleeping = r.serial.sent.size();
    r.events.signal = SIGHUP;
    return;
  };
  run_main_loop(r.c);
  EXPECT_EQ(sent_before_sleeping, 3u);
  // (The signal then ended the panel, and with it client 1's transmit.)
  EXPECT_EQ(r.serial.sent, (std::vector<std::string>{"FA00014074055;", "MD3;", "TX;", "RX;"}));
  ASSERT_EQ(r.server.sent.size(), 2u);
  EXPECT_EQ(r.server.sent[0], (std::pair<int, std::string>{1, "RPRT 0\nRPRT 0\n"}));
  // Client 2 reads the frequency client 1 set before the radio reported it.
  EXPECT_EQ(r.server.sent[1], (std::pair<int, std::string>{2, "14074055\nRPRT 0\n"}));
}

// While the link holds more than a tenth of a second of line time, sets wait here (where a
// flooding client is noticed) and the loop sleeps toward the link's next byte instead of spinning.
// An ending drops the sets still waiting, and switches the transmitter off only if a TX; went out.
TEST(RigctlService, SetsWaitWhileTheLinkIsBackedUp) {
  struct Case {
    int room_at_wait;  // the link has room again from this wait on (0: never)
    std::vector<std::size_t> sent_at_wait;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {2, {0, 0, 3}, {"TX;", "FA00014074055;", "MD3;", "RX;"}},
      {0, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room_at_wait);
    ServiceRig r;
    r.serial.queued_ns = LINK_BACKLOG_NS + 1;
    r.serial.next_byte_ns = 2'000'000;
    r.event(Kind::connected, 1, "a");
    r.event(Kind::received, 1, "T 1\nF 14074055\nM CW 0\n");
    std::vector<std::size_t> sent_at_wait;
    r.events.on_wait = [&](int) {
      sent_at_wait.push_back(r.serial.sent.size());
      if (static_cast<int>(sent_at_wait.size()) == c.room_at_wait)
        r.serial.queued_ns = LINK_BACKLOG_NS;
      if (sent_at_wait.size() == 3) r.events.signal = SIGTERM;
      return;
    };
    run_main_loop(r.c);
    EXPECT_EQ(sent_at_wait, c.sent_at_wait);
    EXPECT_EQ(r.events.last_timeout_ns, 2'000'000);
    EXPECT_EQ(r.serial.sent, c.sent);
  }
}

TEST(RigctlService, Row24TellsOfClientsAndClearsAgain) {
  ServiceRig r;
  r.event(Kind::connected, 1, "127.0.0.1:40001");
  main_loop_pass(r.c);
  EXPECT_EQ(r.row_text(24, 0, 58), "rigctld client 1 connected from 127.0.0.1:40001 (1 client)");
  r.clock.mono_ms = CLIENT_MESSAGE_MS - 1;
  main_loop_pass(r.c);
  EXPECT_EQ(r.row_text(24, 0, 7), "rigctld");
  r.clock.mono_ms = CLIENT_MESSAGE_MS;
  main_loop_pass(r.c);
  EXPECT_EQ(r.row_text(24), std::string(SCREEN_COLS, ' '));

  // A port's message written over it meanwhile stays.
  r.event(Kind::received, 1, "q\n");
  main_loop_pass(r.c);
  EXPECT_EQ(r.server.closed, std::vector<int>{1});
  EXPECT_EQ(r.row_text(24, 0, 36), "rigctld client 1 left (0 clients)   ");
  r.serial.messages.push_back("COM1 lost");
  main_loop_pass(r.c);
  r.clock.mono_ms += CLIENT_MESSAGE_MS;
  main_loop_pass(r.c);
  EXPECT_EQ(r.row_text(24, 0, 9), "COM1 lost");

  r.event(Kind::refused, 0, "127.0.0.1:40009");
  main_loop_pass(r.c);
  EXPECT_EQ(r.row_text(24, 0, 52), "rigctld: refused 127.0.0.1:40009, too many clients  ");
}

TEST(RigctlService, TransmitEndsWithTheClientThatLeftItOn) {
  ServiceRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::connected, 2, "b");
  r.event(Kind::received, 1, "T 1\n");
  r.event(Kind::closed, 2, "disconnected");
  r.event(Kind::closed, 1, "lost");
  service_rigctl(r.c, r.service);
  EXPECT_EQ(r.serial.sent, (std::vector<std::string>{"TX;", "RX;"}));
  EXPECT_EQ(r.row_text(24, 0, 64),
            "rigctld client 1 lost, transmitter switched off (0 clients)     ");

  // A client that stopped reading its answers is let go the same way.
  r.serial.sent.clear();
  r.event(Kind::connected, 3, "c");
  r.event(Kind::received, 3, "T 1\n");
  r.server.stalled.insert(3);
  r.event(Kind::received, 3, "T 0\n");  // the server let it go: nothing more of it counts
  service_rigctl(r.c, r.service);
  EXPECT_EQ(r.serial.sent, (std::vector<std::string>{"TX;", "RX;"}));
  EXPECT_EQ(r.row_text(24, 0, 57), "rigctld client 3 closed: it stopped reading its answers, ");
}

// A client that sends far more than the line takes is slowed, not closed: its socket is not read
// while its own queue is full, its lines are answered in order as they are taken, and another
// client's sets go out meanwhile, its queue counting for nothing against the flood.
TEST(RigctlService, AClientFloodingSetsIsSlowedAndTheOtherIsServed) {
  ServiceRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::connected, 2, "b");
  std::string flood;
  for (std::size_t i = 0; i < MAX_WAITING_COMMANDS; ++i) flood += "T 1\nT 0\n";
  r.event(Kind::received, 1, flood);
  service_rigctl(r.c, r.service);
  EXPECT_TRUE(r.server.closed.empty());
  EXPECT_EQ(r.server.paused, std::set<int>{1});
  r.event(Kind::received, 2, "F 7000000\n");
  for (int round = 0; round < 4; ++round) service_rigctl(r.c, r.service);
  ASSERT_GE(r.serial.sent.size(), 4u);
  EXPECT_NE(std::find(r.serial.sent.begin(), r.serial.sent.begin() + 4, "FA00007000000;"),
            r.serial.sent.begin() + 4)
      << "client 2 waited behind the flood";
  while (rigctl_busy(r.service)) service_rigctl(r.c, r.service);
  EXPECT_TRUE(r.server.paused.empty());
  EXPECT_TRUE(r.server.closed.empty());
  EXPECT_EQ(r.serial.sent.size(), 2 * MAX_WAITING_COMMANDS + 1);
  std::string answers;
  for (const auto& [client, text] : r.server.sent)
    if (client == 1) answers += text;
  std::string all_ok;
  for (std::size_t i = 0; i < 2 * MAX_WAITING_COMMANDS; ++i) all_ok += "RPRT 0\n";
  EXPECT_EQ(answers, all_ok);
}

// Clients that only read keep no command waiting: they are passed over, those with sets are
// served in turn a few commands a round, and a round in which nobody has anything to send ends.
// Reads from several clients in one round are each answered in order.
TEST(RigctlService, ReadingClientsArePassedOverAndSetsStillGoOutInTurn) {
  ServiceRig r;
  r.c.radio.known = 0xFFFF;  // the radio has reported everything
  for (int client = 1; client <= 3; ++client) r.event(Kind::connected, client, "a");
  r.event(Kind::received, 1, "f\nm\n");
  r.event(Kind::received, 2, "f\n");
  service_rigctl(r.c, r.service);
  EXPECT_TRUE(r.serial.sent.empty());
  EXPECT_FALSE(rigctl_busy(r.service));
  EXPECT_EQ(r.server.sent, (std::vector<std::pair<int, std::string>>{{1, "14074000\nUSB\n2400\n"},
                                                                     {2, "14074000\n"}}));
  r.event(Kind::received, 3, "F 7000000\nM CW 0\n");
  r.event(Kind::received, 1, "F 14074055\n");
  service_rigctl(r.c, r.service);
  ASSERT_EQ(r.serial.sent.size(), COMMANDS_PER_ROUND);
  EXPECT_EQ(std::set<std::string>(r.serial.sent.begin(), r.serial.sent.end()),
            (std::set<std::string>{"FA00007000000;", "FA00014074055;"}));
  EXPECT_TRUE(rigctl_busy(r.service));
  service_rigctl(r.c, r.service);
  EXPECT_EQ(r.serial.sent.back(), "MD3;");
  EXPECT_FALSE(rigctl_busy(r.service));
  service_rigctl(r.c, r.service);
  EXPECT_EQ(r.serial.sent.size(), 3u);
}

// Latest wins: a client's frequency and mode sets waiting for the line coalesce into the latest,
// but never across what changes the VFO or the transmitter.
TEST(RigctlService, WaitingSetsOfAClientCoalesceIntoTheLatest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> sent;
  };
  std::string burst;
  for (int i = 0; i < 40; ++i) burst += "F " + std::to_string(14000000 + 1000 * i) + "\n";
  const Case cases[] = {
      {"40 frequency sets", burst, {"FA00014039000;"}},
      {"frequencies and modes",
       "F 7000000\nM CW 0\nF 7001000\nM USB 0\n",
       {"FA00007001000;", "MD2;"}},
      {"not across a transmit",
       "F 7000000\nT 1\nF 7001000\nF 7002000\n",
       {"FA00007000000;", "TX;", "FA00007002000;"}},
      {"not across a VFO change",
       "F 7000000\nV VFOB\nF 7001000\n",
       {"FA00007000000;", "FN1;", "FB00007001000;"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ServiceRig r;
    r.serial.queued_ns = LINK_BACKLOG_NS + 1;  // the line is busy: the sets wait
    r.event(Kind::connected, 1, "a");
    r.event(Kind::received, 1, k.bytes);
    service_rigctl(r.c, r.service);
    r.serial.queued_ns = 0;
    while (rigctl_busy(r.service)) service_rigctl(r.c, r.service);
    EXPECT_EQ(r.serial.sent, k.sent);
  }
}

TEST(RigctlService, TheTransmitOfAClientEndsWithThePanel) {
  ServiceRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::received, 1, "T 1\n");
  service_rigctl(r.c, r.service);
  shut_down(r.c, 0);
  EXPECT_EQ(r.serial.calls,
            (std::vector<std::string>{"send:TX;", "send:RX;", "wait_until_sent", "close"}));
  EXPECT_EQ(r.server.closed, std::vector<int>{1});
}

}  // namespace
}  // namespace hf

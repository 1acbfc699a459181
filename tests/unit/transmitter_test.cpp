// The transmitter as the panel's own record: once TX; has gone out for the operator or a client it
// is on the air until RX; is on the wire, whatever the radio reports and however late; every
// departure of the keying client, every ending and the limit send RX;, an RX; the port could not
// take is owed and goes first when the port is back, and every command leaves through
// apply_effects (a client's set on a radio that reports only its front panel is read back).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/rigctl_service.h"
#include "fakes.h"

namespace hf {
namespace {

using Kind = ServerEvent::Kind;

std::string info_reply(bool transmitting, const char* hz = "00014195000") {
  return std::string("IF") + hz + "     +000000000" + (transmitting ? "1" : "0") + "20000;";
}

struct TxRig : testing::Rig {
  TxRig() {
    c.rigctl = &service;
    receive(info_reply(false));
    main_loop_pass(c);
    serial.sent.clear();
    serial.calls.clear();
  }
  void event(Kind kind, int client, std::string data = "") {
    server.events.push_back({kind, client, std::move(data)});
  }
  // What the client is answered to bytes, in one pass.
  std::string ask(int client, const std::string& bytes) {
    const std::size_t before = server.sent.size();
    event(Kind::received, client, bytes);
    main_loop_pass(c);
    std::string answer;
    for (std::size_t i = before; i < server.sent.size(); ++i)
      if (server.sent[i].first == client) answer += server.sent[i].second;
    return answer;
  }
  // Passes until nothing waits (replies, clients' commands).
  void settle() {
    for (int i = 0; i < 100 && (c.receive.pending_replies > 0 || rigctl_busy(service) ||
                                terminal.key_waiting() || ring_count(c.key_ring) > 0);
         ++i)
      main_loop_pass(c);
    main_loop_pass(c);
  }
  std::string last_sent() const { return serial.sent.empty() ? "" : serial.sent.back(); }
  // The transmit commands sent, in order.
  std::vector<std::string> keying() const {
    std::vector<std::string> out;
    for (const std::string& s : serial.sent)
      if (s == "TX;" || s == "RX;") out.push_back(s);
    return out;
  }
  int count_sent(const std::string& text) const {
    int n = 0;
    for (const std::string& s : serial.sent) n += s == text;
    return n;
  }

  testing::FakeClientServer server;
  RigctlService service{server};
};

// A client keys at 0 and holds; the radio reports in one of its styles, late or never, and
// meanwhile its older reports still say that it receives. Until the client goes, t answers 1;
// when it goes (killed, not by q) or the panel ends, RX; is the last word on the wire.
TEST(Transmitter, AClientsTransmitHoldsUntilItGoesWhateverTheRadioReports) {
  enum class Style { front_panel, every_change, individual };
  enum class Ending { client_lost, panel_ends };
  struct Case {
    const char* name;
    Style style;
    int64_t report_lag_ms;  // when the radio's report of the transmit arrives (-1: never)
    int64_t leave_ms;
    Ending ending;
  };
  const Case cases[] = {
      {"never reported, client lost at 1.5 s", Style::front_panel, -1, 1500, Ending::client_lost},
      {"never reported, client lost at 2.5 s", Style::front_panel, -1, 2500, Ending::client_lost},
      {"never reported, panel ends at 12 s", Style::front_panel, -1, 12000, Ending::panel_ends},
      {"reported late at 2.2 s, client lost at 3 s", Style::every_change, 2200, 3000,
       Ending::client_lost},
      {"reported at once, client lost at 1.5 s", Style::every_change, 0, 1500, Ending::client_lost},
      {"reported after 10 s, client lost at 11 s", Style::every_change, 10000, 11000,
       Ending::client_lost},
      {"reported after 10 s, client lost at 5 s", Style::every_change, 10000, 5000,
       Ending::client_lost},
      {"individual report at 2.2 s, panel ends at 4 s", Style::individual, 2200, 4000,
       Ending::panel_ends},
      {"individual report after 10 s, client lost at 10.5 s", Style::individual, 10000, 10500,
       Ending::client_lost},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TxRig r;
    r.event(Kind::connected, 1, "a");
    r.event(Kind::connected, 2, "b");
    r.event(Kind::received, 1, "T 1\n");
    r.settle();
    ASSERT_EQ(r.last_sent(), "TX;");
    bool reported = false;
    for (int64_t now = 100; now < k.leave_ms; now += 100) {
      r.clock.mono_ms = now;
      // The radio's older reports, from before it took TX;, keep coming until the new one.
      const bool report_due = k.report_lag_ms >= 0 && now >= k.report_lag_ms && !reported;
      if (report_due) {
        r.receive(k.style == Style::individual ? "TX;" : info_reply(true));
        reported = true;
      } else if (!reported && k.style != Style::front_panel && now % 500 == 0) {
        r.receive(info_reply(false));
      }
      r.settle();
      ASSERT_EQ(r.ask(2, "t\n"), "1\n") << "at " << now << " ms";
    }
    r.clock.mono_ms = k.leave_ms;
    if (k.ending == Ending::client_lost) {
      r.event(Kind::closed, 1, "lost");
      r.settle();
      EXPECT_EQ(r.last_sent(), "RX;");
      EXPECT_EQ(r.row_text(24, 0, 47), "rigctld client 1 lost, transmitter switched off");
      EXPECT_EQ(r.ask(2, "t\n"), "0\n");  // receive, until the radio reports
    } else {
      shut_down(r.c, 0);
      EXPECT_EQ(r.last_sent(), "RX;");
    }
    EXPECT_EQ(r.count_sent("TX;"), 1);
  }
}

// Who may hold the transmitter, at the level of the clients' protocol: a client that quits
// deliberately leaves it as it asked; one whose connection ends otherwise has RX; sent for it,
// but only when nobody else still holds it; any T 0 ends it for all.
TEST(Transmitter, DeparturesSendRxOnlyForTheLastHolder) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> script;  // client, bytes ("" : connection lost)
    std::vector<std::string> sent;
    const char* row24;
  };
  const Case cases[] = {
      {"one-shot T 1 and q in one packet",
       {{1, "T 1\nq\n"}},
       {"TX;"},
       "rigctld client 1 left, transmitter kept on as asked (limit 300 s) (1 client)"},
      {"\\quit after T 1",
       {{1, "T 1\n"}, {1, "\\quit\n"}},
       {"TX;"},
       "rigctld client 1 left, transmitter kept on as asked"},
      {"killed after T 1",
       {{1, "T 1\n"}, {1, ""}},
       {"TX;", "RX;"},
       "rigctld client 1 lost, transmitter switched off (1 client)"},
      {"two hold, the first is lost",
       {{1, "T 1\n"}, {2, "T 1\n"}, {1, ""}},
       {"TX;", "TX;"},
       "rigctld client 1 lost (1 client)"},
      {"two hold, both are lost",
       {{1, "T 1\n"}, {2, "T 1\n"}, {1, ""}, {2, ""}},
       {"TX;", "TX;", "RX;"},
       "rigctld client 2 lost, transmitter switched off (0 clients)"},
      {"T 0 from another client ends it",
       {{1, "T 1\n"}, {2, "T 0\n"}, {1, ""}},
       {"TX;", "RX;"},
       "rigctld client 1 lost (1 client)"},
      {"a one-shot T 0 after a one-shot T 1",
       {{1, "T 1\nq\n"}, {2, "T 0\nq\n"}},
       {"TX;", "RX;"},
       "rigctld client 2 left (0 clients)"},
      {"keyed after the client quit, then lost",
       {{2, "T 1\n"}, {1, "T 1\nq\n"}, {2, ""}},
       {"TX;", "TX;"},
       "rigctld client 2 lost (0 clients)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TxRig r;
    r.event(Kind::connected, 1, "a");
    r.event(Kind::connected, 2, "b");
    r.settle();
    for (const auto& [client, bytes] : k.script) {
      if (*bytes == '\0')
        r.event(Kind::closed, client, "lost");
      else
        r.event(Kind::received, client, bytes);
      r.settle();
    }
    EXPECT_EQ(r.serial.sent, k.sent);
    const std::string row = k.row24;
    EXPECT_EQ(r.row_text(24, 0, static_cast<int>(row.size())), row);
  }
}

// The limit bounds every transmission, the operator's and a client's (one that quit too): at it
// RX; goes out and row 24 says so until something else is written there.
TEST(Transmitter, TheLimitSwitchesEveryTransmissionOff) {
  struct Case {
    const char* name;
    int64_t limit_ms;
    bool by_key;  // the operator's key (otherwise a client's T 1 and q)
  };
  const Case cases[] = {
      {"a client that quit, 30 s", 30'000, false},
      {"the operator's key, 300 s", 300'000, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TxRig r;
    r.c.tx_limit_ms = k.limit_ms;
    r.clock.mono_ms = 1000;
    if (k.by_key) {
      r.terminal.type("T");
      r.settle();
    } else {
      r.event(Kind::connected, 1, "a");
      r.event(Kind::received, 1, "T 1\nq\n");
      r.settle();
    }
    ASSERT_EQ(r.keying(), std::vector<std::string>{"TX;"});
    // The wait does not outlast the limit.
    r.events.on_wait = [&](int) {
      r.events.signal = SIGTERM;
      return;
    };
    r.clock.mono_ms = 1000 + k.limit_ms - 1;
    r.settle();
    EXPECT_EQ(r.keying(), std::vector<std::string>{"TX;"});
    r.clock.mono_ms = 1000 + k.limit_ms;
    r.settle();
    EXPECT_EQ(r.keying(), (std::vector<std::string>{"TX;", "RX;"}));
    const std::string note = "transmit limit of " + std::to_string(k.limit_ms / 1000) +
                             " s reached: transmitter switched off";
    EXPECT_EQ(r.row_text(24, 0, static_cast<int>(note.size())), note);
    r.clock.mono_ms += 60'000;
    r.settle();
    EXPECT_EQ(r.row_text(24, 0, static_cast<int>(note.size())), note) << "it stays";
  }
  // No limit: nothing by itself.
  TxRig r;
  r.c.tx_limit_ms = 0;
  r.terminal.type("T");
  r.settle();
  r.clock.mono_ms = 100'000'000;
  r.settle();
  EXPECT_EQ(r.keying(), std::vector<std::string>{"TX;"});
}

// The port is away (RF reset the adapter): an RX; it could not take is owed, row 24 does not say
// the transmitter is off, and the RX; is the first text when the port is back.
TEST(Transmitter, AnUnkeyThePortCouldNotTakeGoesFirstWhenItIsBack) {
  struct Case {
    const char* name;
    const char* while_away;  // what client 1 (keyed) does while the port is away
    bool second_unkeys;      // client 2 sends T 0 while away instead
  };
  const Case cases[] = {
      {"the keyed client dies", "", false},
      {"the keyed client unkeys", "T 0\n", false},
      {"another client unkeys", nullptr, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TxRig r;
    r.event(Kind::connected, 1, "a");
    r.event(Kind::connected, 2, "b");
    r.event(Kind::received, 1, "T 1\n");
    r.settle();
    r.serial.away = true;
    if (k.second_unkeys)
      EXPECT_EQ(r.ask(2, "T 0\n"), "RPRT 0\n");
    else if (*k.while_away == '\0')
      r.event(Kind::closed, 1, "lost");
    else
      r.event(Kind::received, 1, k.while_away);
    r.settle();
    EXPECT_EQ(r.serial.dropped, std::vector<std::string>{"RX;"});
    EXPECT_EQ(r.row_text(24).find("switched off"), std::string::npos) << r.row_text(24);
    EXPECT_EQ(r.ask(2, "t\n"), "1\n") << "the radio may still transmit";
    // Replies cannot come while the port is away; an operator's key meanwhile is dropped too.
    r.serial.away = false;
    r.serial.reconnected = true;
    r.serial.calls.clear();
    r.terminal.type("A");
    r.settle();
    ASSERT_GE(r.serial.calls.size(), 2u);
    EXPECT_EQ(r.serial.calls[0], "send:RX;");
    EXPECT_EQ(r.serial.calls[1], "send:AI1;");
    EXPECT_EQ(r.row_text(24, 0, 56), "transmitter switched off: RX; sent as the port came back");
    EXPECT_EQ(r.count_sent("RX;"), 1);
  }
}

// An RX; queued but lost with the port before its last byte is owed the same way; one that
// reaches the wire is told on row 24 only then.
TEST(Transmitter, SwitchedOffIsSaidOnlyOnceRxIsOnTheWire) {
  TxRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::received, 1, "T 1\n");
  r.settle();
  r.serial.writes_later = true;
  r.event(Kind::closed, 1, "lost");
  r.settle();
  EXPECT_EQ(r.row_text(24, 0, 52), "rigctld client 1 lost, switching the transmitter off");
  r.serial.fate = TextFate::dropped;  // the device went away under it
  r.settle();
  EXPECT_TRUE(r.c.transmit.rx_owed);
  EXPECT_EQ(r.row_text(24).find("switched off"), std::string::npos);
  r.serial.writes_later = false;
  r.serial.reconnected = true;
  r.serial.calls.clear();
  r.settle();
  ASSERT_FALSE(r.serial.calls.empty());
  EXPECT_EQ(r.serial.calls[0], "send:RX;");
  EXPECT_EQ(r.count_sent("RX;"), 2);
  EXPECT_FALSE(r.c.transmit.rx_owed);
  EXPECT_EQ(r.row_text(24, 0, 24), "transmitter switched off");
}

// A client's set on a radio that reports only its own front panel: the panel asks IF; after the
// silence, shows what the radio answers, and the client reads it back within a second, also
// after the value the client set has stopped being expected.
TEST(Transmitter, AClientsSetIsReadBackFromARadioThatReportsOnlyItsFrontPanel) {
  TxRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::received, 1, "F 7074000\n");
  r.settle();
  EXPECT_EQ(r.serial.sent, std::vector<std::string>{"FA00007074000;"});
  r.clock.mono_ms = ASK_AFTER_SILENCE_MS - 1;
  r.settle();
  EXPECT_EQ(r.serial.sent.size(), 1u);
  r.clock.mono_ms = ASK_AFTER_SILENCE_MS;
  r.settle();
  EXPECT_EQ(r.last_sent(), "IF;");
  r.receive(info_reply(false, "00007074000"));
  r.settle();
  EXPECT_NE(r.row_text(9).find(" 7.07400"), std::string::npos) << r.row_text(9);
  r.clock.mono_ms = 1000;
  EXPECT_EQ(r.ask(1, "f\n"), "7074000\n");
  r.clock.mono_ms = 10 * net::EXPECTED_VALUE_MS;
  EXPECT_EQ(r.ask(1, "f\n"), "7074000\n");
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// While a client holds the transmitter the panel shows it on the air, whatever the radio reports
// (here: receiving, as a radio that reports only its front panel, or reports late, does), so that
// the operator's T key switches it off rather than keying it again.
TEST(Transmitter, ThePanelShowsAClientsTransmitAndTheKeySwitchesItOff) {
  TxRig r;
  r.event(Kind::connected, 1, "a");
  r.event(Kind::received, 1, "T 1\n");
  r.settle();
  EXPECT_EQ(r.row_text(12, 6, 2), "TX");
  r.receive(info_reply(false));
  r.settle();
  EXPECT_EQ(r.row_text(12, 6, 2), "TX") << "a stale report";
  r.terminal.type("T");
  r.settle();
  EXPECT_EQ(r.keying(), (std::vector<std::string>{"TX;", "RX;"}));
  EXPECT_EQ(r.row_text(12, 6, 2), "RX");
  EXPECT_EQ(r.ask(1, "t\n"), "0\n");
  r.event(Kind::closed, 1, "lost");
  r.settle();
  EXPECT_EQ(r.keying(), (std::vector<std::string>{"TX;", "RX;"})) << "nothing more to switch off";
}

}  // namespace
}  // namespace hf

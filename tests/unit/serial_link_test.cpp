// The serial link on real ptys for COM1 and COM2 and on TCP servers on loopback: delivery in
// arrival order, no byte lost to a full ring, silence after close, paced sending to the selected
// port, a device or server that goes away and comes back, and the trace of both directions.
#include "platform/serial_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/radio_state.h"
#include "fakes.h"
#include "link/reply_parser.h"
#include "loopback_listener.h"
#include "platform/tcp_endpoint.h"
#include "platform/trace.h"

namespace hf {
namespace {

using hf::testing::Listener;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pty {
  Pty() {
    char name[128];
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    close(slave);  // the link opens the slave itself
    path = name;
  }
  ~Pty() { hang_up(); }
  void hang_up() {
    if (master >= 0) close(master);
    master = -1;
  }
  int master = -1;
  std::string path;
};

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads from a pty master until `end` arrives; returns what came before it.
std::string read_until(int fd, char end) {
  std::string got;
  const auto deadline = Clock::now() + milliseconds(3000);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == end) return got;
    got.push_back(c);
  }
  ADD_FAILURE() << "no end marker; got \"" << got << "\"";
  return got;
}

std::string take_all(ByteRing& ring) {
  std::string bytes;
  int16_t empty = 0;
  for (uint8_t b = ring_get(ring, empty); empty == 0; b = ring_get(ring, empty)) bytes.push_back(b);
  return bytes;
}

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hf-serial-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    lock_dir = pattern;
    ASSERT_FALSE(com[0].path.empty());
    ASSERT_FALSE(com[1].path.empty());
  }
  void TearDown() override {
    link.reset();
    fs::remove_all(lock_dir);
  }

  void start(SerialLinkConfig config) {
    config.lock_dir = lock_dir;
    link = std::make_unique<SerialLink>(receive, config);
    link->select_port(port_select);
    link->init_serial_ports();
    link->hook_serial_vectors();
    link->enable_serial_irqs();
  }
  void start() { start({com[0].path, com[1].path}); }

  // Lets the link serve its ports, as the main loop's wait would, until done() or the limit.
  bool serve_until(const std::function<bool()>& done, milliseconds limit = milliseconds(3000)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      link->serve(1);
    }
    return true;
  }

  std::string next_message(milliseconds limit) {
    std::string message;
    serve_until([&] { return !(message = link->take_status_message()).empty(); }, limit);
    return message;
  }

  Pty com[2];
  fs::path lock_dir;
  ReceivePath receive;
  ByteRing& rx_ring = receive.rx_ring;
  int16_t& pending = receive.pending_replies;
  uint8_t port_select = PORT_COM1;
  std::unique_ptr<SerialLink> link;
};

TEST_F(SerialLinkTest, BytesOfBothPortsArriveUnchangedInArrivalOrder) {
  struct Chunk {
    int port;
    std::string bytes;
  };
  const std::vector<Chunk> chunks = {
      {0, "FA000"}, {1, std::string("\0\xff;", 3)}, {0, "14195000;"}, {1, "\r\n\x03\x11\x13\x80"},
      {0, ";;"},
  };
  start();
  std::string sent;
  int semicolons = 0;
  for (const Chunk& chunk : chunks) {
    write_all(com[chunk.port].master, chunk.bytes);
    sent += chunk.bytes;
    for (char c : chunk.bytes) semicolons += c == ';';
    ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) == static_cast<int>(sent.size()); }));
    EXPECT_EQ(pending, semicolons);
  }
  EXPECT_EQ(rx_ring.head, 0);
  EXPECT_EQ(take_all(rx_ring), sent);
}

// The consumer stands in for the main loop: it lets the link read, then takes whole replies while
// pending_replies says there are some.
TEST_F(SerialLinkTest, FloodOfRepliesArrivesCompleteAndInOrder) {
  constexpr int REPLIES = (1 << 20) / 14;
  start();
  std::atomic<bool> give_up{false};
  std::thread writer([&] {
    std::string stream;
    char reply[16];
    for (int i = 0; i < REPLIES; ++i) {
      std::snprintf(reply, sizeof reply, "FA%011d;", i);
      stream += reply;
    }
    fcntl(com[0].master, F_SETFL, O_NONBLOCK);
    for (size_t done = 0; done < stream.size() && !give_up.load();) {
      const ssize_t n = write(com[0].master, stream.data() + done, stream.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      pollfd p{com[0].master, POLLOUT, 0};
      if (n <= 0) poll(&p, 1, 100);
    }
  });

  int next = 0;
  bool in_order = true;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (next < REPLIES && in_order && Clock::now() < deadline) {
    link->serve(100);
    while (pending > 0 && in_order) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "FA%011d;", next);
      std::string reply;
      int16_t empty = 0;
      while (reply.empty() || reply.back() != ';') {
        const uint8_t b = ring_get(rx_ring, empty);
        if (empty != 0) break;
        reply.push_back(static_cast<char>(b));
      }
      in_order = reply == expected;
      EXPECT_EQ(reply, expected);
      pending -= 1;
      ++next;
    }
  }
  give_up = true;
  writer.join();
  EXPECT_EQ(next, REPLIES);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(ring_count(rx_ring), 0);
}

// The link reads no more than the room there is; the rest waits in the device, not lost, as long
// as the ring holds a reply (its ";"). The test takes bytes as the main loop does, uncounting each
// ";" it takes.
TEST_F(SerialLinkTest, BytesFindingTheRingFullWaitInTheDeviceUntilRoomIsMade) {
  std::string flood;
  while (flood.size() < 500) flood += "FA000" + std::to_string(14195000 + flood.size()) + ";";
  flood.resize(500);
  start();
  write_all(com[0].master, flood);
  const auto take = [&](size_t n) {
    std::string taken;
    int16_t empty = 0;
    while (taken.size() < n && empty == 0)
      taken.push_back(static_cast<char>(ring_get(rx_ring, empty)));
    if (empty != 0) taken.pop_back();
    pending -= static_cast<int16_t>(std::count(taken.begin(), taken.end(), ';'));
    return taken;
  };
  ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) == RING_CAPACITY; }));
  EXPECT_EQ(take(150), flood.substr(0, 150));
  ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) == RING_CAPACITY; }));
  EXPECT_EQ(take(RING_CAPACITY), flood.substr(150, RING_CAPACITY));
  ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) == 500 - 150 - RING_CAPACITY; }));
  EXPECT_EQ(take(RING_CAPACITY), flood.substr(150 + RING_CAPACITY));
  EXPECT_EQ(pending, 0);
}

// Before it draws, the main loop takes what a device still holds where the last read took all the
// room it had: a flood is drained before the screen is, ring after ring, without a wait between.
TEST_F(SerialLinkTest, BytesLeftByAReadThatFilledTheRingAreTakenBeforeDrawing) {
  std::string flood;
  while (flood.size() < 600) flood += "FA000" + std::to_string(14195000 + flood.size()) + ";";
  start();
  EXPECT_FALSE(link->take_waiting_bytes()) << "nothing read yet";
  write_all(com[0].master, flood);
  ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) > 0; }));
  std::string taken = take_all(rx_ring);
  int takes = 0;
  while (link->take_waiting_bytes() && ++takes < 10) taken += take_all(rx_ring);
  pending = 0;
  EXPECT_GE(takes, 2);
  EXPECT_EQ(taken, flood);
  EXPECT_FALSE(link->take_waiting_bytes());
}

// Bytes without a ";" that fill the ring can be part of no reply that fits: they are dropped as
// fast as they come, not a ring a pass of the main loop, so the reply after any amount of junk
// arrives with the junk's own delay. The consumer is the main loop's wait and reply stage.
TEST_F(SerialLinkTest, JunkWithoutEndIsDroppedAsItComesAndTheNextReplyGetsThrough) {
  testing::Rig rig;
  SerialLinkConfig config{com[0].path, com[1].path};
  config.lock_dir = lock_dir;
  SerialLink junk_link(rig.c.receive, config);
  junk_link.init_serial_ports();
  junk_link.hook_serial_vectors();
  junk_link.enable_serial_irqs();
  std::atomic<bool> applied{false};
  std::thread consumer([&] {
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (!applied && Clock::now() < give_up) {
      junk_link.serve(100);
      while (rig.c.receive.pending_replies > 0) handle_reply(rig.c);
      discard_deaf_ring(rig.c);
      applied = rig.c.radio.vfo_a_mhz == 14.195;
    }
  });
  std::string junk(20'000, 'x');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>("noise\r\n\x80\xff"[i % 9]);
  const auto start_time = Clock::now();
  write_all(com[0].master, junk + ";FA00014195000;");
  consumer.join();
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start_time);
  EXPECT_TRUE(applied) << "the reply after the junk was never applied";
  EXPECT_LT(took.count(), 2000) << "20 kB of junk held the reply back";
  EXPECT_EQ(rig.c.receive.pending_replies, 0);
  EXPECT_FALSE(rig.c.receive.dropping_overlong_reply);
}

TEST_F(SerialLinkTest, NothingArrivesAfterClose) {
  start();
  write_all(com[1].master, "ID;");
  ASSERT_TRUE(serve_until([&] { return pending == 1; }));
  pollfd fds[4];
  EXPECT_EQ(link->poll_fds(fds, 4), 2) << "both ports are watched while the link runs";
  link->close_serial_link();
  EXPECT_EQ(link->poll_fds(fds, 4), 0) << "the wait still watches a closed port";
  for (const Pty& pty : com) write_all(pty.master, "FA;");
  EXPECT_FALSE(serve_until([&] { return ring_count(rx_ring) != 3; }, milliseconds(100)));
  EXPECT_EQ(pending, 1);
  link->close_serial_link();  // a second close does nothing
  EXPECT_TRUE(fs::is_empty(lock_dir));
}

// Each case sends a text with a selector, then a marker on each port, so whatever a port got
// before its marker is what the text put there.
TEST_F(SerialLinkTest, TextGoesOnlyToTheSelectedPortUpToItsNul) {
  struct Case {
    uint8_t selector;
    const char* text;
    std::string com1;
    std::string com2;
  };
  const Case cases[] = {
      {PORT_COM1, "FA;", "FA;", ""},    {PORT_COM2, "MD3;", "", "MD3;"}, {7, "RX;", "", ""},
      {PORT_COM1, "TX\0RX;", "TX", ""}, {PORT_COM2, "", "", ""},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    link->select_port(c.selector);
    link->send_text(c.text);
    link->send_byte('|', PORT_COM1);
    link->send_byte('|', PORT_COM2);
    link->wait_until_sent();
    EXPECT_EQ(read_until(com[0].master, '|'), c.com1);
    EXPECT_EQ(read_until(com[1].master, '|'), c.com2);
  }
  EXPECT_EQ(ring_count(rx_ring), 0);
  EXPECT_EQ(pending, 0);
}

// Ten units outlast one character time at every speed and framing, by less than 10 ns.
TEST(SerialLinkPacing, TenUnitsAreOneCharacterTimeAtTheChosenSpeed) {
  for (const uint32_t baud : LINE_SPEEDS) {
    for (const uint8_t stop_bits : {uint8_t{1}, uint8_t{2}}) {
      LineSettings line;
      line.baud = baud;
      line.stop_bits = stop_bits;
      const double character_ns = (9.0 + stop_bits) * 1e9 / baud;
      const double ten_units = 10.0 * static_cast<double>(SerialLink::pacing_unit_ns(line));
      EXPECT_GE(ten_units, character_ns) << baud << " " << int{stop_bits};
      EXPECT_LT(ten_units - character_ns, 10.0) << baud << " " << int{stop_bits};
    }
  }
}

// Sending only queues: the first byte on the quiet line goes at once, the rest when their time
// comes (wait_until_sent here, the main loop in the program), one character time apart.
TEST_F(SerialLinkTest, EveryByteIsPacedByOneCharacterTime) {
  const int64_t CHARACTER_NS = 10 * SerialLink::pacing_unit_ns(LineSettings{});
  start();
  auto at = Clock::now();
  link->send_text("FA00014195000;");
  // Sending the whole command would take 29 ms; a loaded machine may still hold the caller up for
  // a few milliseconds of its own.
  EXPECT_LT(Clock::now() - at, milliseconds(10)) << "the sender waited for the line";
  EXPECT_EQ(link->queued_line_ns(), 13 * CHARACTER_NS) << "the first byte did not go at once";
  const int64_t next = link->send_due_bytes();
  EXPECT_GT(next, 0);
  EXPECT_LE(next, CHARACTER_NS);
  at = Clock::now();
  link->wait_until_sent();
  const auto took = Clock::now() - at;
  EXPECT_GE(took, std::chrono::nanoseconds(next + 12 * CHARACTER_NS));
  // The exact gaps are the scheduler's table (paced_queue_test); here only a gross fault, such as
  // pacing in much longer units, on a machine whose wake-ups may each run late under load.
  EXPECT_LT(took, milliseconds(150));
  EXPECT_EQ(read_until(com[0].master, ';'), "FA00014195000");
  EXPECT_EQ(link->send_due_bytes(), -1) << "nothing queued";

  for (int16_t units : {0, -1, -32768}) {
    link->pace_delay(units);
    EXPECT_EQ(link->queued_line_ns(), 0) << units;
  }
  link->pace_delay(5);
  EXPECT_EQ(link->queued_line_ns(), 5 * (CHARACTER_NS / 10));
  for (uint8_t selector : {uint8_t{0}, uint8_t{13}}) {
    link->send_byte('x', selector);
    EXPECT_EQ(link->queued_line_ns(), 5 * (CHARACTER_NS / 10)) << int{selector};
  }
}

// Only the selected port's failure is shown; sends to a port that is not there cost no time.
TEST_F(SerialLinkTest, PortThatCannotOpenIsReportedOnlyWhenSelected) {
  struct Case {
    uint8_t selected;
    std::string message;
  };
  const Case cases[] = {
      {PORT_COM1, ""},
      {PORT_COM2, "COM2 /dev/hf-no-such-tty: No such file or directory - see hfpanel --list-ports"},
  };
  for (const Case& c : cases) {
    port_select = c.selected;
    start({com[0].path, "/dev/hf-no-such-tty"});
    EXPECT_EQ(link->poll_timeout_ns(), c.message.empty() ? -1 : 0)
        << "a message ends the main loop's next wait at once";
    EXPECT_EQ(link->take_status_message(), c.message);
    EXPECT_EQ(link->take_status_message(), "");
    const auto at = Clock::now();
    link->send_byte('x', PORT_COM2);
    EXPECT_LT(Clock::now() - at, std::chrono::microseconds(500));
    link.reset();
  }
}

// The device is reached through a link in the file system, so that it can come back at the
// same path on a new pty.
TEST_F(SerialLinkTest, LostDeviceIsReportedRetriedAndReconnected) {
  const fs::path device = lock_dir / "radio";
  fs::create_symlink(com[0].path, device);
  start({device.string(), com[1].path});

  com[0].hang_up();
  EXPECT_EQ(next_message(milliseconds(3000)),
            "COM1 " + device.string() + ": device lost, retrying");
  const auto at = Clock::now();
  link->send_text("FA;");
  EXPECT_LT(Clock::now() - at, milliseconds(1));

  Pty fresh;
  const fs::path next = lock_dir / "radio.next";
  fs::create_symlink(fresh.path, next);
  fs::rename(next, device);
  EXPECT_EQ(next_message(milliseconds(3000)), "COM1 " + device.string() + ": reconnected");
  EXPECT_TRUE(link->take_reconnect()) << "the controller is told, to ask the radio again";
  EXPECT_FALSE(link->take_reconnect());
  write_all(fresh.master, "IF;");
  ASSERT_TRUE(serve_until([&] { return pending == 1; }));
  EXPECT_EQ(take_all(rx_ring), "IF;");
  link->send_text("AI1;");
  link->wait_until_sent();
  EXPECT_EQ(read_until(fresh.master, ';'), "AI1");
}

// The link on a fake clock of its own: the schedule through the real link and device is exact,
// with no allowance for the machine's load. Each byte is due a character time after the last
// one's deadline, a pause adds to it, a late byte delays what follows without shortening its
// gap, and the link asks to come back SPIN_NS early (it waits out the last stretch itself).
TEST_F(SerialLinkTest, PacingOnTheLinksClockIsExact) {
  constexpr int64_t SPIN_NS = 50'000;
  const int64_t ch = 10 * SerialLink::pacing_unit_ns(LineSettings{});
  const int64_t t0 = 5'000'000'000;
  int64_t now = t0;
  SerialLinkConfig config{com[0].path, com[1].path};
  config.clock_ns = [&now] { return now; };
  start(config);
  link->send_text("FA;");  // F goes at once: the line is quiet
  link->pace_delay(5);     // half a character time
  link->send_text("IF;");
  struct Step {
    int64_t at;    // the fake clock's time
    int64_t wait;  // what send_due_bytes answers then
    int64_t queued;
  };
  const int64_t late = 3'000'000;
  const Step steps[] = {
      {t0, ch - SPIN_NS, 5 * ch + ch / 2},
      {t0 + ch - SPIN_NS - 1, 1, 5 * ch + ch / 2},  // not yet within the last stretch
      {t0 + ch, ch - SPIN_NS, 4 * ch + ch / 2},     // A
      {t0 + 2 * ch + late, ch + ch / 2 - SPIN_NS, 3 * ch + ch / 2},  // ; late, then the pause
      {t0 + 3 * ch + late + ch / 2, ch - SPIN_NS, 2 * ch},           // I
      {t0 + 4 * ch + late + ch / 2, ch - SPIN_NS, ch},               // F
      {t0 + 5 * ch + late + ch / 2, -1, 0},                          // ;
  };
  for (const Step& step : steps) {
    now = step.at;
    EXPECT_EQ(link->send_due_bytes(), step.wait) << (step.at - t0);
    EXPECT_EQ(link->queued_line_ns(), step.queued) << (step.at - t0);
  }
  EXPECT_EQ(read_until(com[0].master, 'I'), "FA;");
  EXPECT_EQ(read_until(com[0].master, ';'), "F");
}

// A lost device is tried again a second after it went, and a second after each failed attempt,
// on the link's clock: the wait it asks for is exact.
TEST_F(SerialLinkTest, LostDeviceIsRetriedOnTheLinksClock) {
  int64_t now = 7'000'000'000;
  const fs::path device = lock_dir / "radio";
  fs::create_symlink(com[0].path, device);
  SerialLinkConfig config{device.string(), com[1].path};
  config.clock_ns = [&now] { return now; };
  start(config);
  EXPECT_EQ(link->poll_timeout_ns(), -1);
  com[0].hang_up();
  EXPECT_EQ(next_message(milliseconds(3000)),
            "COM1 " + device.string() + ": device lost, retrying");
  EXPECT_EQ(link->poll_timeout_ns(), 0) << "the message ends the next wait at once";
  link->serve(0);
  EXPECT_EQ(link->poll_timeout_ns(), 1'000'000'000);
  now += 400'000'000;
  EXPECT_EQ(link->poll_timeout_ns(), 600'000'000);
  fs::remove(device);
  now += 600'000'000;
  link->serve(0);  // the attempt: the device is not there
  EXPECT_EQ(link->poll_timeout_ns(), 1'000'000'000) << "the next attempt a second later";
  EXPECT_EQ(link->take_status_message(), "") << "a failed attempt is not shown again";
}

// Lines of a trace file without their timestamps: "COM1 > FA;".
std::vector<std::string> trace_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

// Each command once, on the port selected when it was sent; replies as they came in on each
// port, cut at each ";", with the unfinished rest written at close; nothing for a text that
// went nowhere.
TEST_F(SerialLinkTest, TraceHoldsEachCommandOnItsPortAndEachReplyAsItCameIn) {
  const fs::path file = lock_dir / "trace";
  Trace trace;
  std::string error;
  ASSERT_TRUE(trace.open(file.string(), error)) << error;
  SerialLinkConfig config{com[0].path, com[1].path};
  config.trace = &trace;
  start(config);

  struct Send {
    uint8_t selector;
    const char* text;
  };
  for (const Send& send : {Send{PORT_COM1, "FA00014195000;"}, Send{PORT_COM2, "MD3;"},
                           Send{7, "RX;"}, Send{PORT_COM1, ""}}) {
    link->select_port(send.selector);
    link->send_text(send.text);
  }
  link->wait_until_sent();
  EXPECT_EQ(read_until(com[0].master, ';'), "FA00014195000");
  EXPECT_EQ(read_until(com[1].master, ';'), "MD3");

  struct Reply {
    int port;
    std::string bytes;
  };
  const Reply replies[] = {
      {0, "FA000141"}, {1, std::string("\0\\;", 3)}, {0, "95000;IF0"}, {1, "\x80;"}};
  size_t received = 0;
  for (const Reply& reply : replies) {
    write_all(com[reply.port].master, reply.bytes);
    received += reply.bytes.size();
    ASSERT_TRUE(serve_until([&] { return ring_count(rx_ring) == static_cast<int>(received); }));
  }
  link->close_serial_link();
  const std::vector<std::string> expected = {
      "COM1 > FA00014195000;", "COM2 > MD3;",   "COM2 < \\x00\\x5C;",
      "COM1 < FA00014195000;", "COM2 < \\x80;", "COM1 < IF0",
  };
  EXPECT_EQ(trace_lines(file), expected);
}

// The server is not up at start, comes up, goes away and comes back on the same port. Attempts
// that are refused while it is away do not show; the bytes flow both ways each time it is there.
TEST_F(SerialLinkTest, TcpServerIsRetriedUntilItAnswersAndAgainAfterItGoesAway) {
  int port = 0;
  {
    Listener probe;
    port = probe.port;
  }
  const std::string device = "tcp:127.0.0.1:" + std::to_string(port);
  start({device, com[1].path});
  EXPECT_EQ(link->take_status_message(), "COM1 " + device + ": Connection refused");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Listener server(AF_INET, port);
    ASSERT_GE(server.fd, 0);
    EXPECT_EQ(next_message(milliseconds(3000)), "COM1 " + device + ": reconnected");
    const int peer = server.accept_one();
    ASSERT_GE(peer, 0);
    write_all(peer, "IF00014195000;");
    ASSERT_TRUE(serve_until([&] { return pending == 1; }));
    EXPECT_EQ(take_all(rx_ring), "IF00014195000;");
    pending = 0;
    link->send_text("FA;");
    link->wait_until_sent();
    EXPECT_EQ(read_until(peer, ';'), "FA");

    close(peer);
    server.stop();
    EXPECT_EQ(next_message(milliseconds(3000)), "COM1 " + device + ": device lost, retrying");
    const auto at = Clock::now();
    link->send_text("FB;");
    EXPECT_LT(Clock::now() - at, milliseconds(1));
    EXPECT_EQ(next_message(milliseconds(1300)), "");  // at least one refused attempt, unseen
  }
}

// The other port's server takes the handshake and never answers: start-up does not wait for it,
// the selected port's replies keep flowing while the attempt goes on, and close is not held up.
// Connections that fill a listener's backlog, so that the next one is never answered.
std::vector<int> fill_backlog(const Listener& server) {
  std::vector<int> fillers;
  for (bool answered = true; answered && fillers.size() < 8;) {
    TcpConnector filler;
    TcpStep step = filler.start({"127.0.0.1", std::to_string(server.port)}, 100, 0);
    pollfd p{filler.fd(), POLLOUT, 0};
    if (step == TcpStep::WAITING && poll(&p, 1, 100) == 1) step = filler.resume(0);
    answered = step == TcpStep::CONNECTED;
    if (answered) fillers.push_back(filler.release());
  }
  return fillers;
}

TEST_F(SerialLinkTest, ServerThatNeverAnswersHoldsUpNothing) {
  Listener server(AF_INET, 0, 0);
  ASSERT_GE(server.fd, 0);
  const std::vector<int> fillers = fill_backlog(server);

  auto at = Clock::now();
  start({com[0].path, server.device()});
  EXPECT_LT(Clock::now() - at, milliseconds(200));
  for (const char* reply : {"FA00014195000;", "FB00007050000;"}) {
    at = Clock::now();
    write_all(com[0].master, reply);
    ASSERT_TRUE(serve_until([&] { return pending == 1; }));
    EXPECT_LT(Clock::now() - at, milliseconds(200));
    EXPECT_EQ(take_all(rx_ring), reply);
    pending = 0;
  }
  at = Clock::now();
  link->close_serial_link();
  EXPECT_LT(Clock::now() - at, milliseconds(200));
  EXPECT_EQ(link->take_status_message(), "");
  for (int fd : fillers) close(fd);
}

// The selected port's server does not answer: start-up waits for it only half a second (a real
// wait), then the main loop's wait carries the attempt on (what the operator reads then, on the
// link's clock: ServerThatNeverAnswersIsGivenUpAndTriedAgainOnTheLinksClock).
TEST_F(SerialLinkTest, SelectedServerThatNeverAnswersHoldsUpStartUpHalfASecondAtMost) {
  Listener server(AF_INET, 0, 0);
  ASSERT_GE(server.fd, 0);
  const std::vector<int> fillers = fill_backlog(server);
  const auto at = Clock::now();
  start({server.device(), com[1].path});
  EXPECT_LT(Clock::now() - at, milliseconds(700));
  EXPECT_EQ(link->take_status_message(), "COM1 " + server.device() + ": connecting");
  const auto closing = Clock::now();
  link->close_serial_link();
  EXPECT_LT(Clock::now() - closing, milliseconds(200));
  for (int fd : fillers) close(fd);
}

// A server that takes no connection, on the link's clock: the attempt is given up exactly at its
// two seconds and made again a second later, and the waits the link asks for are exact. The
// selected port's first attempt is waited for at start-up (on the real clock, as it blocks) and
// goes on in the main loop's wait; the operator reads that it is connecting, then why it failed.
TEST_F(SerialLinkTest, ServerThatNeverAnswersIsGivenUpAndTriedAgainOnTheLinksClock) {
  Listener server(AF_INET, 0, 0);
  ASSERT_GE(server.fd, 0);
  const std::vector<int> fillers = fill_backlog(server);
  constexpr int64_t MS = 1'000'000;
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected" : "the other port");
    int64_t now = 7'000 * MS;
    SerialLinkConfig config{com[0].path, server.device()};
    config.clock_ns = [&now] { return now; };
    port_select = selected ? PORT_COM2 : PORT_COM1;
    start(config);
    const std::string name = "COM2 " + server.device() + ": ";
    EXPECT_EQ(link->take_status_message(), selected ? name + "connecting" : "");
    EXPECT_EQ(link->poll_timeout_ns(), 0) << "the first attempt, or the message, is due at once";
    link->serve(0);
    EXPECT_EQ(link->poll_timeout_ns(), 1'000 * MS) << "the attempt's end is a retry away";
    now = 8'999 * MS;
    EXPECT_EQ(link->poll_timeout_ns(), 1 * MS);
    link->serve(0);
    EXPECT_EQ(link->poll_timeout_ns(), 1 * MS) << "not given up before its two seconds";
    EXPECT_EQ(link->take_status_message(), "");
    now = 9'000 * MS;
    link->serve(0);
    EXPECT_EQ(link->take_status_message(), selected ? name + "Connection timed out" : "");
    if (selected) {
      EXPECT_EQ(link->poll_timeout_ns(), 0) << "the message ends the next wait at once";
      link->serve(0);
    }
    EXPECT_EQ(link->poll_timeout_ns(), 1'000 * MS) << "the next attempt a second later";
    now = 10'000 * MS;
    link->serve(0);
    EXPECT_EQ(link->poll_timeout_ns(), 1'000 * MS) << "a new attempt, two seconds again";
    now = 12'000 * MS;
    link->serve(0);
    EXPECT_EQ(link->poll_timeout_ns(), 1'000 * MS);
    EXPECT_EQ(link->take_status_message(), "") << "later attempts are not shown again";
    link.reset();
  }
  for (int fd : fillers) close(fd);
}

}  // namespace
}  // namespace hf

// An unkey is never lost, on a real serial link: the radio's pty goes away while a client holds
// the transmitter (RF reset the adapter), the client unkeys, keys and dies meanwhile, and when a
// new pty is at the same path again the first bytes on it are RX;, before the texts that ask the
// radio again. Row 24 says the transmitter is off only once RX; has been written. A crash sends
// the radio's own command that switches the transmitter off.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/controller.h"
#include "core/rigctl_service.h"
#include "fakes.h"
#include "link/command_encoder.h"
#include "platform/posix_event_wait.h"
#include "platform/serial_link.h"
#include "platform/serial_port.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using Kind = ServerEvent::Kind;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pty {
  Pty() {
    char name[128];
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    close(slave);
    path = name;
  }
  ~Pty() { hang_up(); }
  void hang_up() {
    if (master >= 0) close(master);
    master = -1;
  }
  // What the radio's side holds now, without waiting.
  std::string take() {
    std::string got;
    for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  int master = -1;
  std::string path;
};

class TransmitterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hf-tx-port-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    device = dir / "radio";
    fs::create_symlink(first.path, device);
    SerialLinkConfig config;
    config.com1_device = device.string();
    config.open_com2 = false;
    config.lock_dir = dir.string();
    c = std::make_unique<Controller>(Services{terminal, clock, events}, [&](ReceivePath& e) {
      return std::make_unique<SerialLink>(e, config);
    });
    c->rigctl = &service;
    events.on_wait = [this](int timeout_ms) {
      link().serve(std::min(timeout_ms < 0 ? 10 : timeout_ms, 10));
      return;
    };
    start_up(*c);
  }
  void TearDown() override {
    c.reset();
    fs::remove_all(dir);
  }
  SerialLink& link() { return static_cast<SerialLink&>(c->serial); }
  std::string row24() const {
    std::string s;
    for (int col = 0; col < SCREEN_COLS; ++col)
      s.push_back(static_cast<char>(c->screen.at(col, 24).ch));
    return s;
  }
  bool turn_until(const std::function<bool()>& done, milliseconds limit = milliseconds(3000)) {
    const auto deadline = SteadyClock::now() + limit;
    while (!done()) {
      if (SteadyClock::now() > deadline) return false;
      main_loop_turn(*c);
    }
    return true;
  }
  // The main loop runs (its paced bytes going out) until the radio's side of pty has count bytes.
  std::string wire(Pty& pty, std::size_t count) {
    std::string got;
    turn_until([&] { return (got += pty.take()).size() >= count; });
    return got;
  }
  void client(Kind kind, int id, std::string data = "") {
    server.events.push_back({kind, id, std::move(data)});
    main_loop_turn(*c);
  }

  Pty first;
  fs::path dir;
  fs::path device;
  testing::FakeTerminal terminal;
  testing::FakeClock clock;
  testing::FakeEventWait events;
  testing::FakeClientServer server;
  RigctlService service{server};
  std::unique_ptr<Controller> c;
};

TEST_F(TransmitterPortTest, AnRxThePortCouldNotTakeIsTheFirstTextWhenItIsBack) {
  client(Kind::connected, 1, "a");
  client(Kind::connected, 2, "b");
  client(Kind::received, 1, "T 1\n");
  EXPECT_EQ(wire(first, 3), "TX;");

  first.hang_up();
  ASSERT_TRUE(turn_until([&] { return row24().find("device lost") != std::string::npos; }));
  // The keyed client unkeys, keys again and dies while the port is away.
  client(Kind::received, 1, "T 0\n");
  client(Kind::received, 1, "T 1\n");
  client(Kind::closed, 1, "lost");
  turn_until([&] { return !rigctl_busy(service); });
  EXPECT_EQ(row24().find("switched off"), std::string::npos) << row24();
  EXPECT_TRUE(c->transmit.rx_owed);
  const std::size_t answers = server.sent.size();
  client(Kind::received, 2, "t\n");
  ASSERT_EQ(server.sent.size(), answers + 1);
  EXPECT_EQ(server.sent.back().second, "1\n") << "the radio may still be on the air";

  Pty second;
  const fs::path next = dir / "radio.next";
  fs::create_symlink(second.path, next);
  fs::rename(next, device);
  ASSERT_TRUE(turn_until([&] { return !c->transmit.rx_owed; }, milliseconds(5000)));
  EXPECT_EQ(wire(second, 7).substr(0, 7), "RX;AI1;");
  ASSERT_TRUE(turn_until([&] { return row24().find("switched off") != std::string::npos; }));
  EXPECT_EQ(row24().substr(0, 56), "transmitter switched off: RX; sent as the port came back");
  shut_down(*c, 0);
}

// A crash signal in a panel whose dialect is settled: the crash handler writes that dialect's
// command that switches the transmitter off, the classic one exactly as it always was. The link's
// clock stands still, so that of the start-up text only the byte that goes at once is written.
TEST(CrashOnALink, SendsTheDialectsUnkey) {
  struct Case {
    DialectChoice dialect;
    char first_byte;    // of the start-up text
    std::string unkey;  // what the crash must send after it
  };
  const Case cases[] = {
      {DialectChoice::classic, 'A', "RX;"},
      {DialectChoice::newer, 'F', command_text(radio_model(Dialect::newer), CMD_RX, 0, 0.0).text},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.dialect == DialectChoice::newer ? "newer" : "classic");
    Pty radio;
    ASSERT_FALSE(radio.path.empty());
    char pattern[] = "/tmp/hf-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing::FakeTerminal terminal;
      testing::FakeClock clock;
      testing::FakeEventWait events;
      SerialLinkConfig config;
      config.com1_device = radio.path;
      config.open_com2 = false;
      config.lock_dir = pattern;
      config.clock_ns = [] { return int64_t{0}; };
      Controller c(Services{terminal, clock, events},
                   [&](ReceivePath& e) { return std::make_unique<SerialLink>(e, config); });
      c.dialect_choice = t.dialect;
      start_up(c);
      query_radio(c);
      install_crash_restore(&release_serial_ports_after_crash);
      raise(SIGSEGV);
      _exit(0);  // not reached: the handler ends with the signal
    }
    std::string wire;
    const auto deadline = SteadyClock::now() + milliseconds(3000);
    int status = 0;
    for (bool ended = false; SteadyClock::now() < deadline;) {
      wire += radio.take();
      if (ended) break;  // what came before the end has been taken
      ended = waitpid(child, &status, WNOHANG) == child;
      pollfd p{radio.master, POLLIN, 0};
      poll(&p, 1, 10);
    }
    fs::remove_all(pattern);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(wire, t.first_byte + t.unkey);
  }
}

}  // namespace
}  // namespace hf

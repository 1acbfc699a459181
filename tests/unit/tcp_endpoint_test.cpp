// TCP serial-server endpoints against listening sockets on loopback: the tcp:HOST:PORT names, the
// connection and its socket options, refusal, the bounded wait for a server that does not answer,
// and a SerialPort on such a name (no lock file, writes that survive a hang-up).
#include "platform/tcp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "loopback_listener.h"
#include "platform/serial_port.h"

namespace hf {
namespace {

using hf::testing::Listener;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int int_option(int fd, int level, int name) {
  int value = -1;
  socklen_t len = sizeof value;
  getsockopt(fd, level, name, &value, &len);
  return value;
}

TEST(TcpDeviceName, SplitsHostAndPortAndRefusesMalformedNames) {
  struct Case {
    const char* device;
    bool valid;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"tcp:127.0.0.1:3001", true, "127.0.0.1", "3001"},
      {"tcp:[::1]:3001", true, "::1", "3001"},
      {"tcp:radio.local:4000", true, "radio.local", "4000"},
      {"tcp:[fe80::1%eth0]:65535", true, "fe80::1%eth0", "65535"},
      {"tcp:host:1", true, "host", "1"},
      {"tcp:", false, "", ""},
      {"tcp:host", false, "", ""},
      {"tcp::3001", false, "", ""},
      {"tcp:[]:3001", false, "", ""},
      {"tcp:[::1:3001", false, "", ""},
      {"tcp:[1]1]:6", false, "", ""},
      {"tcp:host:", false, "", ""},
      {"tcp:host:0", false, "", ""},
      {"tcp:host:65536", false, "", ""},
      {"tcp:host:30a1", false, "", ""},
      {"tcp:host:-1", false, "", ""},
      {"/dev/ttyS0", false, "", ""},
      {"TCP:host:3001", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    TcpAddress address{"unchanged", "unchanged"};
    EXPECT_EQ(parse_tcp_device(c.device, address), c.valid);
    EXPECT_EQ(address.host, c.valid ? c.host : "unchanged");
    EXPECT_EQ(address.port, c.valid ? c.port : "unchanged");
  }
  EXPECT_TRUE(is_tcp_device("tcp:host"));
  EXPECT_FALSE(is_tcp_device("/dev/tcp:host:1"));
}

// A server whose queue of connections is full: the first attempts fill it, the next one hangs.
class SilentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(server.fd, 0);
    for (int i = 0; i < 8; ++i) {
      TcpConnector filler;
      TcpStep step = filler.start(address(), 100, 0);
      pollfd p{filler.fd(), POLLOUT, 0};
      if (step == TcpStep::WAITING && poll(&p, 1, 100) == 1) step = filler.resume(0);
      if (step != TcpStep::CONNECTED) return;
      fillers.push_back(filler.release());
    }
    FAIL() << "the server never stopped answering";
  }
  void TearDown() override {
    for (int fd : fillers) close(fd);
  }
  TcpAddress address() const { return {"127.0.0.1", std::to_string(server.port)}; }

  Listener server{AF_INET, 0, 0};
  std::vector<int> fillers;
};

// The deadline is on the caller's clock: until it a connector with nothing to report goes on
// waiting; at it, it gives up.
TEST_F(SilentServerTest, ConnectorGivesUpAtItsDeadlineOnTheCallersClock) {
  TcpConnector connector;
  ASSERT_EQ(connector.start(address(), 300, 5'000), TcpStep::WAITING);
  EXPECT_EQ(connector.deadline_ms(), 5'300);
  EXPECT_GE(connector.fd(), 0);
  EXPECT_EQ(connector.resume(5'000), TcpStep::WAITING);
  EXPECT_EQ(connector.resume(5'299), TcpStep::WAITING);
  EXPECT_EQ(connector.resume(5'300), TcpStep::FAILED);
  EXPECT_EQ(connector.error(), ETIMEDOUT);
  EXPECT_EQ(connector.fd(), -1);
}

TEST_F(SilentServerTest, BlockingOpenWaitsNoLongerThanTheConnectTimeout) {
  SerialPort port;
  const auto start = Clock::now();
  const SerialStatus status = port.open("tcp:127.0.0.1:" + std::to_string(server.port));
  const auto waited = Clock::now() - start;
  EXPECT_EQ(serial_port_message("COM1", "tcp:x:1", status), "COM1 tcp:x:1: Connection timed out");
  EXPECT_GE(waited, milliseconds(SerialPort::CONNECT_TIMEOUT_MS - 10));
  EXPECT_LT(waited, milliseconds(SerialPort::CONNECT_TIMEOUT_MS + 500));
  EXPECT_FALSE(port.is_open());
  EXPECT_FALSE(port.is_connecting());
}

TEST(TcpConnector, NonNumericPortFailsInTheResolverWithoutAskingAServer) {
  TcpConnector connector;
  EXPECT_EQ(connector.start({"127.0.0.1", "telnet"}, 2000, 0), TcpStep::FAILED);
  EXPECT_NE(connector.gai_error(), 0);
  EXPECT_EQ(connector.fd(), -1);
}

// A host name is looked up off the calling thread: start() returns at once, fd() reports the end
// of the lookup as poll() sees it, and the connection follows; a name that does not exist fails
// with the resolver's reason.
TEST(TcpConnector, HostNameIsLookedUpWithoutHoldingUpTheCaller) {
  Listener server(AF_INET, 0);
  ASSERT_GE(server.fd, 0);
  struct Case {
    const char* host;
    bool connects;
  };
  for (const Case& c : {Case{"localhost", true}, Case{"hf-no-such-host.invalid", false}}) {
    SCOPED_TRACE(c.host);
    TcpConnector connector;
    TcpStep step = connector.start({c.host, std::to_string(server.port)}, 2000, 0);
    for (int round = 0; step == TcpStep::WAITING && round < 100; ++round) {
      ASSERT_GE(connector.fd(), 0);
      pollfd p{connector.fd(), POLLOUT, 0};
      poll(&p, 1, 100);
      step = connector.resume(0);
    }
    EXPECT_EQ(step, c.connects ? TcpStep::CONNECTED : TcpStep::FAILED);
    EXPECT_EQ(connector.gai_error() != 0, !c.connects);
    if (step == TcpStep::CONNECTED) close(connector.release());
  }
}

// Over IPv4 and IPv6 loopback (where the system has IPv6): a socket that is connected, does not
// block, closes on exec, sends each byte at once and probes an idle peer; no lock file is made.
TEST(TcpSerialPort, ConnectsWithTheLinkSocketOptionsAndNoLock) {
  char pattern[] = "/tmp/hf-tcp-port-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path lock_dir = pattern;
  struct Case {
    int family;
    const char* host;
  };
  for (const Case& c : {Case{AF_INET, "127.0.0.1"}, Case{AF_INET6, "[::1]"}}) {
    SCOPED_TRACE(c.host);
    Listener server(c.family);
    if (server.fd < 0 && c.family == AF_INET6) continue;  // no IPv6 here
    ASSERT_GE(server.fd, 0);
    SerialPort port(lock_dir);
    ASSERT_TRUE(port.open("tcp:" + std::string(c.host) + ":" + std::to_string(server.port)).ok());
    EXPECT_TRUE(port.is_socket());
    EXPECT_FALSE(port.is_connecting());
    EXPECT_EQ(fcntl(port.fd(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(fcntl(port.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(int_option(port.fd(), IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(int_option(port.fd(), SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_TRUE(fs::is_empty(lock_dir));
    EXPECT_GE(server.accept_one(), 0);
  }
  fs::remove_all(lock_dir);
}

TEST(TcpSerialPort, FailuresReadClearly) {
  int closed_port = 0;
  {
    Listener gone;
    closed_port = gone.port;
  }
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(closed_port);
  struct Case {
    std::string device;
    std::string message;
  };
  const std::vector<Case> cases = {
      {refused, "COM1 " + refused + ": Connection refused"},
      {"tcp:127.0.0.1", "COM1 tcp:127.0.0.1: is not of the form tcp:HOST:PORT"},
      {"tcp:[::1:5", "COM1 tcp:[::1:5: is not of the form tcp:HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SerialPort port;
    const auto start = Clock::now();
    EXPECT_EQ(serial_port_message("COM1", c.device, port.open(c.device)), c.message);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    EXPECT_FALSE(port.is_open());
  }
  EXPECT_EQ(serial_status_text({SerialCondition::UNRESOLVED, EAI_NONAME}),
            std::string(gai_strerror(EAI_NONAME)));
}

// SIGPIPE keeps its default action in this test: a write after the server hung up must come back
// as a failure instead of ending the process.
TEST(TcpSerialPort, WritesReachTheServerAndFailAfterItHangsUp) {
  Listener server;
  SerialPort port;
  ASSERT_TRUE(port.open("tcp:127.0.0.1:" + std::to_string(server.port)).ok());
  const int peer = server.accept_one();
  ASSERT_GE(peer, 0);
  for (uint8_t byte : {'I', 'F', ';'}) EXPECT_EQ(port.write_byte(byte, 50), WriteResult::WRITTEN);
  char got[4] = {};
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(read(peer, got, 3), 3);
  EXPECT_STREQ(got, "IF;");

  close(peer);
  WriteResult result = WriteResult::WRITTEN;
  const auto deadline = Clock::now() + milliseconds(2000);
  while (result == WriteResult::WRITTEN && Clock::now() < deadline)
    result = port.write_byte('x', 50);
  EXPECT_EQ(result, WriteResult::FAILED);
  port.close();
  EXPECT_FALSE(port.is_open());
}

}  // namespace
}  // namespace hf

// The simulated radio served for real: on a pty the panel opens, and on loopback TCP; replies
// read back with timeouts, the line pacing measured, scanning driven by the serving thread.
#include "sim/simulated_radio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace hf::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* IF_FACTORY = "IF00014195000     +000000000020000;";

// Reads from fd until `want` bytes have come or timeout_ms passed; returns what came.
std::string read_for(int fd, size_t want, int timeout_ms) {
  std::string got;
  const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
  while (got.size() < want) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

void send_all(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

SimOptions with_rate(double cps) {
  SimOptions options;
  options.chars_per_second = cps;
  return options;
}

SimOptions at_once() {
  SimOptions options;
  options.chars_per_second = 0;
  return options;
}

// A radio on a pty with the slave opened as the panel would open it.
struct PtyRadio {
  explicit PtyRadio(double cps) : PtyRadio(with_rate(cps)) {}
  explicit PtyRadio(const SimOptions& options) {
    radio = SimulatedRadio::start_on_pty(options, path, error);
    if (radio) fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PtyRadio() {
    if (fd >= 0) close(fd);
  }
  std::string path, error;
  std::unique_ptr<SimulatedRadio> radio;
  int fd = -1;
};

TEST(SimulatedRadio, PtyAnswersAndReportsAfterAi1) {
  PtyRadio r(0);
  ASSERT_TRUE(r.radio) << r.error;
  ASSERT_GE(r.fd, 0) << r.path;
  send_all(r.fd, "AI1;FA;");
  const std::string want = std::string(IF_FACTORY) + "FA00014195000;";
  EXPECT_EQ(read_for(r.fd, want.size(), 2000), want);
}

TEST(SimulatedRadio, PtySurvivesThePanelClosingAndReopening) {
  PtyRadio r(0);
  ASSERT_TRUE(r.radio) << r.error;
  send_all(r.fd, "FA00007074000;");
  close(r.fd);
  // Not a wait for a result: leaves the serving thread time to see a hang-up, if it would.
  std::this_thread::sleep_for(milliseconds(100));
  r.fd = open(r.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(r.fd, 0);
  send_all(r.fd, "FA;");
  EXPECT_EQ(read_for(r.fd, 14, 2000), "FA00007074000;");
}

TEST(SimulatedRadio, RepliesArePacedAtTheLineRate) {
  PtyRadio r(480);
  ASSERT_TRUE(r.radio) << r.error;
  const auto start = steady_clock::now();
  send_all(r.fd, "AI1;FA;");  // 35 + 14 characters back
  const std::string got = read_for(r.fd, 49, 3000);
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  ASSERT_EQ(got.size(), 49u);
  EXPECT_GE(took.count(), 100) << "49 characters at 480 per second";
  EXPECT_LT(took.count(), 1000);
}

TEST(SimulatedRadio, ScanMovesWhileServed) {
  PtyRadio r(0);
  ASSERT_TRUE(r.radio) << r.error;
  send_all(r.fd, "AI1;SC1;");
  const std::string got = read_for(r.fd, 3 * 35, 4000);
  ASSERT_EQ(got.size(), 3u * 35);
  EXPECT_EQ(got.substr(70, 13), "IF00014196000");
}

// The radio's own line: a panel at another speed or framing gets garbage out of its commands and
// no answer; at the radio's line it is answered. A pty opened and left alone is at that line.
TEST(SimulatedRadio, AnswersOnlyAtItsOwnSpeedAndFraming) {
  SimOptions options = at_once();
  options.line.baud = 9600;
  options.line.stop_bits = 2;
  PtyRadio r(options);
  ASSERT_TRUE(r.radio) << r.error;
  termios line{};
  ASSERT_EQ(tcgetattr(r.fd, &line), 0);
  EXPECT_EQ(cfgetospeed(&line), B9600);
  struct Case {
    speed_t speed;
    bool two_stop_bits;
    bool answered;
  };
  for (const Case c :
       {Case{B4800, true, false}, Case{B9600, false, false}, Case{B9600, true, true}}) {
    cfsetspeed(&line, c.speed);
    line.c_cflag = (line.c_cflag & ~CSTOPB) | (c.two_stop_bits ? CSTOPB : 0);
    ASSERT_EQ(tcsetattr(r.fd, TCSANOW, &line), 0);
    send_all(r.fd, "FA;");
    EXPECT_EQ(read_for(r.fd, 14, c.answered ? 2000 : 300), c.answered ? "FA00014195000;" : "")
        << c.speed << (c.two_stop_bits ? " 8N2" : " 8N1");
  }
}

TEST(SimulatedRadio, ASilentRadioNeverAnswers) {
  SimOptions options = at_once();
  options.silent = true;
  PtyRadio r(options);
  ASSERT_TRUE(r.radio) << r.error;
  send_all(r.fd, "AI1;FA;IF;");
  r.radio->turn_dial(1);
  EXPECT_EQ(read_for(r.fd, 1, 300), "");
}

TEST(SimulatedRadio, TheDialTurnedAtTheRadioIsReported) {
  SimOptions options = at_once();
  options.style.reporting = Reporting::FRONT_PANEL;
  PtyRadio r(options);
  ASSERT_TRUE(r.radio) << r.error;
  send_all(r.fd, "AI1;FA;");
  EXPECT_EQ(read_for(r.fd, 14, 2000), "FA00014195000;");
  r.radio->turn_dial(5);
  EXPECT_EQ(read_for(r.fd, 35, 2000), "IF00014200000     +000000000020000;");
}

TEST(SimulatedRadio, StopEndsServingAndIsSafeTwice) {
  PtyRadio r(0);
  ASSERT_TRUE(r.radio) << r.error;
  r.radio->stop();
  r.radio->stop();
  send_all(r.fd, "FA;");
  EXPECT_EQ(read_for(r.fd, 1, 200), "");
}

int connect_to(const std::string& bound) {
  const int port = std::stoi(bound.substr(bound.rfind(':') + 1));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SimulatedRadio, TcpServesOneConnectionAfterAnotherOnTheSameRadio) {
  std::string bound, error;
  auto radio = SimulatedRadio::start_listening(at_once(), "127.0.0.1", "0", bound, error);
  ASSERT_TRUE(radio) << error;
  ASSERT_EQ(bound.rfind("127.0.0.1:", 0), 0u) << bound;

  int fd = connect_to(bound);
  ASSERT_GE(fd, 0);
  send_all(fd, "FB00010000000;FB;F");  // ends in half a command
  EXPECT_EQ(read_for(fd, 14, 2000), "FB00010000000;");
  close(fd);

  fd = connect_to(bound);
  ASSERT_GE(fd, 0);
  send_all(fd, "B;FA;FB;");  // the half command of the last connection is gone
  EXPECT_EQ(read_for(fd, 28, 2000), "FA00014195000;FB00010000000;");
  close(fd);

  std::string bound2;
  const std::string port = bound.substr(bound.rfind(':') + 1);
  EXPECT_FALSE(SimulatedRadio::start_listening(at_once(), "127.0.0.1", port, bound2, error));
  EXPECT_NE(error, "");
  radio->stop();
}

}  // namespace
}  // namespace hf::sim

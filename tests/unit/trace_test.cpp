// The link trace: line format, one line per reply across reads, the file's safe creation, and
// its notices as a source of the main loop's wait.
#include "platform/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "paced_rig.h"
#include "platform/posix_event_wait.h"

namespace hf {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Strips the timestamp so lines can be compared.
std::string without_times(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out += line.substr(line.find(' ') + 1) + "\n";
  return out;
}

// Serves the trace's notices in the main loop's wait until a message for row 24 comes or the
// limit has passed ("" then).
std::string next_message(Trace& trace, milliseconds limit) {
  PosixEventWait events;
  events.add_source(trace.notices());
  const auto end = Steady::now() + limit;
  for (;;) {
    std::string message = trace.take_status_message();
    if (!message.empty()) return message;
    const auto left = end - Steady::now();
    if (left <= Steady::duration::zero()) return {};
    events.wait_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
  }
}

struct TraceFile : ::testing::Test {
  void SetUp() override {
    char tmpl[] = "/tmp/hfpanel-trace-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/trace";
  }
  void TearDown() override {
    unlink(path.c_str());
    unlink((dir + "/link").c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

TEST(TraceFormat, PrintableAsIsOthersEscaped) {
  const uint8_t bytes[] = {'F', 'A', 0x00, 0xFF, '\\', ';'};
  EXPECT_EQ(Trace::format_line(12345678, "COM2", '<', bytes, sizeof bytes),
            "12.345678 COM2 < FA\\x00\\xFF\\x5C;\n");
}

TEST_F(TraceFile, OneLinePerCommandAndPerReply) {
  {
    Trace trace;
    std::string error;
    ASSERT_TRUE(trace.open(path, error)) << error;
    trace.sent("COM1", "FA;");
    const std::string a = "FA000141", b = "95000;LK1;IF";
    trace.received(0, "COM1", reinterpret_cast<const uint8_t*>(a.data()), a.size());
    trace.received(1, "COM2", reinterpret_cast<const uint8_t*>("X;"), 2);
    trace.received(0, "COM1", reinterpret_cast<const uint8_t*>(b.data()), b.size());
  }  // closing writes the unfinished "IF"
  EXPECT_EQ(without_times(slurp(path)),
            "COM1 > FA;\nCOM2 < X;\nCOM1 < FA00014195000;\nCOM1 < LK1;\nCOM1 < IF\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceFile, RefusesToFollowASymlink) {
  const std::string target = dir + "/target";
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link").c_str()), 0);
  Trace trace;
  std::string error;
  EXPECT_FALSE(trace.open(dir + "/link", error));
  EXPECT_NE(error.find("cannot open trace file"), std::string::npos);
  EXPECT_NE(access(target.c_str(), F_OK), 0) << "nothing was created through the link";
}

bool whole_trace_line(const std::string& line) {
  static const std::regex form(R"(\d+\.\d{6} (COM[12] [<>]|TRACE !) [ -~]*)");
  return std::regex_match(line, form);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A FIFO whose reader has stopped: tracing goes on at once, the lines without room are counted
// and reported, and once the reader reads again the trace says how many it lost and goes on with
// whole lines. "At once" is against a tenth of the lines into a regular file, which has room for
// them all, timed just before under the same load: a caller that waited for the stalled reader,
// even once for a fraction of a second, would take far longer than ten times that.
TEST_F(TraceFile, StalledReaderLosesCountedLinesAndNeverHoldsUpTheCaller) {
  const std::string reply = "IF00014195000     +00000000002000000;";
  const auto trace_lines = [&reply](Trace& trace, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      trace.received(0, "COM1", reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    }
    return std::chrono::steady_clock::now() - start;
  };
  std::string error;
  std::chrono::steady_clock::duration tenth{};
  {
    const std::string plain_path = dir + "/plain";
    Trace plain;
    ASSERT_TRUE(plain.open(plain_path, error)) << error;
    tenth = trace_lines(plain, 2'000);
    EXPECT_EQ(next_message(plain, milliseconds(20)), "") << "the lines should all have had room";
    unlink(plain_path.c_str());
  }
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Trace trace;
  ASSERT_TRUE(trace.open(path, error)) << error;
  EXPECT_LT(trace_lines(trace, 20'000), 4 * 10 * tenth + std::chrono::milliseconds(250));
  const std::string message = next_message(trace, milliseconds(3000));
  EXPECT_NE(message.find("Trace incomplete: "), std::string::npos) << message;
  EXPECT_NE(message.find(" lines lost"), std::string::npos) << message;

  std::string text;
  char buf[65536];
  const auto read_for = [&](int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      ssize_t n;
      while ((n = read(reader, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
      usleep(10'000);
    }
  };
  read_for(300);
  trace.sent("COM1", "FA;");
  read_for(300);
  close(reader);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_TRUE(whole_trace_line(line)) << line;
  EXPECT_NE(lines[lines.size() - 2].find("TRACE ! "), std::string::npos) << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find("COM1 > FA;"), std::string::npos);
  uint64_t accounted = 0;
  for (const std::string& line : lines) {
    if (const size_t note = line.find("TRACE ! "); note != std::string::npos)
      accounted += std::stoull(line.substr(note + 8));
    else if (line.find("COM1 < IF") != std::string::npos)
      ++accounted;
  }
  EXPECT_EQ(accounted, 20'000u) << "every reply is either traced or counted as lost";
}

// A file that can take no more (here the file size limit, as a full disk stops it) holds whole
// lines only, and the operator is told.
TEST_F(TraceFile, FileThatCannotGrowHoldsOnlyWholeLinesAndSaysSo) {
  constexpr rlim_t LIMIT = 10'000;
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{LIMIT, LIMIT};
    setrlimit(RLIMIT_FSIZE, &limit);
    Trace trace;
    std::string error;
    if (!trace.open(path, error)) _exit(2);
    for (int i = 0; i < 1000; ++i) trace.sent("COM2", "FA00007100000;");
    const std::string message = next_message(trace, milliseconds(3000));
    _exit(message.find("File too large") != std::string::npos ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no row-24 message about the file";
  const std::string text = slurp(path);
  EXPECT_GT(text.size(), LIMIT / 2);
  EXPECT_LE(text.size(), LIMIT);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a torn last line";
  for (const std::string& line : lines_of(text)) EXPECT_TRUE(whole_trace_line(line)) << line;
}

// No reader yet: the open does not wait for one, and the reader that comes later finds the lines.
TEST_F(TraceFile, FifoWithoutReaderYetIsOpenedAtOnceAndReadLater) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Trace trace;
  std::string error;
  ASSERT_TRUE(trace.open(path, error)) << error;
  trace.sent("COM1", "FA;");
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string text;
  char buf[256];
  for (int i = 0; i < 100 && text.find('\n') == std::string::npos; ++i) {
    const ssize_t n = read(reader, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    usleep(10'000);
  }
  close(reader);
  EXPECT_EQ(without_times(text), "COM1 > FA;\n");
}

// The writing thread tells of a file that fails (/dev/full fails every write with ENOSPC) through
// the notices' descriptor: a long wait ends at once, and the message is made as it ends. A trace
// that writes all it is given raises nothing: its descriptor stays low and the wait runs out.
TEST_F(TraceFile, WritersNoticeEndsTheWaitAndAWellTraceRaisesNone) {
  constexpr int64_t MS = 1'000'000;
  std::string error;
  {
    Trace well;
    ASSERT_TRUE(well.open(path, error)) << error;
    PosixEventWait events;
    events.add_source(well.notices());
    for (int i = 0; i < 100; ++i) well.sent("COM1", "FA;");
    well.flush_partial();  // until the file has taken them
    pollfd notice{};
    ASSERT_EQ(well.notices().poll_fds(&notice, 1), 1);
    EXPECT_EQ(poll(&notice, 1, 0), 0) << "a notice with nothing to tell";
    const auto at = Steady::now();
    events.wait_ns(100 * MS);
    EXPECT_GE(Steady::now() - at, milliseconds(100)) << "the wait was woken";
    EXPECT_EQ(well.take_status_message(), "");
  }
  Trace full;
  ASSERT_TRUE(full.open("/dev/full", error)) << error;
  PosixEventWait events;
  events.add_source(full.notices());
  full.sent("COM1", "FA;");
  const auto at = Steady::now();
  events.wait_ns(20'000 * MS);
  EXPECT_LT(Steady::now() - at, milliseconds(10'000)) << "the notice did not end the wait";
  EXPECT_EQ(full.take_status_message(), "Trace file: No space left on device, lines held back");
  EXPECT_EQ(full.take_status_message(), "") << "told once";
}

// At most one message a second, on the notices' clock: a notice within the second after a
// message is owed, the wait asks for exactly the rest of the second, and then the message says
// how things stand at that time.
TEST_F(TraceFile, ANoticeWithinASecondIsToldWhenTheSecondIsUp) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);  // and never reads
  ASSERT_GE(reader, 0);
  Trace trace;
  std::string error;
  ASSERT_TRUE(trace.open(path, error)) << error;
  int64_t now = 50'000;
  trace.set_notice_clock([&now] { return now; });
  pollfd notice{};
  ASSERT_EQ(trace.notices().poll_fds(&notice, 1), 1);
  const auto lose_lines = [&] {
    for (int i = 0; i < 20'000; ++i) trace.sent("COM1", "FA00014195000;");
    notice.revents = 0;
    ASSERT_EQ(poll(&notice, 1, 3000), 1) << "no notice of the lost lines";
  };
  const auto lost = [](const std::string& message) {
    return std::stoull(message.substr(std::string("Trace incomplete: ").size()));
  };
  lose_lines();
  trace.notices().poll_done(&notice, 1);
  const std::string first = trace.take_status_message();
  ASSERT_EQ(first.rfind("Trace incomplete: ", 0), 0u) << first;
  EXPECT_EQ(trace.notices().poll_timeout_ns(), -1);

  now += 400;
  lose_lines();
  trace.notices().poll_done(&notice, 1);
  EXPECT_EQ(trace.take_status_message(), "") << "a second message within the second";
  EXPECT_EQ(trace.notices().poll_timeout_ns(), 600'000'000);
  now += 599;
  notice.revents = 0;  // the wait ran out
  trace.notices().poll_done(&notice, 1);
  EXPECT_EQ(trace.take_status_message(), "");
  EXPECT_EQ(trace.notices().poll_timeout_ns(), 1'000'000);
  now += 1;
  trace.notices().poll_done(&notice, 1);
  const std::string second = trace.take_status_message();
  ASSERT_EQ(second.rfind("Trace incomplete: ", 0), 0u) << second;
  EXPECT_GT(lost(second), lost(first));
  EXPECT_EQ(trace.notices().poll_timeout_ns(), -1);
  close(reader);
}

// Through the main loop: the start-up burst's trace lines fail on the writing thread, and row 24
// says so.
TEST(TraceNotices, ReachRow24ThroughTheMainLoop) {
  Trace trace;
  std::string error;
  ASSERT_TRUE(trace.open("/dev/full", error)) << error;
  testing::PacedRig rig(&trace);
  ASSERT_TRUE(rig.ready);
  query_radio(*rig.c);
  const std::string said = "Trace file: No space left on device, lines held back";
  const PanelPlace row24_place = place_of(PanelField::status_line);
  const auto row24 = [&] {
    std::string text;
    for (int col = 0; col < static_cast<int>(said.size()); ++col)
      text.push_back(
          static_cast<char>(rig.c->screen.at(row24_place.col + col, row24_place.row).ch));
    return text;
  };
  EXPECT_TRUE(rig.run_until([&] { return row24() == said; }, milliseconds(5000))) << row24();
}

}  // namespace
}  // namespace hf

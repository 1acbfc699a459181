// The link trace: line format, one line per reply across reads, and the file's safe creation.
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace hf {
namespace {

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

}  // namespace
}  // namespace hf

// hfpanel-sim's options from one table: each row parses its value and reports its own error,
// --sim-radio's items go through the same rows as the program's radio options, and the usage
// names every row.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf::sim {
namespace {

std::string parse(std::vector<const char*> args, SimCommandLine& line) {
  args.insert(args.begin(), "hfpanel-sim");
  return parse_sim_command_line(static_cast<int>(args.size()), args.data(), line);
}

TEST(SimOptions, CommandLineSetsWhatEachRowSays) {
  SimCommandLine line;
  ASSERT_EQ(parse({"--listen", "[::1]:7000", "--rate=0", "--layout", "step", "--report",
                   "individual", "--baud", "9600", "--stop-bits=2", "--silent"},
                  line),
            "");
  EXPECT_EQ(line.host, "::1");
  EXPECT_EQ(line.port, "7000");
  EXPECT_EQ(line.radio.chars_per_second, 0.0);
  EXPECT_EQ(line.radio.style.layout, ReplyLayout::STEP);
  EXPECT_EQ(line.radio.style.reporting, Reporting::INDIVIDUAL);
  EXPECT_EQ(line.radio.line.baud, 9600u);
  EXPECT_EQ(line.radio.line.stop_bits, 2);
  EXPECT_TRUE(line.radio.silent);
  EXPECT_FALSE(line.help);
}

TEST(SimOptions, ErrorsNameTheOption) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--silent=yes"}, "unknown option '--silent=yes'"},
      {{"--rate"}, "--rate needs a value"},
      {{"--rate", "-3"}, "--rate needs a number of characters per second (0 or more)"},
      {{"--listen", "nocolon"}, "--listen needs HOST:PORT, not 'nocolon'"},
      {{"--layout", "tabs"}, "--layout tabs: allowed values are blanks, step, offset-point"},
      {{"--link", "x", "--listen", ":5000"}, "--link goes with a pty, not with --listen"},
  };
  for (const Case& c : cases) {
    SimCommandLine line;
    EXPECT_EQ(parse(c.args, line), c.error) << c.args.front();
  }
}

// The radio's ways given to hfpanel as --sim-radio items are the same rows; the program's own
// options are not among them.
TEST(SimOptions, SimRadioItemsAreTheRadioRows) {
  SimOptions options;
  EXPECT_EQ(apply_sim_option_list("layout=step,report=front-panel,silent", options), "");
  EXPECT_EQ(options.style.layout, ReplyLayout::STEP);
  EXPECT_EQ(options.style.reporting, Reporting::FRONT_PANEL);
  EXPECT_TRUE(options.silent);
  EXPECT_EQ(apply_sim_option_list("rate=5", options), "unknown radio option rate");
  EXPECT_EQ(apply_sim_option_list("baud=4000", options).substr(0, 10), "baud 4000:");
}

TEST(SimOptions, UsageNamesEveryRowAndStaysNarrow) {
  const std::string usage = sim_usage_text();
  for (const SimOptionRow& row : sim_option_table())
    EXPECT_NE(usage.find("[--" + std::string(row.name)), std::string::npos) << row.name;
  size_t start = 0;
  for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 89u);
}

}  // namespace
}  // namespace hf::sim

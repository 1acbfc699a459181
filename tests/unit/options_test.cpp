// The command line: the port rule, device options and their defaults, and errors.
#include "core/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/radio_state.h"

namespace hf {
namespace {

ParsedOptions parse(std::vector<const char*> args, const char* env1 = nullptr,
                    const char* env2 = nullptr) {
  args.insert(args.begin(), "hfpanel");
  return parse_options(static_cast<int>(args.size()), args.data(), env1, env2);
}

TEST(Options, PortRule) {
  struct Case {
    std::vector<const char*> args;
    uint8_t port;
  } cases[] = {
      {{}, PORT_COM1},          {{"2"}, PORT_COM2},      {{"20"}, PORT_COM2},
      {{"2x"}, PORT_COM2},      {{"1"}, PORT_COM1},      {{"COM2"}, PORT_COM1},
      {{""}, PORT_COM1},        {{"1", "2"}, PORT_COM1}, {{"--simulate", "2"}, PORT_COM2},
      {{"--", "2"}, PORT_COM2},
  };
  for (const Case& k : cases) {
    const ParsedOptions p = parse(k.args);
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(select_port(p.options), k.port) << (k.args.empty() ? "(none)" : k.args.back());
  }
}

TEST(Options, DevicesFromOptionsThenEnvironmentThenDefaults) {
  EXPECT_EQ(parse({}).options.com1, "/dev/ttyS0");
  EXPECT_EQ(parse({}).options.com2, "/dev/ttyS1");
  EXPECT_EQ(parse({}, "/dev/ttyUSB0").options.com1, "/dev/ttyUSB0");
  EXPECT_EQ(parse({"--com1", "/dev/a"}, "/dev/ttyUSB0").options.com1, "/dev/a");
  EXPECT_EQ(parse({"--com2=/dev/b"}).options.com2, "/dev/b");
  EXPECT_TRUE(parse({"--simulate"}).options.simulate);
  EXPECT_EQ(parse({}).options.rigctld, "") << "the network server is off unless asked for";
  EXPECT_EQ(parse({"--rigctld", "4532"}).options.rigctld, "4532");
  EXPECT_EQ(parse({"--rigctld=[::1]:4532"}).options.rigctld, "[::1]:4532");
}

TEST(Options, ErrorsNameTheOffendingArgument) {
  EXPECT_EQ(parse({"--bogus"}).error, "unknown option --bogus");
  EXPECT_EQ(parse({"--com1"}).error, "option --com1 needs a device");
  EXPECT_EQ(parse({"--rigctld"}).error, "option --rigctld needs [ADDRESS:]PORT");
  EXPECT_TRUE(parse({"-"}).error.empty()) << "a lone dash is a port argument";
}

}  // namespace
}  // namespace hf

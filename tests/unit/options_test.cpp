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
}

TEST(Options, ErrorsNameTheOffendingArgument) {
  EXPECT_EQ(parse({"--bogus"}).error, "unknown option --bogus");
  EXPECT_EQ(parse({"--com1"}).error, "option --com1 needs a device");
  EXPECT_TRUE(parse({"-"}).error.empty()) << "a lone dash is a port argument";
}

TEST(Options, LineSettingsDefaultToTheOldLineAndTakeEachAllowedValue) {
  const LineSettings defaults = parse({}).options.line;
  EXPECT_EQ(defaults.baud, 4800u);
  EXPECT_EQ(defaults.stop_bits, 1);
  EXPECT_FALSE(defaults.rtscts);
  EXPECT_TRUE(defaults.dtr);
  EXPECT_TRUE(defaults.rts);
  for (const uint32_t baud : LINE_SPEEDS) {
    const std::string arg = "--baud=" + std::to_string(baud);
    const ParsedOptions p = parse({arg.c_str()});
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.options.line.baud, baud);
  }
  const ParsedOptions p =
      parse({"--stop-bits", "2", "--flow=rtscts", "--dtr", "off", "--com1", "/dev/x", "2"});
  ASSERT_TRUE(p.error.empty()) << p.error;
  EXPECT_EQ(p.options.line.stop_bits, 2);
  EXPECT_TRUE(p.options.line.rtscts);
  EXPECT_FALSE(p.options.line.dtr);
  EXPECT_TRUE(p.options.line.rts);
  EXPECT_EQ(p.options.com1, "/dev/x");
  EXPECT_EQ(select_port(p.options), PORT_COM2);
  EXPECT_FALSE(parse({"--rts=off"}).options.line.rts);
}

// Every refusal names the option, the value and what would have been allowed.
TEST(Options, LineValuesOutsideTheTableAreRefusedWithTheAllowedValues) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--baud", "4000"},
       "--baud 4000: allowed values are 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
      {{"--baud=9600x"},
       "--baud 9600x: allowed values are 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200"},
      {{"--baud=-4800"},
       "--baud -4800: allowed values are 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200"},
      {{"--stop-bits", "1.5"}, "--stop-bits 1.5: allowed values are 1, 2"},
      {{"--flow", "xonxoff"}, "--flow xonxoff: allowed values are none, rtscts"},
      {{"--dtr", "1"}, "--dtr 1: allowed values are on, off"},
      {{"--rts="}, "--rts : allowed values are on, off"},
      {{"--baud"},
       "option --baud needs a value (1200, 2400, 4800, 9600, 19200, 38400, 57600, "
       "115200)"},
      {{"--flow", "rtscts", "--rts", "off"},
       "--rts off cannot go with --flow rtscts: the handshake drives RTS"},
  };
  for (const Case& k : cases) EXPECT_EQ(parse(k.args).error, k.error) << k.args[0];
}

TEST(LineSettings, CharacterTimeCountsStartDataAndStopBits) {
  struct Case {
    uint32_t baud;
    uint8_t stop_bits;
    int64_t ns;
  } cases[] = {
      {4800, 1, 2'083'334},
      {4800, 2, 2'291'667},
      {1200, 1, 8'333'334},
      {115200, 1, 86'806},
  };
  for (const Case& k : cases) {
    LineSettings line;
    line.baud = k.baud;
    line.stop_bits = k.stop_bits;
    EXPECT_EQ(character_time_ns(line), k.ns) << k.baud << " " << int{k.stop_bits};
  }
}

}  // namespace
}  // namespace hf

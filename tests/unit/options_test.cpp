// The command line and the configuration file: the port rule, positional devices, where each
// setting comes from (command line over file over environment over defaults), and errors that
// name the argument, or the file and the line.
#include "core/options.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "base/radio_state.h"
#include "core/config_file.h"

namespace hf {
namespace {

// A fixture of files, existing devices and environment for parse_options.
struct World {
  // Keyed by the exact path and holding the whole text. A path absent here reads as a missing
  // file, unless it is listed in unreadable, which is looked up first.
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;
  std::set<std::string> devices;  // relative names that stat as character devices
  // nullptr stands for a variable that is not set.
  const char* env_com1 = nullptr;
  const char* env_com2 = nullptr;
  // Used for ~/ in values only. The candidate paths in parse() are fixed, so a test can set this
  // to nullptr and still have the user's file found.
  const char* home = "/home/op";
  // It grows with each parse() on the same World and is not cleared, so a test that compares it
  // parses once.
  std::vector<std::string> read;  // the files parse_options asked for, in order

  // Puts the program name in front, so that the tests list only what a user types after it. The
  // vector is taken by value because of that insertion.
  ParsedOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "hfpanel");
    OptionSources sources;
    sources.env_com1 = env_com1;
    sources.env_com2 = env_com2;
    sources.home = home;
    // The order matters: the user's file comes before the system's. Both must equal USER_CONF and
    // SYSTEM_CONF below, or the tests would fill files that are not asked for.
    sources.config_candidates = {"/home/op/.config/hfpanel/hfpanel.conf", "/etc/hfpanel.conf"};
    sources.is_device = [this](const std::string& path) { return devices.count(path) > 0; };
    // There are two kinds of failure. With missing set, a default place is passed over without an
    // error; with it clear, as for "Permission denied", the parse fails even for a default place.
    // The path is recorded before the outcome is known, so files that do not exist show up in read
    // as well.
    sources.read_file = [this](const std::string& path, bool& missing,
                               std::string& error) -> std::optional<std::string> {
      read.push_back(path);
      missing = false;
      if (unreadable.count(path) > 0) {
        error = "Permission denied";
        return std::nullopt;
      }
      const auto it = files.find(path);
      if (it == files.end()) {
        missing = true;
        error = "No such file or directory";
        return std::nullopt;
      }
      return it->second;
    };
    return parse_options(static_cast<int>(args.size()), args.data(), sources);
  }
};

// The tests use these as keys of World::files and as the beginning of expected messages.
constexpr const char* USER_CONF = "/home/op/.config/hfpanel/hfpanel.conf";
constexpr const char* SYSTEM_CONF = "/etc/hfpanel.conf";

// The word that selects the port: the empty word and digits by their first character (2 is COM2,
// anything else COM1), COM1 and COM2 in any case; a later port word means nothing.
TEST(Options, PortRule) {
  // "20" is COM2 and "12" COM1, since the first digit alone decides. In {"--simulate", "2"} the
  // switch takes no value, so 2 is still the first positional word, and after "--" it is
  // positional as well.
  struct Case {
    std::vector<const char*> args;
    uint8_t port;
  } cases[] = {
      {{}, PORT_COM1},
      {{"2"}, PORT_COM2},
      {{"20"}, PORT_COM2},
      {{"1"}, PORT_COM1},
      {{"12"}, PORT_COM1},
      {{""}, PORT_COM1},
      {{"COM2"}, PORT_COM2},
      {{"com2"}, PORT_COM2},
      {{"Com1"}, PORT_COM1},
      {{"1", "2"}, PORT_COM1},
      {{"--simulate", "2"}, PORT_COM2},
      {{"--", "2"}, PORT_COM2},
  };
  for (const Case& k : cases) {
    World world;
    const ParsedOptions p = world.parse(k.args);
    ASSERT_TRUE(p.error.empty()) << p.error;
    // back() on an empty vector is undefined, so the case without arguments needs its own label.
    EXPECT_EQ(select_port(p.options), k.port) << (k.args.empty() ? "(none)" : k.args.back());
  }
}

// A word that names a device, absolute, below /dev or from the working folder, is the device of
// COM1; tcp: is a device too. Any other word is refused saying what was tried, as are a device
// given twice and a device after the first argument.
TEST(Options, PositionalDevice) {
  // The end shared by the refusals of an unknown word. It is compared to the letter, so a change
  // of wording in the parser has to be made here too.
  constexpr const char* ALLOWED =
      "; PORT is 1, 2, COM1 or COM2; DEVICE a serial device such as /dev/ttyUSB0 (or ttyUSB0, "
      "serial/by-id/NAME below /dev) or tcp:HOST:PORT";
  // In refused cases com1, com2 and port are only fillers: the loop goes on to the next case
  // before comparing them.
  struct Case {
    std::vector<const char*> args;
    const char* com1;
    const char* com2;
    uint8_t port;
    std::string error;  // "" when accepted
  } cases[] = {
      {{"/dev/ttyUSB0"}, "/dev/ttyUSB0", "/dev/ttyS1", PORT_COM1, ""},
      {{"/dev/not-there"}, "/dev/not-there", "/dev/ttyS1", PORT_COM1, ""},  // told on row 24
      {{"tcp:radio:4000"}, "tcp:radio:4000", "/dev/ttyS1", PORT_COM1, ""},
      {{"ttyUSB0"}, "/dev/ttyUSB0", "/dev/ttyS1", PORT_COM1, ""},
      {{"serial/by-id/usb-X"}, "/dev/serial/by-id/usb-X", "/dev/ttyS1", PORT_COM1, ""},
      {{"radio-link"}, "radio-link", "/dev/ttyS1", PORT_COM1, ""},  // in the working folder
      {{"2radio"}, "2radio", "/dev/ttyS1", PORT_COM1, ""},          // a device, not a port
      {{"--com2", "/dev/b", "/dev/a"}, "/dev/a", "/dev/b", PORT_COM1, ""},
      {{"--com2", "/dev/a", "ttyUSB0"}, "/dev/ttyUSB0", "/dev/a", PORT_COM1, ""},
      {{"--", "/dev/a"}, "/dev/a", "/dev/ttyS1", PORT_COM1, ""},
      {{"2", "1"}, "/dev/ttyS0", "/dev/ttyS1", PORT_COM2, ""},
      {{"ttyUSB9"},
       "",
       "",
       PORT_COM1,
       std::string("no such port or device: ttyUSB9 (nor /dev/ttyUSB9)") + ALLOWED},
      {{"COM3"},
       "",
       "",
       PORT_COM1,
       std::string("no such port or device: COM3 (nor /dev/COM3)") + ALLOWED},
      {{"2x"},
       "",
       "",
       PORT_COM1,
       std::string("no such port or device: 2x (nor /dev/2x)") + ALLOWED},
      {{"tcp"},
       "",
       "",
       PORT_COM1,
       std::string("no such port or device: tcp (nor /dev/tcp)") + ALLOWED},
      {{"2", "extra"},
       "",
       "",
       PORT_COM1,
       std::string("no such port or device: extra (nor /dev/extra)") + ALLOWED},
      {{"--com1", "/dev/a", "/dev/b"},
       "",
       "",
       PORT_COM1,
       "the device of COM1 is given twice: --com1 /dev/a and /dev/b"},
      {{"/dev/b", "--com1=/dev/a"},
       "",
       "",
       PORT_COM1,
       "the device of COM1 is given twice: --com1 /dev/a and /dev/b"},
      {{"2", "/dev/ttyUSB0"},
       "",
       "",
       PORT_COM2,
       "extra argument /dev/ttyUSB0: only the first argument may name the device (or use "
       "--com1, --com2)"},
  };
  for (const Case& k : cases) {
    World world;
    // Only these names exist as devices. "ttyUSB0" is found by way of /dev/ttyUSB0, and "2radio"
    // as it stands, which makes it a device although it begins with a 2; "2x" is not here and is
    // refused. Absolute paths such as /dev/not-there are accepted without being listed.
    world.devices = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-X", "radio-link", "2radio"};
    const ParsedOptions p = world.parse(k.args);
    SCOPED_TRACE(k.args.back());
    EXPECT_EQ(p.error, k.error);
    if (!k.error.empty()) {
      // A refused word is a misuse of the command line, so the usage lines are asked for along
      // with the message.
      EXPECT_TRUE(p.show_usage);
      continue;
    }
    EXPECT_EQ(p.options.com1, k.com1);
    EXPECT_EQ(p.options.com2, k.com2);
    EXPECT_EQ(select_port(p.options), k.port);
  }
}

// Each setting from the strongest source that has it: command line, then the configuration file,
// then HFPANEL_COM1/HFPANEL_COM2, then the defaults.
TEST(Options, Precedence) {
  // Settings are merged one by one, not source by source. In "command line over file" com1 comes
  // from the command line while trace still comes from the file, and the environment's com1 loses
  // to both.
  struct Case {
    const char* what;
    std::vector<const char*> args;
    const char* env_com1;
    const char* file;  // the user's configuration file, nullptr for none
    const char* com1;
    const char* com2;
    const char* trace;
  } cases[] = {
      {"defaults", {}, nullptr, nullptr, "/dev/ttyS0", "/dev/ttyS1", ""},
      {"environment", {}, "/dev/env", nullptr, "/dev/env", "/dev/ttyS1", ""},
      {"file over environment",
       {},
       "/dev/env",
       "com1 = /dev/file\n",
       "/dev/file",
       "/dev/ttyS1",
       ""},
      {"environment where the file is silent",
       {},
       "/dev/env",
       "com2 = /dev/file2\n",
       "/dev/env",
       "/dev/file2",
       ""},
      {"command line over file",
       {"--com1", "/dev/cli"},
       "/dev/env",
       "com1 = /dev/file\ntrace = /tmp/t\n",
       "/dev/cli",
       "/dev/ttyS1",
       "/tmp/t"},
      {"positional device over file",
       {"/dev/cli"},
       nullptr,
       "com1 = /dev/file\n",
       "/dev/cli",
       "/dev/ttyS1",
       ""},
      {"a later option over an earlier",
       {"--com1", "/dev/x", "--com1=/dev/y"},
       nullptr,
       nullptr,
       "/dev/y",
       "/dev/ttyS1",
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    World world;
    world.env_com1 = k.env_com1;
    // Without this entry the user's file counts as missing, which leaves the environment and the
    // defaults to decide.
    if (k.file != nullptr) world.files[USER_CONF] = k.file;
    const ParsedOptions p = world.parse(k.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.com1, k.com1);
    EXPECT_EQ(p.options.com2, k.com2);
    EXPECT_EQ(p.options.trace_file, k.trace);
  }
}

// The user's file, else the system's, else none; --config names one that must exist; the help,
// the version and the port list read none, so a broken file cannot hide them.
TEST(Options, WhichConfigurationFileIsRead) {
  {
    World world;
    world.files[USER_CONF] = "com1 = /dev/user\n";
    world.files[SYSTEM_CONF] = "com1 = /dev/system\n";
    const ParsedOptions p = world.parse({});
    EXPECT_EQ(p.options.com1, "/dev/user");
    // The system's file is not even opened once the user's is found, so the two are not merged.
    EXPECT_EQ(world.read, std::vector<std::string>{USER_CONF});
  }
  {
    World world;
    world.files[SYSTEM_CONF] = "com1 = /dev/system\n";
    const ParsedOptions p = world.parse({});
    EXPECT_EQ(p.options.com1, "/dev/system");
    // The user's place is tried first and recorded although nothing is there.
    EXPECT_EQ(world.read, (std::vector<std::string>{USER_CONF, SYSTEM_CONF}));
  }
  {
    World world;
    world.files[USER_CONF] = "com1 = /dev/user\n";
    world.files["/tmp/other.conf"] = "com1 = /dev/other\n";
    const ParsedOptions p = world.parse({"--config", "/tmp/other.conf"});
    EXPECT_EQ(p.options.com1, "/dev/other");
    // A file named on the command line replaces the search: the user's file exists here but is not
    // read.
    EXPECT_EQ(world.read, std::vector<std::string>{"/tmp/other.conf"});
  }
  {
    World world;
    const ParsedOptions p = world.parse({});
    EXPECT_EQ(p.error, "") << "no file is no error";
    EXPECT_EQ(p.options.com1, "/dev/ttyS0");
  }
  for (const char* flag : {"--help", "-h", "--version", "--list-ports"}) {
    World world;
    // An unknown key would make any parse that reads this file fail, so an empty error below shows
    // that it was left alone.
    world.files[USER_CONF] = "bogus = 1\n";
    const ParsedOptions p = world.parse({flag});
    EXPECT_EQ(p.error, "") << flag;
    EXPECT_TRUE(world.read.empty()) << flag;
  }
}

TEST(Options, ConfigurationErrorsNameFileLineAndWhatIsAllowed) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"# radio\n\ncom1 = /dev/a\nspeed = 9600\n",
       "/home/op/.config/hfpanel/hfpanel.conf:4: unknown key speed (the keys are com1, com2, "
       "trace, baud, stop-bits, flow, dtr, rts, rigctld, rigctld-allow, dialect, tx-limit, "
       "rig-model, poll-ms)"},
      {"simulate = yes\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: unknown key simulate (the keys are com1, com2, "
       "trace, baud, stop-bits, flow, dtr, rts, rigctld, rigctld-allow, dialect, tx-limit, "
       "rig-model, poll-ms)"},
      {"config = /etc/x\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: unknown key config (the keys are com1, com2, "
       "trace, baud, stop-bits, flow, dtr, rts, rigctld, rigctld-allow, dialect, tx-limit, "
       "rig-model, poll-ms)"},
      {"com1 =\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: com1 needs a serial device such as "
       "/dev/ttyUSB0, or tcp:HOST:PORT for a raw TCP serial server"},
      {"trace = # later\n", "/home/op/.config/hfpanel/hfpanel.conf:1: trace needs a file name"},
      {"com1 /dev/ttyUSB0\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: expected \"key = value\", found \"com1 "
       "/dev/ttyUSB0\""},
      {"--com1 = /dev/ttyUSB0\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: unknown key --com1 (the keys are com1, com2, "
       "trace, baud, stop-bits, flow, dtr, rts, rigctld, rigctld-allow, dialect, tx-limit, "
       "rig-model, poll-ms)"},
      {"baud = 4000\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: baud 4000: allowed values are 1200, 2400, "
       "4800, 9600, 19200, 38400, 57600, 115200"},
      {"com1 = /dev/a\ncom1 = /dev/b\n",
       "/home/op/.config/hfpanel/hfpanel.conf:2: com1 is set already on line 1"},
      {"com1 = \"/dev/a\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: the value's opening \" has no closing \""},
      {"com1 = \"/dev/a\" b\n",
       "/home/op/.config/hfpanel/hfpanel.conf:1: only a comment may follow the closing \", found "
       "\"b\""},
      {std::string("com1 = /dev/a\n# \0\n", 18),
       "/home/op/.config/hfpanel/hfpanel.conf:2: a NUL byte: this is no text file"},
      {std::string("trace = /tmp/a\0b\n", 18),
       "/home/op/.config/hfpanel/hfpanel.conf:1: a NUL byte: this is no text file"},
  };
  for (const Case& k : cases) {
    World world;
    world.files[USER_CONF] = k.text;
    // The command line is valid and gives com1 itself, yet the file's errors still stop the parse,
    // even those about com1. A stronger source does not excuse a bad line in a weaker one.
    const ParsedOptions p = world.parse({"--com1", "/dev/cli"});
    EXPECT_EQ(p.error, k.error) << k.text;
    EXPECT_FALSE(p.show_usage) << "a file's error is no misuse of the command line";
  }
  // The command line's own mistakes are told first, whatever the file holds.
  for (std::vector<const char*> args : {std::vector<const char*>{"--com1="},
                                        std::vector<const char*>{"--com1", "/dev/a", "/dev/b"}}) {
    World world;
    world.files[USER_CONF] = "speed = 9600\n";
    const ParsedOptions p = world.parse(args);
    EXPECT_TRUE(p.show_usage) << p.error;
    // The file was not opened at all, so its unknown key cannot hide the mistake in the arguments.
    EXPECT_TRUE(world.read.empty()) << p.error;
  }
  World world;
  // A file that is there but cannot be read is an error and not a reason to go on to the system's
  // file, which would quietly apply other settings.
  world.unreadable.insert(USER_CONF);
  EXPECT_EQ(world.parse({}).error,
            "cannot read the configuration file /home/op/.config/hfpanel/hfpanel.conf: "
            "Permission denied");
  // A missing file is an error only here, because --config asked for it by name.
  EXPECT_EQ(world.parse({"--config", "/tmp/none.conf"}).error,
            "cannot read the configuration file /tmp/none.conf: No such file or directory");
}

// Values as editors and users write them: in double quotes (a # inside is kept), with ~/ for the
// home folder in device and file names, after a byte-order mark.
TEST(Options, ConfigurationValues) {
  World world;
  world.devices = {"/home/op/radio-link"};
  // The byte-order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow: written together, the c of com1 would become part of \xBF.
  world.files[USER_CONF] =
      "\xEF\xBB\xBF"
      "com1 = \"/dev/serial/by-id/usb-X # 2\"  # quoted\n"
      "com2 = ~/radio-link\n"
      "trace = \"~/log file\"\n"
      "rigctld = \"4532\"\n";
  ParsedOptions p = world.parse({});
  ASSERT_EQ(p.error, "");
  // The # inside the quotes belongs to the name, while the one after the closing quote starts a
  // comment and is dropped.
  EXPECT_EQ(p.options.com1, "/dev/serial/by-id/usb-X # 2");
  EXPECT_EQ(p.options.com2, "/home/op/radio-link");
  EXPECT_EQ(p.options.trace_file, "/home/op/log file");
  EXPECT_EQ(p.options.rigctld, "4532");

  world.files[USER_CONF] = "trace = ~op/log\ncom1 = \"\"\n";
  p = world.parse({});
  EXPECT_EQ(p.error, USER_CONF + std::string(":2: com1 needs a serial device such as /dev/ttyUSB0, "
                                             "or tcp:HOST:PORT for a raw TCP serial server"));
  world.files[USER_CONF] = "trace = ~op/log\n";
  EXPECT_EQ(world.parse({}).options.trace_file, "~op/log") << "only ~/ is the home folder";
  // With no home folder a ~/ value is refused rather than kept as a literal folder called ~.
  world.home = nullptr;
  world.files[USER_CONF] = "trace = ~/log\n";
  EXPECT_EQ(world.parse({}).error,
            USER_CONF + std::string(":1: trace ~/log: ~ stands for the home folder, but HOME is "
                                    "not set"));
}

// --check: the file read, and each setting with its value and where it came from.
TEST(Options, SettingsReportTellsWhereEachCameFrom) {
  // The sources overlap on purpose: com1 is in the environment and the file, baud in the file and
  // on the command line, and com2 in the environment alone. The report must name the source that
  // won, for the file with its line, here 2 for com1 because of the comment above it.
  World world;
  world.env_com1 = "/dev/from-env1";
  world.env_com2 = "/dev/from-env2";
  world.files[USER_CONF] = "# radio\ncom1 = /dev/ttyUSB0\nbaud = 38400\n";
  const ParsedOptions p = world.parse({"--baud", "9600", "--check"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.check);
  const std::string report = settings_report(p);
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], std::string("configuration file: ") + USER_CONF);
  // rfind with position 0 tests the beginning of the line only. The " = " after the name keeps a
  // name from matching a longer one, as rigctld would match rigctld-allow. It returns "" when no
  // line fits.
  auto line_of = [&](const std::string& name) -> std::string {
    for (const std::string& line : lines)
      if (line.rfind(name + " = ", 0) == 0) return line;
    return "";
  };
  // Checks the two ends of the line and leaves the padding between them free. The 2 counts the
  // parentheses: for the origin "default" the last nine characters must be "(default)". The length
  // test has to come before compare, because the unsigned subtraction would wrap around on a
  // shorter line.
  auto says = [&](const std::string& name, const std::string& value, const std::string& origin) {
    const std::string line = line_of(name);
    return line.find(name + " = " + value + " ") == 0 && line.size() > origin.size() + 2 &&
           line.compare(line.size() - origin.size() - 2, std::string::npos, "(" + origin + ")") ==
               0;
  };
  EXPECT_TRUE(says("com1", "/dev/ttyUSB0", USER_CONF + std::string(":2"))) << line_of("com1");
  EXPECT_TRUE(says("com2", "/dev/from-env2", "environment HFPANEL_COM2")) << line_of("com2");
  EXPECT_TRUE(says("baud", "9600", "command line")) << line_of("baud");
  EXPECT_TRUE(says("stop-bits", "1", "default")) << line_of("stop-bits");
  EXPECT_TRUE(says("trace", "off", "default")) << line_of("trace");
  for (const OptionRow& row : option_table()) {
    // Switches have no value to report, and config is told by the report's first line instead of a
    // row of its own.
    if (row.value_name == nullptr || std::string(row.name) == "config") continue;
    EXPECT_NE(line_of(row.name), "") << "the report leaves out " << row.name;
  }
  world.files.clear();
  // With no file found the first line says so, and the parse still succeeds.
  EXPECT_EQ(settings_report(world.parse({"--check"})).rfind("configuration file: none\n", 0), 0u);
}

TEST(Options, ConfigurationLines) {
  World world;
  // A mix of forms to accept: a CRLF line end, no blanks around the =, tabs, and trailing blanks.
  // A # opens a comment at the beginning of a line or after a blank, so the one within log#1 stays
  // in the value.
  world.files[USER_CONF] =
      "  # the radio in the shack\r\n"
      "com1=/dev/serial/by-id/usb-FTDI-if00-port0   # the FT-232 cable\r\n"
      "\t com2\t=  tcp:[::1]:4000 \n"
      "trace = /tmp/log#1\n";
  const ParsedOptions p = world.parse({});
  ASSERT_EQ(p.error, "");
  // The \r, the comment and the blanks before it must all be gone, or they would become part of
  // the device name.
  EXPECT_EQ(p.options.com1, "/dev/serial/by-id/usb-FTDI-if00-port0");
  EXPECT_EQ(p.options.com2, "tcp:[::1]:4000");
  EXPECT_EQ(p.options.trace_file, "/tmp/log#1") << "a # inside a value is no comment";
}

TEST(Options, CommandLineErrorsNameTheOffendingArgument) {
  // "--com1" with nothing after it and "--com1=" with an empty value are told apart: the first
  // lacks its argument, the second has one that names no device.
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--com1"}, "option --com1 needs a device"},
      {{"--trace"}, "option --trace needs a file"},
      {{"--simulate=yes"}, "option --simulate takes no value"},
      {{"--com1="},
       "option --com1 needs a serial device such as /dev/ttyUSB0, or tcp:HOST:PORT for a raw TCP "
       "serial server"},
      {{"--config="}, "option --config needs a file name"},
      {{"-"},  // a lone dash is a positional word, and neither port nor device
       "no such port or device: - (nor /dev/-); PORT is 1, 2, COM1 or COM2; DEVICE a serial device "
       "such as /dev/ttyUSB0 (or ttyUSB0, serial/by-id/NAME below /dev) or tcp:HOST:PORT"},
  };
  for (const Case& k : cases) {
    World world;
    const ParsedOptions p = world.parse(k.args);
    EXPECT_EQ(p.error, k.error) << k.args.front();
    // Each case here has an error, so each must ask for the usage lines, unlike an error in the
    // configuration file.
    EXPECT_EQ(p.show_usage, *k.error != '\0') << k.args.front();
  }
}

// --help and the usage lines list each option, and --help each configuration key.
TEST(Options, HelpListsEveryOptionAndKeyWithin80Columns) {
  const std::string help = help_text();
  for (const OptionRow& row : option_table()) {
    EXPECT_NE(help.find("  --" + std::string(row.name)), std::string::npos) << row.name;
    EXPECT_NE(usage_text().find("[--" + std::string(row.name)), std::string::npos) << row.name;
    // Options that only the command line takes have no place in the list of keys.
    if (!row.config_key) continue;
    // A switch ignores its value: "simulate = no" would switch it on.
    EXPECT_NE(row.value_name, nullptr) << row.name << ": a key needs a value";
    // The search for a key starts at this sentence, so that its mention in the option list further
    // up does not count.
    const size_t keys = help.find("The keys are the");
    ASSERT_NE(keys, std::string::npos);
    // The list is wrapped: a key may begin a line.
    const bool listed = help.find(" " + std::string(row.name), keys) != std::string::npos ||
                        help.find("\n" + std::string(row.name), keys) != std::string::npos;
    EXPECT_TRUE(listed) << row.name;
  }
  // The usage lines are measured together with the help, and getline drops the line end, so 80 is
  // the count of visible characters.
  std::istringstream lines(help + usage_text());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(Options, ConfigurationFilePlaces) {
  EXPECT_EQ(config_candidates("/x/cfg", "/home/op"),
            (std::vector<std::string>{"/x/cfg/hfpanel/hfpanel.conf", "/etc/hfpanel.conf"}));
  // A first argument that is missing, empty or relative is passed over in favour of .config below
  // the home folder.
  const std::vector<std::string> from_home = {"/home/op/.config/hfpanel/hfpanel.conf",
                                              "/etc/hfpanel.conf"};
  EXPECT_EQ(config_candidates(nullptr, "/home/op"), from_home);
  EXPECT_EQ(config_candidates("", "/home/op"), from_home);
  EXPECT_EQ(config_candidates("relative", "/home/op"), from_home);
  // With neither folder known only the system's file is left; no path is built from a null
  // pointer.
  EXPECT_EQ(config_candidates(nullptr, nullptr), std::vector<std::string>{"/etc/hfpanel.conf"});
}

// For tests in which the command line alone matters: each call gets a new World without files,
// devices or environment, so nothing carries over.
ParsedOptions parse(std::vector<const char*> args) {
  World world;
  return world.parse(args);
}

TEST(Options, LineSettingsDefaultToTheOldLineAndTakeEachAllowedValue) {
  const LineSettings defaults = parse({}).options.line;
  EXPECT_EQ(defaults.baud, 4800u);
  EXPECT_EQ(defaults.stop_bits, 1);
  EXPECT_FALSE(defaults.rtscts);
  EXPECT_TRUE(defaults.dtr);
  EXPECT_TRUE(defaults.rts);
  // Runs over the table itself, so a speed added to LINE_SPEEDS is tried here without a new case.
  for (const uint32_t baud : LINE_SPEEDS) {
    // The text needs a name because parse gets only a pointer into it, which must stay valid
    // during the call.
    const std::string arg = "--baud=" + std::to_string(baud);
    const ParsedOptions p = parse({arg.c_str()});
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.options.line.baud, baud);
  }
  // Both ways of writing a value are mixed, and the last word is still read as the port. RTS is
  // not mentioned and must keep its default although DTR is switched off.
  const ParsedOptions p =
      parse({"--stop-bits", "2", "--flow=rtscts", "--dtr", "off", "--com1", "/dev/x", "2"});
  ASSERT_TRUE(p.error.empty()) << p.error;
  EXPECT_EQ(p.options.line.stop_bits, 2);
  EXPECT_TRUE(p.options.line.rtscts);
  EXPECT_FALSE(p.options.line.dtr);
  EXPECT_TRUE(p.options.line.rts);
  EXPECT_EQ(p.options.com1, "/dev/x");
  EXPECT_EQ(select_port(p.options), PORT_COM2);
  // RTS may be switched off as long as the handshake is not in use; together with --flow rtscts it
  // is refused, as the next test shows.
  EXPECT_FALSE(parse({"--rts=off"}).options.line.rts);
}

// Every refusal names the option, the value and what would have been allowed.
TEST(Options, LineValuesOutsideTheTableAreRefusedWithTheAllowedValues) {
  // A value has to match an allowed one whole: "9600x" is not cut down to 9600. "--rts=" has an
  // empty value, hence the blank before the colon in its message, while "--baud" at the end has
  // none and gets a different text. The last case is made of two values that are each allowed but
  // exclude each other.
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--baud", "4000"},
       "option --baud 4000: allowed values are 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
       "115200"},
      {{"--baud=9600x"},
       "option --baud 9600x: allowed values are 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200"},
      {{"--baud=-4800"},
       "option --baud -4800: allowed values are 1200, 2400, 4800, 9600, 19200, "
       "38400, 57600, 115200"},
      {{"--stop-bits", "1.5"}, "option --stop-bits 1.5: allowed values are 1, 2"},
      {{"--flow", "xonxoff"}, "option --flow xonxoff: allowed values are none, rtscts"},
      {{"--dtr", "1"}, "option --dtr 1: allowed values are on, off"},
      {{"--rts="}, "option --rts : allowed values are on, off"},
      {{"--baud"},
       "option --baud needs a value (1200, 2400, 4800, 9600, 19200, 38400, 57600, "
       "115200)"},
      {{"--flow", "rtscts", "--rts", "off"},
       "--rts off cannot go with --flow rtscts: the handshake drives RTS"},
  };
  for (const Case& k : cases) EXPECT_EQ(parse(k.args).error, k.error) << k.args[0];
}

TEST(LineSettings, CharacterTimeCountsStartDataAndStopBits) {
  // A character is one start bit, eight data bits and the stop bits. At 4800 baud with one stop
  // bit that is 10 / 4800 s = 2083333.3 ns, expected as 2083334: the time is rounded up, so a wait
  // of this length is not shorter than the character. A second stop bit makes it 11 bits,
  // 2291666.7 ns, expected as 2291667.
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
    // int{} prints the stop bits as a number; a uint8_t would go out as a character.
    EXPECT_EQ(character_time_ns(line), k.ns) << k.baud << " " << int{k.stop_bits};
  }
}

}  // namespace
// The network server is off unless asked for; its address is checked where it is given, so that a
// bad value in the configuration file is named with its line like any other.
TEST(Options, RigctldAddress) {
  // An empty value means that no server was asked for, which differs from a refusal. Ports run
  // from 1 to 65535, so 0 and 65536 are both out. An IPv6 address needs its brackets, since the
  // colon before the port in "::1:4532" could not be told from those of the address.
  struct Case {
    std::vector<const char*> args;
    const char* value;  // nullptr: refused
  } cases[] = {
      {{}, ""},
      {{"--rigctld", "4532"}, "4532"},
      {{"--rigctld=127.0.0.1:4532"}, "127.0.0.1:4532"},
      {{"--rigctld", "[::1]:4532"}, "[::1]:4532"},
      {{"--rigctld", "0"}, nullptr},
      {{"--rigctld", "65536"}, nullptr},
      {{"--rigctld", "host:"}, nullptr},
      {{"--rigctld", ":4532"}, nullptr},
      {{"--rigctld", "::1:4532"}, nullptr},
      {{"--rigctld", "4532x"}, nullptr},
  };
  for (const Case& k : cases) {
    World world;
    const ParsedOptions p = world.parse(k.args);
    SCOPED_TRACE(k.args.empty() ? "(none)" : k.args.back());
    if (k.value == nullptr) {
      EXPECT_NE(p.error.find("[ADDRESS:]PORT"), std::string::npos) << p.error;
    } else {
      EXPECT_EQ(p.error, "");
      // An accepted address is kept as it was written.
      EXPECT_EQ(p.options.rigctld, k.value);
    }
  }
}

}  // namespace hf

namespace hf {
namespace {

// --tx-limit and its configuration key: whole seconds, 0 for none, the default when not given;
// the command line wins over the file.
TEST(Options, TransmitLimit) {
  // 86400 is the largest limit taken and 86401 the first refused. A seconds value of -1 can mark a
  // refusal because no accepted limit is negative. An empty argument is refused too and does not
  // fall back to the default.
  struct Case {
    const char* file;  // the user's configuration file, or nullptr
    std::vector<const char*> args;
    int seconds;  // -1: refused
  } cases[] = {
      {nullptr, {}, DEFAULT_TX_LIMIT_S},      {nullptr, {"--tx-limit", "0"}, 0},
      {nullptr, {"--tx-limit=90"}, 90},       {nullptr, {"--tx-limit", "86400"}, 86400},
      {"tx-limit = 120\n", {}, 120},          {"tx-limit = 120\n", {"--tx-limit", "30"}, 30},
      {nullptr, {"--tx-limit", "86401"}, -1}, {nullptr, {"--tx-limit", "-5"}, -1},
      {nullptr, {"--tx-limit", "1.5"}, -1},   {nullptr, {"--tx-limit", ""}, -1},
      {"tx-limit = soon\n", {}, -1},
  };
  for (const Case& k : cases) {
    World world;
    if (k.file != nullptr) world.files[USER_CONF] = k.file;
    const ParsedOptions p = world.parse(k.args);
    SCOPED_TRACE(k.args.empty() ? (k.file ? k.file : "(none)") : k.args.back());
    if (k.seconds < 0) {
      // The same wording is expected from both sources, so the check leaves out what comes before
      // it: the option's name or the file and line.
      EXPECT_NE(p.error.find("needs whole seconds from 0 (no limit) to 86400"), std::string::npos)
          << p.error;
    } else {
      EXPECT_EQ(p.error, "");
      EXPECT_EQ(p.options.tx_limit_s, k.seconds);
    }
  }
}

// The clients the server takes: a list of addresses and networks, from the command line or the
// configuration file (the command line wins); a bad list is refused with what is wrong.
TEST(Options, RigctldAllowList) {
  World world;
  // A plain address, an address with its full prefix length and a whole network can stand in one
  // list; the order is kept, so entry 2 is the /8.
  ParsedOptions p = world.parse({"--rigctld-allow", "127.0.0.1,::1/128,127.0.0.0/8"});
  EXPECT_EQ(p.error, "");
  ASSERT_EQ(p.options.rigctld_allow.size(), 3u);
  EXPECT_EQ(p.options.rigctld_allow[2].bits, 8);
  EXPECT_TRUE(world.parse({}).options.rigctld_allow.empty()) << "by default every client";

  world.files[USER_CONF] = "rigctld-allow = 127.0.0.2\n";
  p = world.parse({});
  ASSERT_EQ(p.options.rigctld_allow.size(), 1u);
  EXPECT_EQ(p.options.rigctld_allow[0].address.bytes[3], 2);
  p = world.parse({"--rigctld-allow=::1"});
  // The command line's list replaces the file's and does not add to it: one entry is left, the
  // IPv6 one.
  ASSERT_EQ(p.options.rigctld_allow.size(), 1u);
  EXPECT_TRUE(p.options.rigctld_allow[0].address.v6);

  // An IPv4 address has 32 bits, so 40 is out of range. The file in this World still holds a good
  // list, which does not stand in for the bad one.
  p = world.parse({"--rigctld-allow", "127.0.0.1/40"});
  EXPECT_NE(p.error.find("--rigctld-allow"), std::string::npos) << p.error;
  EXPECT_NE(p.error.find("BITS must be from 0 to 32"), std::string::npos) << p.error;
  // Only numeric addresses are taken: a host name is refused, with the file and the line like
  // other bad values.
  world.files[USER_CONF] = "rigctld-allow = localhost\n";
  EXPECT_NE(world.parse({}).error.find("hfpanel.conf:1: rigctld-allow"), std::string::npos);
}

}  // namespace
}  // namespace hf

// The command encoder: the exact text every code turns into (or that it sends nothing), one send
// per command, and texts that stay whole and end with ";" for numbers no radio could take.
#include "link/command_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/controller.h"

namespace hf {
namespace {

struct RecordingSink : CommandSink {
  void send_text(const char* text) override { sent.emplace_back(text); }
  std::vector<std::string> sent;
};

struct Case {
  CommandCode code;
  int16_t value;
  double number;
  const char* text;  // nullptr: nothing is sent
};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const Case cases[] = {
    {CMD_AI, 1, 0.0, "AI1;"},
    {CMD_AI, 0, 0.0, "AI0;"},
    {CMD_DN, 5, 3.0, "DN;"},  // the arguments of a bare command are ignored
    {CMD_UP, 0, 0.0, "UP;"},
    {CMD_FA, 1, static_cast<double>(14.195f), "FA00014195000;"},  // rounded to the nearest hertz
    {CMD_FB, 1, static_cast<double>(7.05f), "FB00007050000;"},
    {CMD_FA, 1, 0.0, "FA00000000000;"},
    {CMD_FA, -3, 1.5, "FA00001500000;"},  // any value but 0 sets
    {CMD_FA, 0, 14.195, "FA;"},
    {CMD_FB, 0, 7.05, "FB;"},
    {CMD_FA, 1, 100000.0, "FA100000000000;"},  // beyond 11 digits the field just grows
    {CMD_FN, 2, 0.0, "FN2;"},
    {CMD_ID, 1, 1.0, nullptr},
    {CMD_IF, 0, 0.0, "IF;"},
    {CMD_LK, 1, 0.0, "LK1;"},
    {CMD_MC, 0, 0.0, "MC 00;"},
    {CMD_MC, 5, 0.0, "MC 05;"},
    {CMD_MC, 9, 0.0, "MC 09;"},
    {CMD_MC, 10, 0.0, "MC 10;"},
    {CMD_MC, 42, 0.0, "MC 42;"},
    {CMD_MC, 100, 0.0, "MC100;"},
    {CMD_MC, -5, 0.0, "MC 05;"},  // the zero rule compares signed
    {CMD_MD, 3, 0.0, "MD3;"},
    {CMD_MR, 0, 5.0, "MR0 05;"},
    {CMD_MR, 0, 9.9, "MR0 09;"},  // truncated, not rounded
    {CMD_MR, 0, 10.0, "MR0 10;"},
    {CMD_MR, 0, 42.0, "MR0 42;"},
    {CMD_MR, 1, 0.0, "MR1 00;"},
    {CMD_MW, 1, 1.0, nullptr},
    {CMD_RC, 0, 0.0, "RC;"},
    {CMD_RD, 0, 0.0, "RD;"},
    {CMD_RU, 0, 0.0, "RU;"},
    {CMD_RT, 1, 0.0, "RT1;"},
    {CMD_RX, 0, 0.0, "RX;"},
    {CMD_TX, 0, 0.0, "TX;"},
    {CMD_SC, 0, 0.0, "SC0;"},
    {CMD_SP, 1, 0.0, "SP1;"},
    {CMD_VR, 0, 0.0, "VR;"},
    {CMD_XT, 0, 0.0, "XT0;"},
    {23, 1, 1.0, nullptr},
    {-1, 1, 1.0, nullptr},
    {-32768, 1, 1.0, nullptr},
    // Numbers that are no frequency or channel: the nearest value the field carries.
    {CMD_FA, 1, nan, "FA00000000000;"},
    {CMD_FA, 1, inf, "FA99999999999;"},
    {CMD_FB, 1, -inf, "FB-9999999999;"},
    {CMD_FA, 1, 1e300, "FA99999999999;"},
    {CMD_MR, 0, 1e300, "MR0 2147483647;"},
    {CMD_MR, 0, -1e300, "MR0 0-2147483648;"},
    {CMD_MR, 0, nan, "MR0 00;"},
};

TEST(SendCommand, EveryCodeGivesItsExactTextInOneSend) {
  for (const Case& c : cases) {
    RecordingSink sink;
    send_command(sink, c.code, c.value, c.number);
    const std::vector<std::string> expected =
        c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{};
    EXPECT_EQ(sink.sent, expected)
        << "code " << c.code << " value " << c.value << " number " << c.number;
  }
}

// Frequencies of any size go out whole, ";" included: the largest ones still written as they
// are keep every digit, and beyond them the text never outgrows the composition buffer.
TEST(SendCommand, HugeFrequencyStillEndsTheText) {
  for (int exponent = 240; exponent <= 308; ++exponent) {
    for (double sign : {1.0, -1.0}) {
      const double hz = sign * 9.9 * std::pow(10.0, exponent - 1);
      RecordingSink sink;
      send_command(sink, CMD_FB, 1, hz / 1e6);
      ASSERT_EQ(sink.sent.size(), 1u);
      const std::string& text = sink.sent[0];
      EXPECT_EQ(text.back(), ';') << exponent;
      EXPECT_LT(text.size(), 256u) << exponent;
      if (exponent == 250) {
        EXPECT_EQ(text.size(), sign > 0 ? 253u : 254u);
      }
    }
  }
}

// Frequencies are written without printf where they can be: the same characters as "%11.0f"
// (blanks made zeros) for every number of hertz, the ties of rounding, the edges of 11 digits,
// negative and fractional ones included.
TEST(SendCommand, FrequencyTextIsPrintfsToTheLastDigit) {
  const auto printf_text = [](double mhz) {
    char text[256];
    std::snprintf(text, sizeof text, "FA%11.0f;", mhz * 1000000.0);
    for (char* p = text + 2; *p != '\0'; ++p)
      if (*p == ' ') *p = '0';
    return std::string(text);
  };
  std::vector<double> hertz = {0.0,
                               -0.0,
                               0.4,
                               0.5,
                               1.5,
                               2.5,
                               -0.4,
                               -0.5,
                               -1.5,
                               14195000.5,
                               14195001.5,
                               7049999.49999,
                               99999999999.0,
                               99999999999.4,
                               99999999999.5,
                               99999999998.5,
                               1e11,
                               4503599627370495.5,
                               -9999999999.0,
                               std::nextafter(0.5, 0.0),
                               std::nextafter(0.5, 1.0),
                               std::numeric_limits<double>::denorm_min()};
  uint64_t seed = 0x9E3779B97F4A7C15u;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 200'000; ++i) {
    const double scale = std::pow(10.0, static_cast<double>(next() % 13));  // 1 Hz to 1 THz
    const double hz = static_cast<double>(next() % 1'000'000'000) / 1e9 * scale;
    hertz.push_back(i % 7 == 0 ? std::floor(hz) + 0.5 : hz);  // ties too
    hertz.push_back(-hz);
  }
  for (const double hz : hertz) {
    const double mhz = hz / 1e6;
    RecordingSink sink;
    send_command(sink, CMD_FA, 1, mhz);
    ASSERT_EQ(sink.sent.size(), 1u);
    ASSERT_EQ(sink.sent[0], printf_text(mhz)) << std::hexfloat << mhz;
  }
}

// Channels too, every value a code's argument can take: "%3d" with the blank after the mnemonic
// made a zero below 10, as ever.
TEST(SendCommand, ChannelTextIsPrintfsForEveryValue) {
  for (int value = -32768; value <= 32767; ++value) {
    char text[64];
    std::snprintf(text, sizeof text, "MC%3d;", value);
    if (value < 10) text[3] = '0';
    RecordingSink sink;
    send_command(sink, CMD_MC, static_cast<int16_t>(value), 0.0);
    ASSERT_EQ(sink.sent, std::vector<std::string>{text}) << value;
  }
}

}  // namespace
}  // namespace hf

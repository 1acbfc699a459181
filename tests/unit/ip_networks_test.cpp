// The allow list's text and its matching: IPv4 and IPv6 in their text forms, prefixes, IPv4 seen
// through IPv6 as the IPv4 address, and what counts as loopback.
#include "base/ip_networks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf {
namespace {

// EXPECT rather than ASSERT, which GoogleTest allows only in functions returning void: a bad text
// is reported as a failure, but the caller still gets an address back.
IpAddress address(const char* text) {
  IpAddress a;
  EXPECT_TRUE(parse_ip_address(text, a)) << text;
  return a;
}

TEST(IpAddressText, FormsOfBothFamilies) {
  struct Case {
    const char* text;
    bool valid;
    bool v6;
    // For IPv4 these are all four bytes. An IPv6 group fills two bytes, high one first, so
    // 1:2:3:4:5:6:7:: begins 0, 1, 0, 2.
    std::vector<uint8_t> first;  // the leading bytes
    // Compared with byte 15, for IPv6 rows only; the 0 in IPv4 rows is a filler.
    uint8_t last;
  } const cases[] = {
      {"127.0.0.1", true, false, {127, 0, 0, 1}, 0},
      {"0.0.0.0", true, false, {0, 0, 0, 0}, 0},
      {"255.255.255.255", true, false, {255, 255, 255, 255}, 0},
      {"::1", true, true, {0, 0}, 1},
      {"::", true, true, {0, 0}, 0},
      {"fd00::", true, true, {0xFD, 0}, 0},
      {"FD00:0:0:0:0:0:0:1", true, true, {0xFD, 0}, 1},
      {"1:2:3:4:5:6:7::", true, true, {0, 1, 0, 2}, 0},
      {"::ffff:127.0.0.2", true, false, {127, 0, 0, 2}, 0},  // mapped IPv4 is IPv4
      {"::127.0.0.1", true, true, {0, 0}, 1},                // the old compatible form is not
      {"256.0.0.1", false, false, {}, 0},
      {"127.0.0", false, false, {}, 0},
      {"127.0.0.1.5", false, false, {}, 0},
      {"127.0.0.x", false, false, {}, 0},
      {"1::2::3", false, false, {}, 0},
      {":::", false, false, {}, 0},
      {"1:2:3:4:5:6:7:8:9", false, false, {}, 0},
      {"1:2:3:4:5:6:7:8::", false, false, {}, 0},
      {"12345::", false, false, {}, 0},
      {"g::1", false, false, {}, 0},
      {"", false, false, {}, 0},
      {"localhost", false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress a;
    ASSERT_EQ(parse_ip_address(c.text, a), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(a.v6, c.v6);
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(a.bytes[i], c.first[i]) << i;
    }
    if (c.v6) {
      EXPECT_EQ(a.bytes[15], c.last);
    }
  }
}

TEST(IpNetworks, AllowListMatchesByPrefix) {
  struct Case {
    const char* list;
    const char* client;
    bool allowed;
  } const cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.255.0.9", true},
      {"127.0.0.0/31", "127.0.0.1", true},
      {"127.0.0.0/31", "127.0.0.2", false},
      {"127.0.0.2/7", "126.1.1.1", true},  // host bits in the list do not matter
      {"0.0.0.0/0", "127.0.0.1", true},
      {"0.0.0.0/0", "::1", false},  // a family holds only its own addresses
      {"::/0", "127.0.0.1", false},
      {"::1", "::1", true},
      {"::1/128", "::2", false},
      {"fd00::/8", "fdff::1", true},
      {"fd00::/9", "fd80::1", false},
      {"127.0.0.2,::1", "::1", true},
      {"127.0.0.2,::1", "127.0.0.2", true},
      {"127.0.0.2,::1", "127.0.0.3", false},
      // An IPv4 client of a dual-stack socket, and mapped networks in the list.
      {"127.0.0.0/8", "::ffff:127.0.0.5", true},
      {"::ffff:127.0.0.0/104", "127.0.0.5", true},
      {"::ffff:127.0.0.0/104", "128.0.0.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.client);
    std::vector<IpNetwork> networks;
    std::string error;
    // A failure must stop the test here: an empty list allows every client, so the allowed rows
    // could pass for the wrong reason.
    ASSERT_TRUE(parse_ip_networks(c.list, networks, error)) << error;
    EXPECT_EQ(networks_allow(networks, address(c.client)), c.allowed);
  }
  EXPECT_TRUE(networks_allow({}, address("127.0.0.1"))) << "no list: every client";
}

TEST(IpNetworks, BadListsSayWhatIsWrong) {
  struct Case {
    const char* list;
    // A fragment the message must contain. A trailing comma leaves an empty last item, a trailing
    // space is not trimmed, and a mapped network needs at least 96 bits because that many are the
    // fixed mapping prefix.
    const char* error_part;
  } const cases[] = {
      {"", "\"\" is not an address"},
      {"127.0.0.1,", "\"\" is not an address"},
      {"localhost", "\"localhost\" is not an address"},
      {"127.0.0.1/33", "BITS must be from 0 to 32"},
      {"::1/129", "BITS must be from 0 to 128"},
      {"127.0.0.1/", "BITS must be"},
      {"127.0.0.1/-1", "BITS must be"},
      {"::ffff:127.0.0.1/95", "BITS must be from 96 to 128"},
      {"127.0.0.1 ", "is not an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<IpNetwork> networks = {{address("127.0.0.9"), 32}};
    std::string error;
    EXPECT_FALSE(parse_ip_networks(c.list, networks, error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_EQ(networks.size(), 1u) << "a bad list changes nothing";
  }
}

// The list as shown (--check) reads back as the same list.
TEST(IpNetworks, TextReadsBackAsTheSameList) {
  std::vector<IpNetwork> networks;
  std::string error;
  // The 40 bits end after the third group's high byte, so its 0a lies beyond them, yet the text
  // below still has it: host bits are kept, not masked. A bare address gets its family's full
  // length, 128 or 32.
  ASSERT_TRUE(parse_ip_networks("127.0.0.0/8,::1,fd00:0:a::/40,::ffff:127.0.0.2", networks, error));
  const std::string text = ip_networks_text(networks);
  EXPECT_EQ(text, "127.0.0.0/8,0:0:0:0:0:0:0:1/128,fd00:0:a:0:0:0:0:0/40,127.0.0.2/32");
  std::vector<IpNetwork> again;
  ASSERT_TRUE(parse_ip_networks(text, again, error)) << error;
  ASSERT_EQ(again.size(), networks.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].address, networks[i].address);
    EXPECT_EQ(again[i].bits, networks[i].bits);
  }
}

TEST(IpNetworks, LoopbackIsThisMachineOnly) {
  for (const char* text : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(is_loopback(address(text))) << text;
  for (const char* text : {"0.0.0.0", "::", "128.0.0.1", "::2", "::127.0.0.1"})
    EXPECT_FALSE(is_loopback(address(text))) << text;
}

}  // namespace
}  // namespace hf

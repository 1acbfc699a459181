// The text forms of IPv4 and IPv6 addresses and networks, parsed by hand (the layers above the
// platform call no system functions), and the prefix comparison.
#include "base/ip_networks.h"

#include <cstring>

namespace hf {
namespace {

constexpr uint8_t MAPPED_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Three characters at most keep value below 1000, so it cannot overflow; signs and empty text are
// refused, and leading zeros stay decimal ("010" is 10).
bool parse_decimal(std::string_view text, int max, int& value) {
  if (text.empty() || text.size() > 3) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= max;
}

bool parse_ipv4(std::string_view text, uint8_t* out) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = text.find('.');
    // The first three parts need a dot after them and the last must have none: "1.2.3" fails at
    // part 2, "1.2.3.4.5" at part 3.
    if ((part < 3) != (dot != std::string_view::npos)) return false;
    int value = 0;
    if (!parse_decimal(text.substr(0, dot), 255, value)) return false;
    out[part] = static_cast<uint8_t>(value);
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups of up to four hex digits between colons; a dotted IPv4 address may take the last two.
bool parse_groups(std::string_view text, uint8_t* out, size_t& count, size_t room) {
  count = 0;
  if (text.empty()) return true;
  for (;;) {
    const size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      // The dotted part takes the place of two groups, so the room is checked before parse_ipv4
      // writes its four bytes.
      if (count + 2 > room || !parse_ipv4(group, out + 2 * count)) return false;
      count += 2;
      return true;
    }
    // An empty group comes from a stray colon, as in "1:", because parse_ipv6 has already cut out
    // the "::".
    if (group.empty() || group.size() > 4 || count == room) return false;
    int value = 0;
    for (const char c : group) {
      const int d = hex_digit(c);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    out[2 * count] = static_cast<uint8_t>(value >> 8);
    out[2 * count + 1] = static_cast<uint8_t>(value & 0xFF);
    ++count;
    if (colon == std::string_view::npos) return true;
    text = text.substr(colon + 1);
  }
}

bool parse_ipv6(std::string_view text, uint8_t* out) {
  const size_t gap = text.find("::");
  uint8_t head[16] = {};
  uint8_t tail[16] = {};
  size_t head_groups = 0;
  size_t tail_groups = 0;
  if (gap == std::string_view::npos) {
    if (!parse_groups(text, head, head_groups, 8) || head_groups != 8) return false;
    std::memcpy(out, head, 16);
    return true;
  }
  const std::string_view before = text.substr(0, gap);
  const std::string_view after = text.substr(gap + 2);
  if (after.find("::") != std::string_view::npos) return false;
  // Both sides together may hold 7 groups, so that the "::" stands for at least one group of
  // zeros.
  if (!parse_groups(before, head, head_groups, 7)) return false;
  // What follows the "::" may not end in a dotted part unless it is the last thing.
  if (!parse_groups(after, tail, tail_groups, 7 - head_groups)) return false;
  std::memset(out, 0, 16);
  std::memcpy(out, head, 2 * head_groups);
  std::memcpy(out + 16 - 2 * tail_groups, tail, 2 * tail_groups);
  return true;
}

bool is_mapped(const uint8_t* bytes) {
  return std::memcmp(bytes, MAPPED_PREFIX, sizeof MAPPED_PREFIX) == 0;
}

}  // namespace

IpAddress ip_address_of(const uint8_t* bytes, bool v6) {
  IpAddress a;
  // Here v6 stays false and the unused 12 bytes stay zero, so the result equals the same address
  // built from 4 bytes.
  if (v6 && is_mapped(bytes)) {
    std::memcpy(a.bytes.data(), bytes + 12, 4);
  } else {
    a.v6 = v6;
    std::memcpy(a.bytes.data(), bytes, v6 ? 16 : 4);
  }
  return a;
}

bool parse_ip_address(std::string_view text, IpAddress& address) {
  uint8_t bytes[16] = {};
  if (text.find(':') == std::string_view::npos) {
    if (!parse_ipv4(text, bytes)) return false;
    address = ip_address_of(bytes, false);
    return true;
  }
  if (!parse_ipv6(text, bytes)) return false;
  address = ip_address_of(bytes, true);
  return true;
}

// "item" in double quotes, for a message; built by appending ("\"" + std::string(item) makes
// GCC 12 warn in a Release build, -Wrestrict, wrongly).
static std::string quoted(std::string_view item) {
  std::string text;
  text.reserve(item.size() + 2);
  text.push_back('"');
  text.append(item.data(), item.size());
  text.push_back('"');
  return text;
}

bool parse_ip_networks(std::string_view text, std::vector<IpNetwork>& networks,
                       std::string& error) {
  std::vector<IpNetwork> found;
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t slash = item.find('/');
    const std::string_view address_text = item.substr(0, slash);
    IpNetwork network;
    bool mapped_text = false;
    // An empty item, from empty text or a stray comma, fails here too, so a successful parse
    // yields at least one network.
    if (!parse_ip_address(address_text, network.address)) {
      error = quoted(item) + " is not an address or ADDRESS/BITS";
      return false;
    }
    mapped_text = address_text.find(':') != std::string_view::npos && !network.address.v6;
    const int most = network.address.v6 || mapped_text ? 128 : 32;
    network.bits = network.address.v6 ? 128 : 32;
    if (slash != std::string_view::npos) {
      int bits = 0;
      if (!parse_decimal(item.substr(slash + 1), most, bits) || (mapped_text && bits < 96)) {
        error = quoted(item) + ": BITS must be from " + std::to_string(mapped_text ? 96 : 0) +
                " to " + std::to_string(most);
        return false;
      }
      network.bits = mapped_text ? bits - 96 : bits;
    }
    found.push_back(network);
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  networks = std::move(found);
  return true;
}

std::string ip_networks_text(const std::vector<IpNetwork>& networks) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (const IpNetwork& n : networks) {
    if (!text.empty()) text += ',';
    const auto& b = n.address.bytes;
    if (!n.address.v6) {
      for (size_t i = 0; i < 4; ++i) {
        if (i > 0) text += '.';
        text += std::to_string(b[i]);
      }
    } else {
      for (size_t g = 0; g < 8; ++g) {
        if (g > 0) text += ':';
        const unsigned value = static_cast<unsigned>(b[2 * g] << 8 | b[2 * g + 1]);
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
          const unsigned digit = (value >> shift) & 0xF;
          // Leading zeros are skipped but the last digit is kept: 0x00ff gives "ff" and 0 gives
          // "0".
          if (digit == 0 && !started && shift > 0) continue;
          started = true;
          text += HEX[digit];
        }
      }
    }
    text += '/' + std::to_string(n.bits);
  }
  return text;
}

bool network_holds(const IpNetwork& network, const IpAddress& address) {
  if (network.address.v6 != address.v6) return false;
  const int whole = network.bits / 8;
  if (std::memcmp(network.address.bytes.data(), address.bytes.data(), static_cast<size_t>(whole)) !=
      0)
    return false;
  const int rest = network.bits % 8;
  // For a /128 whole is 16, so this return also keeps the lines below from reading past the array.
  if (rest == 0) return true;
  const auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (network.address.bytes[static_cast<size_t>(whole)] & mask) ==
         (address.bytes[static_cast<size_t>(whole)] & mask);
}

bool networks_allow(const std::vector<IpNetwork>& networks, const IpAddress& address) {
  if (networks.empty()) return true;
  for (const IpNetwork& n : networks)
    if (network_holds(n, address)) return true;
  return false;
}

bool is_loopback(const IpAddress& address) {
  if (!address.v6) return address.bytes[0] == 127;
  static constexpr uint8_t ONE[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(address.bytes.data(), ONE, 16) == 0;
}

}  // namespace hf

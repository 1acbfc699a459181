// Client addresses as the network server's allow list names them: "ADDR[/BITS],..." of IPv4
// (127.0.0.1, 10.0.0.0/8) and IPv6 (::1, fd00::/8) networks. An IPv4 address seen through an IPv6
// socket (::ffff:a.b.c.d) is that IPv4 address, in a client's address and in the list alike. Pure
// text and bytes, no system calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};  // IPv4 in the first four
  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

struct IpNetwork {
  IpAddress address;
  int bits = 0;  // the prefix length: 0..32 for IPv4, 0..128 for IPv6
};

// A numeric address: dotted IPv4 (four decimal parts), or IPv6 in its text forms (groups, one
// "::", a dotted IPv4 tail). An IPv4-mapped IPv6 address comes out as the IPv4 address.
bool parse_ip_address(std::string_view text, IpAddress& address);

// The address of 4 (IPv4) or 16 (IPv6) bytes in network order, mapped IPv4 made IPv4.
IpAddress ip_address_of(const uint8_t* bytes, bool v6);

// "ADDR[/BITS],...": at least one network; without BITS an address is a network of its own.
// False with what is wrong in error.
bool parse_ip_networks(std::string_view text, std::vector<IpNetwork>& networks, std::string& error);

// The list as text: "127.0.0.0/8,0:0:0:0:0:0:0:1/128" (IPv6 in full groups).
std::string ip_networks_text(const std::vector<IpNetwork>& networks);

bool network_holds(const IpNetwork& network, const IpAddress& address);
// An empty list holds every address.
bool networks_allow(const std::vector<IpNetwork>& networks, const IpAddress& address);

// 127.0.0.0/8 and ::1: only this machine reaches it.
bool is_loopback(const IpAddress& address);

}  // namespace hf

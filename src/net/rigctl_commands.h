// The rigctld commands as the protocol layer runs them: what a handler sees of the hub (the
// radio's view and the shared switches), the outcome it hands back, and the table of commands
// with their short and long names. Internal to src/net.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/rigctl_protocol.h"

namespace hf::net {

// Hamlib's return codes, as negative numbers on the wire.
constexpr int RIG_OK = 0;
constexpr int RIG_EINVAL = -1;    // a malformed or out-of-range argument
constexpr int RIG_ETIMEOUT = -5;  // the radio has not told it (yet)
constexpr int RIG_ERJCTED = -9;   // the radio cannot do it in its present state
constexpr int RIG_ENAVAIL = -11;  // not something this radio has

// A command's outcome, before it is written in the client's chosen form. A value with an empty
// key is a bare line (the capabilities of dump_state).
struct Reply {
  int code = RIG_OK;
  std::vector<std::pair<std::string_view, std::string>> values;
};

// What a command's handler reads and writes: the radio as the clients see it, and the output of
// the batch it belongs to.
struct CommandContext {
  RigctlHub& hub;
  int client;
  Session& session;
  const RadioState& radio;
  int64_t now_ms;
  SessionOutput& out;
  int target = -1;  // the VFO the command names (0 A, 1 B, 2 memory), or -1: the one in use

  ClientView& view() { return hub.view_; }
  uint8_t function() const;
  // The VFO a command is for: the one it names, else the one in use.
  uint8_t vfo() const { return target >= 0 ? static_cast<uint8_t>(target) : function(); }
  int64_t hz(int vfo) const;
  int64_t current_hz() const;
  // The VFO the split transmit frequency lives in: the one a client named, or the one not in use
  // (VFO B from memory).
  int tx_vfo() const;
  uint8_t mode() const;
  bool split() const;
  bool transmitting() const;
  bool mode_locked() const { return hub.mode_locked_; }
  void set_mode_locked(bool locked) { hub.mode_locked_ = locked; }
  bool transmitter_held() const { return hub.transmitter_held_; }
  bool unkey_owed() const { return hub.unkey_owed_; }
  void send(CommandCode code, int16_t value, double number) {
    out.commands.push_back({code, value, number});
  }
};

using Args = const std::string_view*;
using Handler = Reply (*)(CommandContext&, Args);

enum class Form : uint8_t {
  get,       // values one a line, or RPRT on failure
  set,       // RPRT
  get_rprt,  // values and RPRT 0 even in the default form (get_lock_mode)
  quit,      // RPRT 0 in every form, and the client is let go
};

struct CommandRow {
  char short_name;  // '\0': only the long name
  std::string_view long_name;
  int arg_count;
  Handler run;
  Form form;
  bool vfo_arg = false;  // a VFO name may come before the arguments ("f VFOB", "F VFOB 7074000")
};

// A VFO name as Hamlib writes it: RIG_OK with the radio's VFO (0 A, 1 B, 2 memory), RIG_ENAVAIL
// for a name of a VFO this radio does not have, RIG_EINVAL for a word that names no VFO.
int parse_vfo(const CommandContext& c, std::string_view name, uint8_t& vfo);

// The command of a short name ('f') or a long one ("get_freq"), or nullptr.
const CommandRow* find_short(char name);
const CommandRow* find_long(std::string_view name);

// The panel let the transmitter go: the clients see receive until the radio reports.
void expect_receive(ClientView& view, int64_t now_ms);
// Confirms or retires the values clients set against the radio's latest report, and remembers
// each VFO's receive frequency.
void settle_view(ClientView& view, const RadioState& radio, int64_t now_ms);

}  // namespace hf::net

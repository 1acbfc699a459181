// The radio as a rig-control library reaches it (--rig-model): what the panel asks of it and what
// it reads back. Plain data in the library's own terms (hertz, mode names, VFOs), so that the
// platform side needs to know nothing of the panel, and the panel nothing of the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hf {

enum class RigVfo : uint8_t { current, a, b, memory };

// The switches the panel works through the library's functions.
enum class RigSwitch : uint8_t { lock, rit, xit, scan };

enum class RigOp : uint8_t {
  read_state,    // one poll: everything the model can read
  step_freq,     // value: +1 up, -1 down; hz: the panel's step where the radio has none
  set_freq,      // vfo, hz
  set_mode,      // mode (the library's name), on the current VFO
  set_vfo,       // vfo (a, b or memory)
  set_mem,       // value: the channel
  copy_channel,  // value: the channel, vfo (a or b): its frequency and mode into that VFO
  set_ptt,       // value: 1 transmit, 0 receive
  set_split,     // value: 1 on (transmit on the other VFO), 0 off
  set_switch,    // what, value
  step_rit,      // hz: the offset's change (0 with value 0: clear the offset)
  clear_rit,     // the offset to 0
};

struct RigRequest {
  RigOp op = RigOp::read_state;
  RigVfo vfo = RigVfo::current;
  RigSwitch what = RigSwitch::lock;
  int value = 0;
  int64_t hz = 0;
  std::string mode;
  friend bool operator==(const RigRequest&, const RigRequest&) = default;
};

// What the model can do, from its capabilities once it is open. A request the model cannot
// carry out is not sent.
struct RigAbilities {
  bool known = false;  // false until the radio is open
  bool set_freq = false;
  bool step_freq = false;  // up/down by a step (set_freq from a read frequency, or the radio's own)
  bool set_mode = false;
  std::string modes;  // the mode names the model has, each followed by a blank: "USB LSB CW "
  bool set_vfo_a_b = false;
  bool set_vfo_memory = false;
  bool set_mem = false;
  bool copy_channel = false;
  bool set_ptt = false;
  bool set_split = false;
  bool set_lock = false;
  bool set_rit = false;  // the RIT switch
  bool set_xit = false;
  bool set_scan = false;
  bool rit_offset = false;  // the RIT offset can be read and set
};

// One poll's reading, and the result of each other request. A field the model cannot read (or
// that failed) is empty: the panel shows it as unknown.
struct RigReport {
  RigOp op = RigOp::read_state;
  // The radio answered (the request's calls came back, whatever they said). False after a
  // timeout or an I/O error: the radio does not answer.
  bool answered = false;
  std::string refused;  // a request the radio refused: what, for row 24 ("" when none)
  std::optional<RigVfo> vfo;
  std::optional<int64_t> freq_hz;  // of the current VFO
  std::optional<int64_t> vfo_a_hz;
  std::optional<int64_t> vfo_b_hz;
  std::optional<std::string> mode;  // the library's name ("USB", "PKTUSB", ...)
  std::optional<bool> split;
  std::optional<RigVfo> tx_vfo;
  std::optional<bool> ptt;
  std::optional<int64_t> rit_hz;
  std::optional<bool> rit_on;
  std::optional<bool> xit_on;
  std::optional<bool> lock_on;
  std::optional<bool> scan_on;
  std::optional<int> channel;
};

}  // namespace hf

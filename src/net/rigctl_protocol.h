// The rigctld text protocol that Hamlib's network clients speak, as pure functions of the bytes a
// client sent and the panel's view of the radio: no sockets, no clock, no controller. The hub
// answers reads from RadioState and turns sets into radio commands for the encoder; the main loop
// sends those and writes the answers back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_codes.h"
#include "base/radio_state.h"

namespace hf::net {

// One command for the radio, as send_command takes it.
struct RadioCommand {
  CommandCode code;
  int16_t value;
  double number;
  bool operator==(const RadioCommand&) const = default;
};

// A line may hold this many bytes before its newline; a longer one is answered "RPRT -1" once and
// dropped up to its end without being stored.
constexpr std::size_t MAX_LINE_BYTES = 1024;

// A value the clients set, answered in place of the radio's report until the radio confirms it,
// reports something else after confirming, or the confirmation is overdue. Replies come well
// behind the commands, so within this time a report of the value the clients set before is the
// radio still answering that set, and overrules nothing.
constexpr int64_t EXPECTED_VALUE_MS = 2000;

// What one batch of a client's bytes led to.
struct SessionOutput {
  std::string answer;                  // text for the client, in the order of its commands
  std::vector<RadioCommand> commands;  // for the radio, in the order of the client's sets
  std::optional<bool> ptt;             // the client switched the transmitter on (true) or off
  bool quit = false;                   // the client asked to be disconnected
};

// The radio's functions as Hamlib names them: VFO A, VFO B, memory.
enum class Vfo : uint8_t { a = 0, b = 1, mem = 2 };

template <typename T>
struct Expected {
  bool active = false;
  bool confirmed = false;
  T value{};
  int64_t deadline_ms = 0;
  // The values set before this one while each was still expected, the latest last: the radio's
  // late answers to a burst of sets come through them, and none of them is a later value.
  static constexpr int EARLIER = 8;
  T earlier[EARLIER]{};
  int earlier_count = 0;
};

// The radio as the clients see it: the panel's state, with the values clients set and the radio
// has not yet reported laid over it.
struct ClientView {
  Expected<uint8_t> function;
  Expected<int64_t> hz[2];  // VFO A, VFO B
  Expected<uint8_t> mode;
  Expected<bool> split;
  Expected<bool> transmitting;
  Expected<int64_t> offset_hz;  // the RIT/XIT offset, one for both
  Expected<bool> rit_on;
  Expected<bool> xit_on;
  Expected<bool> lock_on;
  // The receive frequency of each VFO as last seen while it was not transmitting on split (the
  // radio then reports the other VFO's frequency as the operating one).
  int64_t receive_hz[2] = {-1, -1};
  // The VFO a client named for transmitting on split (0 A, 1 B), or -1: the one not in use.
  // Hamlib's clients select it to read or set the split frequency, and still mean the same VFO.
  // Forgotten when a client sets split off, or when the radio reports split off after reporting it
  // on; a radio slow to take a client's split on does not lose it.
  int split_tx_vfo = -1;
  bool split_reported = false;  // the radio's latest report had split on
};

// One client's line assembly, and the mode name it set last: a client that set PKTUSB, which the
// radio carries out as USB, reads PKTUSB while the radio stays in USB.
struct Session {
  std::string line;
  bool discarding = false;     // the current line passed MAX_LINE_BYTES
  std::string_view mode_name;  // empty: the radio's own name for its mode
  uint8_t mode_digit = 0;
};

// Every connected client's session and what they share: the view, the mode lock, and whether the
// panel counts the transmitter as on the air.
class RigctlHub {
 public:
  // A client connected; ids are the caller's and unique among open clients.
  void open(int client);
  // Bytes from a client: every complete line is answered. now_ms is a monotonic time.
  SessionOutput receive(int client, std::string_view bytes, const RadioState& radio,
                        int64_t now_ms);
  // The client is gone, by its choice or not. (Who holds the transmitter is the panel's book,
  // not the hub's.)
  void close(int client);
  // What the panel's book says of the transmitter: on the air (a TX; went out and no RX; since),
  // or an RX; owed to a port that is away. get_ptt answers 1 then whatever the radio reported,
  // except that a client's own T 0 reads 0 as soon as the RX; is not owed. Once the panel lets
  // the transmitter go, the clients read receive until the radio reports.
  void set_transmitter(bool held, bool unkey_owed, int64_t now_ms);
  // Brings the view up to date with the radio's latest report; receive does it first.
  void observe(const RadioState& radio, int64_t now_ms);
  bool is_open(int client) const { return sessions_.count(client) != 0; }
  std::vector<int> open_clients() const;
  std::size_t client_count() const { return sessions_.size(); }

 private:
  friend struct CommandContext;
  void forget_mode_names(const RadioState& radio);
  std::map<int, Session> sessions_;
  ClientView view_;
  bool mode_locked_ = false;
  bool transmitter_held_ = false;
  bool unkey_owed_ = false;
  bool names_kept_ = false;  // some session may hold a mode name (else none is looked for)
};

// The text \dump_state answers: what Hamlib's clients read as the radio's capabilities.
std::string dump_state_text(const RadioModel& model);

}  // namespace hf::net

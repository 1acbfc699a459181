// The simulated transceiver as a pure state machine: command bytes in, reply bytes out, time
// passed in by tick(). No I/O and no clock reads; SimulatedRadio serves it on a pty or a socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/radio_model.h"

namespace hf::sim {

// Operating functions and modes as their digits on the wire.
constexpr uint8_t FUNCTION_VFO_A = 0;
constexpr uint8_t FUNCTION_VFO_B = 1;
constexpr uint8_t FUNCTION_MEMORY = 2;
constexpr uint8_t MODE_LSB = 1;
constexpr uint8_t MODE_USB = 2;
constexpr uint8_t MODE_CW = 3;
constexpr uint8_t MODE_FM = 4;
constexpr uint8_t MODE_AM = 5;
constexpr uint8_t MODE_FSK = 6;

constexpr int MEMORY_CHANNELS = 100;
constexpr uint32_t MAX_HZ = 30'000'000;     // general coverage: 0 to 30 MHz
constexpr uint32_t TUNING_STEP_HZ = 10;     // UP; and DN; on a VFO
constexpr uint32_t SCAN_STEP_HZ = 1000;     // one scan move on a VFO
constexpr int64_t SCAN_INTERVAL_MS = 1000;  // time between scan moves
constexpr int OFFSET_STEP_HZ = 10;          // RU; and RD;
constexpr int MAX_OFFSET_HZ = 9990;         // the RIT/XIT offset stays within +-9990 Hz
constexpr size_t MAX_COMMAND_LENGTH = 64;   // longer commands are discarded up to their ";"

// Where the information reply's characters 13-17 stand: five blanks before the offset's sign at
// 18 and its four digits, or the tuning step in 13-16 and the offset as a sign at 17 with five
// digits at 18-22, as newer radios and SDR programs send it.
// OFFSET_POINT (the newer dialect only): blanks, then the offset as kHz with a point ("+0.150"),
// one character longer, as a current small-radio firmware sends it.
enum class ReplyLayout : uint8_t { BLANKS, STEP, OFFSET_POINT };

// How a radio of the newer dialect takes automatic reports: switched on and off by AI (NORMAL);
// AI taken but never reporting, read back as off (IGNORED); or AI2;/AI1; refused (REFUSED).
enum class AutoInfo : uint8_t { NORMAL, IGNORED, REFUSED };

// What the radio reports by itself once AI1 has switched reports on:
// EVERY_CHANGE  an information reply after every change, a command's included;
// FRONT_PANEL   an information reply only after a change made at the radio itself (the dial, a
//               scan move), never for a command;
// INDIVIDUAL    a short reply for each field that changed (FA, FB, FR, FT, MC, MD, RT, XT, SC, SP,
//               LK, TX0/RX), and an information reply only for what none of them carries (the
//               offset, the frequency of a memory channel); the radio's own changes included.
enum class Reporting : uint8_t { EVERY_CHANGE, FRONT_PANEL, INDIVIDUAL };

struct RadioStyle {
  ReplyLayout layout = ReplyLayout::BLANKS;
  Reporting reporting = Reporting::EVERY_CHANGE;
  // The dialect the radio speaks. The classic radio ignores what it does not know; the newer one
  // answers it "?;", and has FR/FT, hex mode digits, three-digit memories and the ID below.
  Dialect dialect = Dialect::classic;
  AutoInfo auto_info = AutoInfo::NORMAL;
  char id[4] = "019";  // the newer radio's answer to ID;
};

struct MemoryChannel {
  uint32_t hz = 0;
  uint8_t mode = 0;  // 0: the channel is empty
  bool filled() const { return mode != 0; }
};

struct TransceiverState {
  uint32_t vfo_a_hz = 0;
  uint32_t vfo_b_hz = 0;
  std::array<MemoryChannel, MEMORY_CHANNELS> memory{};
  uint8_t function = FUNCTION_VFO_A;
  uint8_t channel = 0;
  uint8_t mode = MODE_USB;
  int offset_hz = 0;
  bool rit_on = false;
  bool xit_on = false;
  bool split_on = false;
  bool scan_on = false;
  bool lock_on = false;
  bool transmitting = false;
  bool auto_info = false;                // AI1: an information reply after every change
  uint8_t tx_function = FUNCTION_VFO_A;  // the newer dialect's transmit VFO (FT); split: not rx
};

// The state the radio starts in: VFO A on 14.195 MHz, VFO B on 7.05 MHz, USB, channels 0 to 12
// filled, the others empty.
TransceiverState factory_state();

// The frequency the radio works on: the active VFO, or the current channel in memory mode. While
// transmitting with split on, a VFO function transmits on the other VFO.
uint32_t operating_hz(const TransceiverState& s);

// "IF" + frequency (11 digits) + 5 spaces + offset ("+0150") + RIT + XIT + "0" + channel (2
// digits) + TX + mode + function + scan + split + "0;"; with ReplyLayout::STEP the 5 spaces and
// the offset are the tuning step (4 digits) and the offset as "+00150".
std::string information_reply(const TransceiverState& s, ReplyLayout layout = ReplyLayout::BLANKS);
// The newer dialect's: 37 characters before the ";" (tone, tone number and one more digit after
// split), the mode as a hex digit; with OFFSET_POINT the offset is "+0.150", one character more.
std::string newer_information_reply(const TransceiverState& s, ReplyLayout layout);
// "MR" + value digit + " " + channel (2 digits) + frequency (11 digits) + mode digit + ";".
std::string memory_reply(const TransceiverState& s, char value_digit, int channel);

// Appends to `queue` each reply of `replies` (each ends with ';') that fits whole within `limit`
// bytes; one that does not is dropped, never cut, since a cut reply runs into the next one and
// the listener reads garbage ("IF00014195000  IF0IF0...").
void queue_whole_replies(std::string& queue, std::string_view replies, size_t limit);

class Transceiver {
 public:
  Transceiver() : Transceiver(factory_state()) {}
  explicit Transceiver(const TransceiverState& state, RadioStyle style = {})
      : state_(state), style_(style) {}

  // Takes command bytes; every complete command is applied and its answer queued for output.
  void feed(std::string_view bytes);
  // Lets time pass: while scanning, moves once every SCAN_INTERVAL_MS after the first tick.
  void tick(int64_t now_ms);
  // The reply bytes produced since the last call.
  std::string take_output();
  // Forgets a half-received command (a new connection starts afresh).
  void discard_partial_command();
  // The dial at the radio's front panel turned by steps scan steps (negative: down): the active
  // VFO moves, or the memory channel in memory mode, and the change is reported as the radio's own.
  void turn_dial(int steps);

  const TransceiverState& state() const { return state_; }
  // True while tick() can change something.
  bool needs_ticks() const { return state_.scan_on; }

 private:
  void execute(std::string_view command);
  // Reports the change from before to the present state; own: made at the radio itself.
  void report_change(const TransceiverState& before, bool own, std::string_view command);
  void report_fields(const TransceiverState& before);
  // A command of the newer dialect; a set that changed the state is reported, anything the radio
  // does not know or take is answered "?;".
  void execute_newer(std::string_view name, std::string_view param);
  std::string info_reply() const;

  TransceiverState state_;
  RadioStyle style_;
  std::string command_;
  bool discarding_ = false;
  int64_t next_scan_ms_ = -1;  // -1: scanning has not yet seen a tick
  std::string output_;
};

}  // namespace hf::sim

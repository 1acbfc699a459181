// The simulated transceiver as a pure state machine: command bytes in, reply bytes out, time
// passed in by tick(). No I/O and no clock reads; SimulatedRadio serves it on a pty or a socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  bool auto_info = false;  // AI1: an information reply after every change
};

// The state the radio starts in: VFO A on 14.195 MHz, VFO B on 7.05 MHz, USB, channels 0 to 12
// filled, the others empty.
TransceiverState factory_state();

// The frequency the radio works on: the active VFO, or the current channel in memory mode. While
// transmitting with split on, a VFO function transmits on the other VFO.
uint32_t operating_hz(const TransceiverState& s);

// "IF" + frequency (11 digits) + 5 spaces + offset ("+0150") + RIT + XIT + "0" + channel (2
// digits) + TX + mode + function + scan + split + "0;".
std::string information_reply(const TransceiverState& s);
// "MR" + value digit + " " + channel (2 digits) + frequency (11 digits) + mode digit + ";".
std::string memory_reply(const TransceiverState& s, char value_digit, int channel);

class Transceiver {
 public:
  Transceiver() : Transceiver(factory_state()) {}
  explicit Transceiver(const TransceiverState& state) : state_(state) {}

  // Takes command bytes; every complete command is applied and its answer queued for output.
  void feed(std::string_view bytes);
  // Lets time pass: while scanning, moves once every SCAN_INTERVAL_MS after the first tick.
  void tick(int64_t now_ms);
  // The reply bytes produced since the last call.
  std::string take_output();
  // Forgets a half-received command (a new connection starts afresh).
  void discard_partial_command();

  const TransceiverState& state() const { return state_; }
  // True while tick() can change something.
  bool needs_ticks() const { return state_.scan_on; }

 private:
  void execute(std::string_view command);
  void report_change();

  TransceiverState state_;
  std::string command_;
  bool discarding_ = false;
  int64_t next_scan_ms_ = -1;  // -1: scanning has not yet seen a tick
  std::string output_;
};

}  // namespace hf::sim

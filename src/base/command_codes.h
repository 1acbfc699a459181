// The codes of the commands the panel sends, and a command as the layers above hand it on: the
// code with its two arguments, exactly what send_command (link/command_encoder.h) takes.
#pragma once

#include <array>
#include <cstdint>

namespace hf {

using CommandCode = int16_t;

enum : CommandCode {
  CMD_AI = 0,
  CMD_DN = 1,
  CMD_UP = 2,
  CMD_FA = 3,
  CMD_FB = 4,
  CMD_FN = 5,
  CMD_ID = 6,
  CMD_IF = 7,
  CMD_LK = 8,
  CMD_MC = 9,
  CMD_MD = 10,
  CMD_MR = 11,
  CMD_MW = 12,
  CMD_RC = 13,
  CMD_RD = 14,
  CMD_RU = 15,
  CMD_RT = 16,
  CMD_RX = 17,
  CMD_TX = 18,
  CMD_SC = 19,
  CMD_SP = 20,
  CMD_VR = 21,
  CMD_XT = 22,
  CMD_FR = 23,  // the receive VFO (newer dialect)
  CMD_FT = 24,  // the transmit VFO (newer dialect)
};

constexpr int COMMAND_COUNT = 25;

// The value that makes a command of a newer dialect's one-digit forms a read ("FR;", "MD;").
constexpr int16_t READ_VALUE = -1;

struct Command {
  CommandCode code = 0;
  int16_t value = 0;
  double number = 0.0;
  friend bool operator==(const Command&, const Command&) = default;
};

// The few commands one reply or one keystroke brings, in the order they go out. No step of the
// program sends more than seven (a copy from memory into the VFO not received on, in the newer
// dialect); a push beyond the capacity is a programming error and is dropped.
class CommandList {
 public:
  static constexpr int CAPACITY = 8;

  void push(CommandCode code, int16_t value, double number) {
    if (count_ < CAPACITY)
      items_[static_cast<std::size_t>(count_++)] = Command{code, value, number};
  }
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Command* begin() const { return items_.data(); }
  const Command* end() const { return items_.data() + count_; }
  const Command& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }

 private:
  std::array<Command, CAPACITY> items_{};
  int count_ = 0;
};

}  // namespace hf

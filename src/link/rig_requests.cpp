// The panel's commands as rig-control requests, and the readings as the panel's state.
#include "link/rig_requests.h"

#include <cmath>

namespace hf {
namespace {

// Translates both ways between the panel and the rig-control library. One direction turns a panel
// command into a single request, or into no request plus the name of what the radio lacks; while
// the abilities are still unknown, they hold nothing back. The other direction folds a state
// report into the radio state, passing its readings through one helper that keeps each value, its
// known bit and the shared changed flag in step. Frequencies are whole hertz on the library side
// and megahertz on the panel side.
bool has_mode(const RigAbilities& a, const char* name) {
  return a.modes.find(std::string(name) + " ") != std::string::npos;
}

RigRequest request(RigOp op) {
  RigRequest r;
  r.op = op;
  return r;
}

int64_t to_hz(double mhz) {
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0; the
  // upper bound keeps the product well inside int64_t.
  if (!(mhz >= 0.0 && mhz < 1e6)) return 0;
  return std::llround(mhz * 1e6);
}

double to_mhz(int64_t hz) {
  return static_cast<double>(hz) / 1e6;
}

// The whole megahertz, so 14.25 gives 14; -1 stands for NaN or a value whose whole part does not
// fit in int16_t, which would make the cast undefined.
int16_t band_of(double mhz) {
  if (!(mhz > -32769.0 && mhz < 32768.0)) return -1;
  return static_cast<int16_t>(std::trunc(mhz));
}

// A request the model may lack: let through unless the model is known to lack it.
RigRouting if_able(bool able, RigRequest r, const char* missing) {
  if (!able) return {std::nullopt, missing};
  return {std::move(r), ""};
}

RigRouting switch_request(RigSwitch what, int16_t value, bool able, const char* missing) {
  RigRequest r = request(RigOp::set_switch);
  r.what = what;
  r.value = value != 0 ? 1 : 0;
  return if_able(able, r, missing);
}

// The mode the panel asked for, or the next one after it among those O steps through that the
// model has (O steps through the radio's modes). The names are the radio model's table's.
RigRouting mode_request(int16_t value, const RadioState& radio, const RigAbilities& a) {
  const RadioModel& model = model_of(radio);
  const ModeName* asked = mode_by_digit(model, static_cast<uint8_t>(value));
  // The lookup narrows value to a byte, turning -1 into 255, so the sign has to be tested on the
  // original value.
  if (value < 0 || asked == nullptr) return {std::nullopt, ""};
  uint8_t digit = asked->digit;
  // One pass for the mode asked for and one for each step after it, at most modes.size() steps;
  // the bound ends the search when no mode stepped through is one the radio has.
  for (std::size_t k = 0; k <= model.modes.size(); ++k) {
    const ModeName* mode = mode_by_digit(model, digit);
    if (mode != nullptr && (!a.known || has_mode(a, mode->hamlib))) {
      RigRequest r = request(RigOp::set_mode);
      r.mode = mode->hamlib;
      return if_able(!a.known || a.set_mode, r, "mode");
    }
    digit = next_stepped_mode(model, digit);
  }
  return {std::nullopt, "mode"};
}

// Takes one reading into its field. An empty reading clears only the known bit and leaves the old
// value in the field, so readers must test the bit first. changed is only ever raised here, which
// lets one flag collect the result of many calls.
template <typename T>
void take(const std::optional<T>& reading, T& field, uint16_t bit, RadioState& radio,
          bool& changed) {
  if (!reading) {
    changed |= is_known(radio, bit);
    radio.known &= static_cast<uint16_t>(~bit);
    return;
  }
  // Must run before the bit is set: a first reading that equals the leftover field value is still
  // a change, from unknown to known.
  changed |= !is_known(radio, bit) || field != *reading;
  radio.known |= bit;
  field = *reading;
}

// An empty flag stays empty instead of becoming 0, so that take marks the field unknown rather
// than off.
template <typename T>
std::optional<T> as(const std::optional<bool>& flag) {
  if (!flag) return std::nullopt;
  return static_cast<T>(*flag ? 1 : 0);
}

std::optional<double> mhz_of(const std::optional<int64_t>& hz) {
  if (!hz) return std::nullopt;
  return to_mhz(*hz);
}

}  // namespace

std::string not_available_text(const std::string& missing) {
  return missing + ": not available on this radio";
}

RigRouting rig_request_for(const Command& command, const RadioState& radio, uint8_t& copy_target,
                           const RigAbilities& abilities) {
  const RigAbilities& a = abilities;
  const bool any = !a.known;
  switch (command.code) {
    case CMD_IF:
      return {request(RigOp::read_state), ""};
    case CMD_UP:
    case CMD_DN: {
      RigRequest r = request(RigOp::step_freq);
      r.value = command.code == CMD_UP ? 1 : -1;
      // The size is always positive here; the direction travels in value.
      r.hz = RIG_VFO_STEP_HZ;
      return if_able(any || a.step_freq, r, "frequency step");
    }
    case CMD_FA:
    case CMD_FB: {
      // Value 0 asks for the frequency instead of setting it, and is answered by reading the whole
      // state.
      if (command.value == 0) return {request(RigOp::read_state), ""};
      RigRequest r = request(RigOp::set_freq);
      r.vfo = command.code == CMD_FA ? RigVfo::a : RigVfo::b;
      r.hz = to_hz(command.number);
      return if_able(any || a.set_freq, r, "setting the frequency");
    }
    case CMD_FN: {
      RigRequest r = request(RigOp::set_vfo);
      if (command.value == 2) {
        r.vfo = RigVfo::memory;
        return if_able(any || a.set_vfo_memory, r, "memory mode");
      }
      // Tested before the abilities, so a value other than 0, 1 or 2 is dropped without a message.
      if (command.value != 0 && command.value != 1) return {std::nullopt, ""};
      r.vfo = command.value == 0 ? RigVfo::a : RigVfo::b;
      return if_able(any || a.set_vfo_a_b, r, "choosing VFO A or B");
    }
    case CMD_MC: {
      RigRequest r = request(RigOp::set_mem);
      r.value = command.value;
      return if_able(any || a.set_mem, r, "memory channels");
    }
    case CMD_MR: {
      // The target is saved and then cleared before anything can return, so a copy the radio
      // cannot do does not stay pending, and a second MR finds COPY_IDLE and is dropped.
      const uint8_t target = copy_target;
      copy_target = COPY_IDLE;
      if (target != COPY_TO_VFO_A && target != COPY_TO_VFO_B) return {std::nullopt, ""};
      RigRequest r = request(RigOp::copy_channel);
      r.value = static_cast<int>(command.number);
      r.vfo = target == COPY_TO_VFO_A ? RigVfo::a : RigVfo::b;
      return if_able(any || a.copy_channel, r, "copying a memory channel");
    }
    case CMD_MD:
      return mode_request(command.value, radio, a);
    case CMD_TX:
    case CMD_RX: {
      RigRequest r = request(RigOp::set_ptt);
      r.value = command.code == CMD_TX ? 1 : 0;
      return if_able(any || a.set_ptt, r, "transmit");
    }
    case CMD_SP: {
      RigRequest r = request(RigOp::set_split);
      r.value = command.value != 0 ? 1 : 0;
      return if_able(any || a.set_split, r, "split");
    }
    case CMD_LK:
      return switch_request(RigSwitch::lock, command.value, any || a.set_lock, "lock");
    case CMD_RT:
      return switch_request(RigSwitch::rit, command.value, any || a.set_rit, "RIT");
    case CMD_XT:
      return switch_request(RigSwitch::xit, command.value, any || a.set_xit, "XIT");
    case CMD_SC:
      return switch_request(RigSwitch::scan, command.value, any || a.set_scan, "scan");
    case CMD_RU:
    case CMD_RD: {
      RigRequest r = request(RigOp::step_rit);
      // Unlike the frequency step, the direction is the sign of hz.
      r.hz = command.code == CMD_RU ? RIG_RIT_STEP_HZ : -RIG_RIT_STEP_HZ;
      return if_able(any || a.rit_offset, r, "the RIT offset");
    }
    case CMD_RC:
      return if_able(any || a.rit_offset, request(RigOp::clear_rit), "the RIT offset");
    case CMD_VR:
      return {std::nullopt, "the voice announcement"};
    default:
      break;  // AI, ID, MW: nothing to do through the library
  }
  return {std::nullopt, ""};
}

Effects apply_rig_report(const RigReport& report, RadioState& radio) {
  Effects e;
  if (report.op != RigOp::read_state || !report.answered) return e;
  bool changed = false;
  // Saved before take overwrites them, for the title comparison at the end.
  const uint8_t function_before = radio.function_select;
  const bool function_known_before = is_known(radio, KNOWN_FUNCTION);

  std::optional<uint8_t> function;
  if (report.vfo)
    function = static_cast<uint8_t>(*report.vfo == RigVfo::a   ? 0
                                    : *report.vfo == RigVfo::b ? 1
                                                               : 2);
  take(function, radio.function_select, KNOWN_FUNCTION, radio, changed);
  take(mhz_of(report.freq_hz), radio.operating_mhz, KNOWN_OPERATING, radio, changed);
  // Needs the known bit from the line above, since the field keeps its old frequency when the
  // reading is missing.
  radio.band_index = is_known(radio, KNOWN_OPERATING) ? band_of(radio.operating_mhz) : -1;

  // The VFOs: read on their own where the model can, else the one in use is the operating
  // frequency and the other stays unknown.
  std::optional<double> vfo_a = mhz_of(report.vfo_a_hz);
  std::optional<double> vfo_b = mhz_of(report.vfo_b_hz);
  std::optional<double> memory;
  // With VFO A in use at 14200000 Hz and no reading of its own, A becomes 14.2 MHz; a separate
  // reading wins over this. B stays empty unless it was read itself.
  if (function && report.freq_hz) {
    if (*function == 0 && !vfo_a) vfo_a = to_mhz(*report.freq_hz);
    if (*function == 1 && !vfo_b) vfo_b = to_mhz(*report.freq_hz);
    if (*function == 2) memory = to_mhz(*report.freq_hz);
  }
  take(vfo_a, radio.vfo_a_mhz, KNOWN_VFO_A, radio, changed);
  take(vfo_b, radio.vfo_b_mhz, KNOWN_VFO_B, radio, changed);
  // The memory's frequency is kept from the last time it was in use.
  if (memory) take(memory, radio.memory_mhz, KNOWN_MEMORY, radio, changed);

  std::optional<uint8_t> mode;
  // A name the model's table lacks leaves mode empty, so the panel's mode becomes unknown instead
  // of keeping the previous one.
  if (report.mode)
    if (const ModeName* m = mode_by_hamlib_name(model_of(radio), *report.mode)) mode = m->digit;
  take(mode, radio.mode, KNOWN_MODE, radio, changed);
  take(as<uint8_t>(report.split), radio.split_on, KNOWN_SPLIT, radio, changed);
  std::optional<uint8_t> receiving;
  // The sense is inverted: a keyed transmitter means receiving is 0.
  if (report.ptt) receiving = *report.ptt ? 0 : 1;
  take(receiving, radio.receiving, KNOWN_RX_TX, radio, changed);
  std::optional<float> rit;
  // Hertz to kilohertz: -120 becomes -0.12.
  if (report.rit_hz) rit = static_cast<float>(static_cast<double>(*report.rit_hz) / 1000.0);
  take(rit, radio.rit_khz, KNOWN_RIT_OFFSET, radio, changed);
  take(as<uint8_t>(report.rit_on), radio.rit_on, KNOWN_RIT_ON, radio, changed);
  take(as<uint8_t>(report.xit_on), radio.xit_on, KNOWN_XIT, radio, changed);
  take(as<uint8_t>(report.lock_on), radio.lock_on, KNOWN_LOCK, radio, changed);
  take(as<uint8_t>(report.scan_on), radio.scan_on, KNOWN_SCAN, radio, changed);
  std::optional<uint8_t> channel;
  // A channel that does not fit in a byte becomes unknown; the cast alone would turn 256 into
  // channel 0.
  if (report.channel && *report.channel >= 0 && *report.channel <= 255)
    channel = static_cast<uint8_t>(*report.channel);
  take(channel, radio.memory_channel, KNOWN_CHANNEL, radio, changed);

  e.redraw_status = changed;
  // The known bit is compared as well, because function_select keeps its value when the reading
  // goes missing.
  e.redraw_titles = radio.function_select != function_before ||
                    function_known_before != is_known(radio, KNOWN_FUNCTION);
  return e;
}

}  // namespace hf

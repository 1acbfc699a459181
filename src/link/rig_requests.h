// The panel's commands on a rig-control link (--rig-model): each command becomes the request
// that does the same through the library, where the model can; and each report becomes the
// panel's state, a reading the model cannot make becoming unknown. The counterpart of the command
// encoder and the reply parser for radios of other families.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/command_codes.h"
#include "base/effects.h"
#include "base/radio_state.h"
#include "base/rig_link.h"

namespace hf {

// The panel's own steps where the radio has none: F1/F2 and F3/F4, as on the native link.
constexpr int64_t RIG_VFO_STEP_HZ = 10;
constexpr int64_t RIG_RIT_STEP_HZ = 10;

struct RigRouting {
  std::optional<RigRequest> request;  // none: nothing is sent
  // With no request: what the radio lacks, for row 24 ("lock"); "" for a command that has no
  // meaning on this link at all and is dropped without a word.
  std::string missing;
};

// The request for a command. copy_target is the copy from memory the command completes (it goes
// back to COPY_IDLE). Abilities that are not known yet let every request through: the worker
// answers for what the radio cannot do once it is open.
RigRouting rig_request_for(const Command& command, const RadioState& radio, uint8_t& copy_target,
                           const RigAbilities& abilities);

// "lock: not available on this radio".
std::string not_available_text(const std::string& missing);

// A poll's reading into the panel's state: every field the report carries is taken, every other
// becomes unknown. Other reports change nothing. Redraws where the state changed.
Effects apply_rig_report(const RigReport& report, RadioState& radio);

}  // namespace hf

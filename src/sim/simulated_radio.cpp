// (placeholder)
#include "sim/simulated_radio.h"
namespace hf::sim {
std::unique_ptr<SimulatedRadio> SimulatedRadio::start_on_pty(const SimOptions&, std::string&,
                                                             std::string& error) {
  error = "the simulated radio is not built yet";
  return nullptr;
}
}  // namespace hf::sim

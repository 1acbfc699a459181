// The simulated transceiver served on a file descriptor (a pty master or a TCP connection) by a
// thread of its own, sending at line rate. Used by `hfpanel --simulate` and by hfpanel-sim.
#pragma once

#include <memory>
#include <string>

#include "sim/sim_options.h"

namespace hf::sim {

class SimulatedRadio {
 public:
  // Creates a pty pair, serves the radio on its master side and returns the radio; slave_path is
  // the device the panel opens. nullptr with error set when no pty could be made.
  static std::unique_ptr<SimulatedRadio> start_on_pty(const SimOptions& options,
                                                      std::string& slave_path, std::string& error);
  // Listens for TCP connections on host:port and serves them one at a time, all on the same
  // radio. Port "0" takes a free port; bound_address is set to the "HOST:PORT" listened on.
  static std::unique_ptr<SimulatedRadio> start_listening(const SimOptions& options,
                                                         const std::string& host,
                                                         const std::string& port,
                                                         std::string& bound_address,
                                                         std::string& error);
  virtual ~SimulatedRadio() = default;
  // Ends the serving thread and waits for it. Safe to call twice.
  virtual void stop() = 0;
  // The dial at the radio's front panel turned by steps (Transceiver::turn_dial); from any thread.
  virtual void turn_dial(int steps) = 0;
};

}  // namespace hf::sim

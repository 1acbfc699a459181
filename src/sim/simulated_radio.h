// The simulated transceiver served on a file descriptor (a pty master or a TCP connection) by a
// thread of its own, sending at line rate. Used by `hfpanel --simulate` and by hfpanel-sim.
#pragma once

#include <memory>
#include <string>

namespace hf::sim {

struct SimOptions {
  double chars_per_second = 480.0;  // 4800 baud, 10 bits a character; 0 = as fast as possible
};

class SimulatedRadio {
 public:
  // Creates a pty pair, serves the radio on its master side and returns the radio; slave_path is
  // the device the panel opens. nullptr with error set when no pty could be made.
  static std::unique_ptr<SimulatedRadio> start_on_pty(const SimOptions& options,
                                                      std::string& slave_path, std::string& error);
  virtual ~SimulatedRadio() = default;
  virtual void stop() = 0;
};

}  // namespace hf::sim

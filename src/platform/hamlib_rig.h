// The radio reached through Hamlib's library: a RigBackend for the rig-control link's worker
// (rig_worker.h), and Hamlib's list of models for --list-models.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/line_settings.h"
#include "platform/rig_worker.h"

namespace hf {

class Trace;

struct HamlibRigConfig {
  int model = 0;       // Hamlib's model number
  std::string device;  // a serial device, or tcp:HOST:PORT (HOST:PORT for Hamlib)
  std::string port_name = "COM1";
  LineSettings line;  // onto Hamlib's port settings where the model's port is a serial one
  // The settings given (bit i: LINE_OPTIONS[i]); the others stay the model's own.
  uint8_t line_given = 0;
  std::string lock_dir = "/var/lock";  // the serial device's UUCP lock file goes here
  Trace* trace = nullptr;  // when set (--trace), every call to Hamlib and what it gave back
};

// Nullptr, with the reason in error, when Hamlib has no such model.
std::unique_ptr<RigBackend> make_hamlib_rig(const HamlibRigConfig& config, std::string& error);

// Hamlib's models whose maker or model name contains word (any case; "" for all): number, maker,
// model and status, one a line, by number. Returns how many were listed.
int list_hamlib_models(const std::string& word, std::FILE* out);

}  // namespace hf

// The --version text of both programs, in the GNU form: the name and version, then the copyright
// and the licence.
#pragma once

#include <string>

namespace hf {

// "hfpanel 0.1.0", or "hfpanel-sim (hfpanel) 0.1.0" for a program of the package by another name.
inline std::string version_text(const std::string& program, const char* version) {
  const std::string package = program == "hfpanel" ? "" : " (hfpanel)";
  return program + package + " " + version +
         "\n"
         "Copyright (C) 2026 The hfpanel developers\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace hf

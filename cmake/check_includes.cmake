# The rule of includes, checked over every source file under src/ (cmake -DSOURCE_DIR=... -P).
#
# - A layer includes its own headers and those of the layers it builds on, nothing above it:
#     base      base
#     link      base
#     console   base
#     clock     base
#     platform  base (but not the radio state: the platform knows devices, not the radio)
#     sim       base (nor the radio state), platform
#     net       base
#     core      base, link, console, clock, net
#   Every layer may include the platform's interface headers (platform/platform.h and
#   platform/serial_driver.h): that is how the layers above reach the platform.
# - Only platform and sim include system headers: base, link, console, clock, net and core use the C++
#   standard library alone (no <termios.h>, <pthread.h>, <poll.h>, <fcntl.h>, <unistd.h>, ...).
# - The programs' entry points (*_main.cpp) wire the layers together and may include anything.

cmake_policy(SET CMP0057 NEW)  # IN_LIST

set(allowed_base "base")
set(allowed_link "base;link")
set(allowed_console "base;console")
set(allowed_clock "base;clock")
set(allowed_platform "base;platform")
set(allowed_sim "base;platform;sim")
set(allowed_net "base;net")
set(allowed_core "base;link;console;clock;net;core")
set(interface_headers "platform/platform.h;platform/serial_driver.h")
set(radio_blind "platform;sim")
set(system_free "base;link;console;clock;net;core")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(violations "")
foreach(file ${files})
  if(file MATCHES "_main\\.cpp$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT DEFINED allowed_${layer})
    list(APPEND violations "src/${file}: in no known layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^[^/]+" target_layer "${header}")
      if(header IN_LIST interface_headers)
        continue()
      endif()
      if(NOT target_layer IN_LIST allowed_${layer})
        list(APPEND violations "src/${file}: ${layer} may not include \"${header}\"")
      elseif(layer IN_LIST radio_blind AND header STREQUAL "base/radio_state.h")
        list(APPEND violations "src/${file}: ${layer} may not include the radio state")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      # The C++ standard library has no ".h" headers of its own; every other one is the system's.
      if(layer IN_LIST system_free AND header MATCHES "\\.h$")
        list(APPEND violations "src/${file}: ${layer} may not include the system header <${header}>")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the layers (see docs/architecture.md):\n  ${text}")
endif()

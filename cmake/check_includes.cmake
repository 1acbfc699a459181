# The rule of includes, checked over every source file under src/ (cmake -DSOURCE_DIR=... -P).
# CMakeLists.txt passes its list of layers, each as comma-separated names:
#   HF_LAYERS          every layer (a folder under src/)
#   HF_USES_<layer>    the layers <layer> builds on
#   HF_SYSTEM_LAYERS   the layers that may include system headers
#   HF_RADIO_BLIND     the layers that may not include the radio state
#
# - A layer includes its own headers and those of the layers it builds on, nothing above it.
# - Only the system layers include system headers: the others use the C++ standard library alone
#   (no <termios.h>, <pthread.h>, <poll.h>, <fcntl.h>, <unistd.h>, ...).
# - The radio-blind layers (the platform knows devices, not the radio) never include
#   base/radio_state.h.
# - The programs' entry points (*_main.cpp) wire the layers together and may include anything.

cmake_policy(SET CMP0057 NEW)  # IN_LIST

foreach(list HF_LAYERS HF_SYSTEM_LAYERS HF_RADIO_BLIND)
  if(NOT DEFINED ${list})
    message(FATAL_ERROR "check_includes.cmake: ${list} not given (run it from the build)")
  endif()
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
foreach(layer ${HF_LAYERS})
  string(REPLACE "," ";" uses "${HF_USES_${layer}}")
  set(allowed_${layer} ${layer} ${uses})
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(violations "")
foreach(file ${files})
  if(file MATCHES "_main\\.cpp$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT layer IN_LIST HF_LAYERS)
    list(APPEND violations "src/${file}: in no known layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^[^/]+" target_layer "${header}")
      if(NOT target_layer IN_LIST allowed_${layer})
        list(APPEND violations "src/${file}: ${layer} may not include \"${header}\"")
      elseif(layer IN_LIST HF_RADIO_BLIND AND header STREQUAL "base/radio_state.h")
        list(APPEND violations "src/${file}: ${layer} may not include the radio state")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      # The C++ standard library has no ".h" headers of its own; every other one is the system's.
      if(NOT layer IN_LIST HF_SYSTEM_LAYERS AND header MATCHES "\\.h$")
        list(APPEND violations "src/${file}: ${layer} may not include the system header <${header}>")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the layers (see docs/architecture.md):\n  ${text}")
endif()

// The two serial ports as port_select names them: the PC interrupt vector numbers they were once
// known by.
#pragma once

#include <cstdint>

namespace hf {

constexpr uint8_t PORT_COM1 = 12;
constexpr uint8_t PORT_COM2 = 11;

}  // namespace hf

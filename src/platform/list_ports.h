// --list-ports: the serial devices of this machine as sysfs and /dev know them, with their stable
// names, what each is, who holds it and whether this user may open it. Nothing is opened: opening
// a serial device raises its DTR line, which resets some radios and adapters.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace hf {

// Where the devices, sysfs, the UUCP locks and the process table are looked for. Tests point them
// at trees they make: HFPANEL_DEV_ROOT, HFPANEL_SYS_ROOT, HFPANEL_LOCK_DIR.
struct PortRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
  std::string lock = "/var/lock";
  std::string proc = "/proc";
};

PortRoots port_roots_from_environment();

struct PortReport {
  std::string by_id;   // the /dev/serial/by-id name, or empty
  std::string device;  // the device node: /dev/ttyUSB0
  std::string what;    // "USB adapter: FTDI FT232R USB UART (0403:6001, ftdi_sio)"
  std::string use;     // "free", "in use by pid 4711 (minicom)", ...
  std::string access;  // "you may open it", "no access: join group dialout ..."
};

// The serial devices in the order of their names; ports that sysfs knows but that have no UART
// behind them (most ttyS*) are left out.
std::vector<PortReport> list_serial_ports(const PortRoots& roots);

// One line: "BY-ID -> DEVICE: WHAT; USE; ACCESS", or "DEVICE: WHAT; USE; ACCESS".
std::string format_port_report(const PortReport& report);

// Prints every report, one a line, to out; a note to err when there are none.
void print_serial_ports(const PortRoots& roots, std::FILE* out, std::FILE* err);

// Whether path names an existing character device (links followed).
bool names_character_device(const std::string& path);

// Whether path names a terminal no radio can be behind: the controlling terminal (/dev/tty), the
// system console (/dev/console, /dev/tty0) or the terminal of the program's own standard input,
// output or error (links followed). Opened as a port, it would take the panel's own keys.
bool names_own_terminal(const std::string& path);

}  // namespace hf

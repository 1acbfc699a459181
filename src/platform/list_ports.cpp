// The serial devices from sysfs (/sys/class/tty/NAME with a device behind it), their by-id names,
// their USB descriptors, their UUCP lock files and flocks (/proc/locks), and access(2) with the
// device's group for whether this user may open them.
#include "platform/list_ports.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/serial_port.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// The first line of a small file (a sysfs attribute, /proc/PID/comm), without its newline.
std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? fs::path() : real;
}

// The name of the driver bound to the device or to the nearest device above it, skipping the
// serial core's own "port" and "ctrl" devices.
std::string driver_of(fs::path device, const fs::path& sys_root) {
  for (; !device.empty() && device != sys_root && device != device.root_path();
       device = device.parent_path()) {
    const fs::path driver = resolved(device / "driver");
    if (driver.empty()) continue;
    const std::string name = driver.filename().string();
    if (name != "port" && name != "ctrl") return name;
  }
  return {};
}

// The USB device (the directory with idVendor) the tty hangs off, or empty.
fs::path usb_device_of(fs::path device, const fs::path& sys_root) {
  for (; !device.empty() && device != sys_root && device != device.root_path();
       device = device.parent_path()) {
    if (fs::exists(device / "idVendor")) return device;
  }
  return {};
}

std::string describe(const fs::path& device, const fs::path& sys_root) {
  const std::string driver = driver_of(device, sys_root);
  const fs::path usb = usb_device_of(device, sys_root);
  if (usb.empty()) return driver.empty() ? "on-board UART" : "on-board UART (" + driver + ")";
  std::string text = "USB adapter";
  std::string name = first_line(usb / "manufacturer");
  const std::string product = first_line(usb / "product");
  if (!product.empty()) name += (name.empty() ? "" : " ") + product;
  if (!name.empty()) text += ": " + name;
  text += " (" + first_line(usb / "idVendor") + ":" + first_line(usb / "idProduct");
  if (!driver.empty()) text += ", " + driver;
  return text + ")";
}

bool alive(pid_t pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// "minicom (pid 4711, UUCP lock)"; the program's name where /proc tells it.
std::string holder(pid_t pid, const char* how, const PortRoots& roots) {
  const std::string program = first_line(fs::path(roots.proc) / std::to_string(pid) / "comm");
  const std::string text = "pid " + std::to_string(pid) + ", " + how;
  return program.empty() ? text : program + " (" + text + ")";
}

// The process holding a flock on the file with this st_dev and st_ino, from /proc/locks lines
// such as "1: FLOCK  ADVISORY  WRITE 9125 00:1b:5 0 EOF" (device numbers in hex).
pid_t flock_holder(dev_t dev, ino_t ino, const PortRoots& roots) {
  std::ifstream in(fs::path(roots.proc) / "locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    if (!(words >> number >> kind) || kind != "FLOCK") continue;  // "->" marks a waiter
    if (!(words >> mode >> access >> pid >> id)) continue;
    unsigned dev_major = 0, dev_minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(id.c_str(), "%x:%x:%llu", &dev_major, &dev_minor, &inode) != 3) continue;
    if (dev_major == major(dev) && dev_minor == minor(dev) && inode == ino) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

std::string use_text(const std::string& node, const struct stat& st, const PortRoots& roots) {
  const std::string lock = lock_file_for(roots.lock, node);
  const pid_t locked_by = static_cast<pid_t>(std::atol(first_line(lock).c_str()));
  const bool lock_live = alive(locked_by);
  const pid_t flocked_by = flock_holder(st.st_dev, st.st_ino, roots);
  if (lock_live && flocked_by == locked_by) {
    return "in use by " + holder(locked_by, "UUCP lock and flock", roots);
  }
  std::string text;
  if (lock_live) text = "in use by " + holder(locked_by, "UUCP lock", roots);
  if (flocked_by > 0) {
    text += (text.empty() ? "in use by " : " and by ") + holder(flocked_by, "flock", roots);
  }
  if (!text.empty()) return text;
  if (locked_by > 0) return "free (stale lock of pid " + std::to_string(locked_by) + ")";
  return "free";
}

// Whether the group database lists the user in gid (as primary or supplementary group).
bool in_group_database(const passwd* user, gid_t gid) {
  if (user == nullptr) return false;
  if (user->pw_gid == gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The access part of a report. may_open: access(2) allows reading and writing. Otherwise group is
// the device's group, group_may whether its mode lets the group read and write, and user_in_group
// whether the group database lists the user in it (a session older than that lacks it still).
std::string access_text(bool may_open, const std::string& group, bool group_may, bool user_in_group,
                        const std::string& user) {
  if (may_open) return "you may open it";
  if (!group_may) return "no access (its group " + group + " may not use it either)";
  if (user_in_group) return "no access yet: log in again to use your group " + group;
  return "no access: join group " + group + " (sudo adduser " + user + " " + group +
         ", then log in again)";
}

std::string access_of(const std::string& node, const struct stat& st) {
  if (access(node.c_str(), R_OK | W_OK) == 0) return access_text(true, {}, false, false, {});
  const group* g = getgrgid(st.st_gid);
  const std::string group_name = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  const passwd* user = getpwuid(getuid());
  const std::string user_name = user != nullptr ? user->pw_name : std::to_string(getuid());
  const bool group_may = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  return access_text(false, group_name, group_may, in_group_database(user, st.st_gid), user_name);
}

// ttyS2 before ttyS10: the name without its number, then the number.
bool name_order(const std::string& a, const std::string& b) {
  const size_t a_digits = a.find_last_not_of("0123456789") + 1;
  const size_t b_digits = b.find_last_not_of("0123456789") + 1;
  const int stem = a.compare(0, a_digits, b, 0, b_digits);
  if (stem != 0) return stem < 0;
  if (a.size() - a_digits != b.size() - b_digits) return a.size() - a_digits < b.size() - b_digits;
  return a < b;
}

}  // namespace

PortRoots port_roots_from_environment() {
  PortRoots roots;
  if (const char* dev = std::getenv("HFPANEL_DEV_ROOT")) roots.dev = dev;
  if (const char* sys = std::getenv("HFPANEL_SYS_ROOT")) roots.sys = sys;
  if (const char* lock = std::getenv("HFPANEL_LOCK_DIR")) roots.lock = lock;
  return roots;
}

std::vector<PortReport> list_serial_ports(const PortRoots& roots) {
  const fs::path sys_root = resolved(roots.sys);
  const fs::path tty_class = fs::path(roots.sys) / "class" / "tty";

  // The by-id names, by the device they lead to.
  std::map<fs::path, std::string> by_id;
  std::error_code ec;
  const fs::path by_id_dir = fs::path(roots.dev) / "serial" / "by-id";
  for (const fs::directory_entry& link : fs::directory_iterator(by_id_dir, ec)) {
    const fs::path target = resolved(link.path());
    if (!target.empty()) by_id.emplace(target, link.path().string());
  }

  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(tty_class, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end(), name_order);

  std::vector<PortReport> reports;
  for (const std::string& name : names) {
    const fs::path device = resolved(tty_class / name / "device");
    if (device.empty()) continue;  // a virtual terminal, the console, ptmx
    // The serial core registers every ttyS it could have; type 0 means no UART answered there.
    if (first_line(tty_class / name / "type") == "0") continue;
    const std::string node = (fs::path(roots.dev) / name).string();
    struct stat st {};
    if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    PortReport report;
    report.device = node;
    const auto id = by_id.find(resolved(node));
    if (id != by_id.end()) report.by_id = id->second;
    report.what = describe(device, sys_root);
    report.use = use_text(node, st, roots);
    report.access = access_of(node, st);
    reports.push_back(report);
  }
  return reports;
}

std::string format_port_report(const PortReport& report) {
  std::string line = report.by_id.empty() ? report.device : report.by_id + " -> " + report.device;
  return line + ": " + report.what + "; " + report.use + "; " + report.access;
}

void print_serial_ports(const PortRoots& roots, std::FILE* out, std::FILE* err) {
  const std::vector<PortReport> reports = list_serial_ports(roots);
  for (const PortReport& report : reports) {
    std::fprintf(out, "%s\n", format_port_report(report).c_str());
  }
  if (reports.empty()) std::fprintf(err, "hfpanel: no serial devices found\n");
}

bool names_character_device(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool names_own_terminal(const std::string& path) {
  if (path == "/dev/tty" || path == "/dev/console") return true;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // /dev/tty is 5,0, /dev/console 5,1 and /dev/tty0 (the console in use) 4,0 on Linux.
  if (st.st_rdev == makedev(5, 0) || st.st_rdev == makedev(5, 1) || st.st_rdev == makedev(4, 0))
    return true;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (isatty(fd) && fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == st.st_rdev)
      return true;
  }
  return false;
}

}  // namespace hf

// hfpanel-sim: the simulated transceiver as a program of its own, on a pty (whose path it prints,
// optionally behind a fixed symbolic link) or on TCP; runs until SIGINT, SIGTERM or SIGHUP.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "sim/sim_options.h"
#include "sim/simulated_radio.h"

namespace {

constexpr const char* USAGE =
    "usage: hfpanel-sim [--link PATH] [--listen HOST:PORT] [--rate CPS] [--layout blanks|step]\n"
    "                   [--report every-change|front-panel|individual] [--baud N]\n"
    "                   [--stop-bits 1|2] [--silent] [--help]\n";

constexpr const char* HELP =
    "The simulated transceiver for hfpanel: answers and reports like the radio on its serial\n"
    "control line.\n"
    "\n"
    "Without --listen it makes a pty and prints the device path of its slave side on one line;\n"
    "give that path to hfpanel as the serial device.\n"
    "\n"
    "  --link PATH         also make PATH a symbolic link to the pty device (removed at exit)\n"
    "  --listen HOST:PORT  serve TCP connections on HOST:PORT instead, one at a time, and print\n"
    "                      the address listened on (port 0 takes a free port)\n"
    "  --rate CPS          characters per second sent (default: the rate of the radio's line,\n"
    "                      480 at 4800 baud 8N1; 0 sends at once)\n"
    "The radio's ways, each given as --NAME VALUE (--silent alone):\n"
    "%s"
    "  --help              show this text\n"
    "\n"
    "SIGUSR1 and SIGUSR2 turn the radio's dial one step (1 kHz, or one memory channel) up and\n"
    "down, as an operator at the radio would. Runs until SIGINT, SIGTERM or SIGHUP. Exit\n"
    "status: 0 after a signal, 1 when the pty or the socket cannot be set up, 2 for a bad\n"
    "command line.\n";

struct Args {
  std::string link;
  std::string listen;  // as given; host and port split from it
  std::string host;
  std::string port;
  hf::sim::SimOptions radio;
  bool help = false;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "hfpanel-sim: %s\n%s", message.c_str(), USAGE);
  return 2;
}

bool parse_rate(const std::string& text, double& rate) {
  char* end = nullptr;
  errno = 0;
  const double r = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(r) || r < 0) return false;
  rate = r;
  return true;
}

// "host:port", "[v6 address]:port" or ":port" (every address).
bool split_address(const std::string& text, std::string& host, std::string& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return true;
}

// Parses argv into args; returns an exit status when the program should end at once.
std::optional<int> parse_args(int argc, char** argv, Args& args) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const size_t eq = arg.find('=');
    const bool inline_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    if (arg == "--help" && !inline_value) {
      args.help = true;
      continue;
    }
    if (arg == "--silent" && !inline_value) {
      args.radio.silent = true;
      continue;
    }
    const bool radio_option =
        arg == "--layout" || arg == "--report" || arg == "--baud" || arg == "--stop-bits";
    if (arg != "--link" && arg != "--listen" && arg != "--rate" && !radio_option)
      return usage_error((arg.rfind("--", 0) == 0 ? "unknown option '" : "unexpected argument '") +
                         std::string(argv[i]) + "'");
    if (!inline_value) {
      if (i + 1 == argc) return usage_error(arg + " needs a value");
      value = argv[++i];
    }
    if (arg == "--link") args.link = value;
    if (arg == "--listen" && !split_address(value, args.host, args.port))
      return usage_error("--listen needs HOST:PORT, not '" + value + "'");
    if (arg == "--listen") args.listen = value;
    if (arg == "--rate" && !parse_rate(value, args.radio.chars_per_second))
      return usage_error("--rate needs a number of characters per second (0 or more)");
    if (radio_option) {
      const std::string error = hf::sim::apply_sim_option(arg.substr(2), value, args.radio);
      if (!error.empty()) return usage_error("--" + error);
    }
  }
  if (!args.link.empty() && !args.listen.empty())
    return usage_error("--link goes with a pty, not with --listen");
  return std::nullopt;
}

// Points link at target, replacing an older symbolic link but nothing else.
bool make_link(const std::string& link, const std::string& target) {
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "hfpanel-sim: %s exists and is not a symbolic link\n", link.c_str());
      return false;
    }
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "hfpanel-sim: %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Removes link if it still points at target.
void remove_link(const std::string& link, const std::string& target) {
  char buffer[4096];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n >= 0 && std::string(buffer, static_cast<size_t>(n)) == target) unlink(link.c_str());
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  return set;
}

std::unique_ptr<hf::sim::SimulatedRadio> start(const Args& args, std::string& where) {
  const hf::sim::SimOptions& options = args.radio;
  std::string error;
  std::unique_ptr<hf::sim::SimulatedRadio> radio;
  if (args.listen.empty())
    radio = hf::sim::SimulatedRadio::start_on_pty(options, where, error);
  else
    radio = hf::sim::SimulatedRadio::start_listening(options, args.host, args.port, where, error);
  if (!radio) std::fprintf(stderr, "hfpanel-sim: %s\n", error.c_str());
  return radio;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;
  if (args.help) {
    std::fputs(USAGE, stdout);
    std::printf(HELP, hf::sim::SIM_OPTION_HELP);
    return 0;
  }
  // Blocked before the serving thread starts, so that only sigwait below takes them.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string where;
  std::unique_ptr<hf::sim::SimulatedRadio> radio = start(args, where);
  if (!radio) return 1;
  if (!args.link.empty() && !make_link(args.link, where)) return 1;
  std::printf("%s\n", where.c_str());
  std::fflush(stdout);

  int sig = 0;
  while (sigwait(&signals, &sig) == 0 && (sig == SIGUSR1 || sig == SIGUSR2))
    radio->turn_dial(sig == SIGUSR1 ? 1 : -1);
  radio->stop();
  if (!args.link.empty()) remove_link(args.link, where);
  return 0;
}

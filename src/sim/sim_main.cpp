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

#include "base/printable_text.h"
#include "base/version_text.h"
#include "sim/sim_options.h"
#include "sim/simulated_radio.h"

namespace {

// Runs a simulated radio as a program until a signal ends it. main parses the arguments, prints
// help or version text if asked, blocks its signals and only then starts the radio, which serves
// from a thread of its own. The path or address filled in by start is printed for the user and, on
// request, given a symbolic link. The main thread then waits in sigwait, turning the dial or
// stopping the radio, and takes the link away at the end.
constexpr const char* HELP_HEAD =
    "The simulated transceiver for hfpanel: answers and reports like the radio on its\n"
    "serial control line.\n"
    "\n"
    "Without --listen it makes a pty and prints the device path of its slave side on\n"
    "one line; give that path to hfpanel as the serial device.\n"
    "\n";
constexpr const char* HELP_RADIO =
    "The radio's ways, each given as --NAME VALUE (--silent alone):\n";
constexpr const char* HELP_TAIL =
    "  -h, --help          show this text\n"
    "  --version           show the version, copyright and licence\n"
    "\n"
    "SIGUSR1 and SIGUSR2 turn the radio's dial one step (1 kHz, or one memory\n"
    "channel) up and down, as an operator at the radio would. Runs until SIGINT,\n"
    "SIGTERM or SIGHUP.\n"
    "\n"
    "Exit status: 0 after a signal (and after --help, --version), 1 when the pty or\n"
    "the socket cannot be set up, 2 for a bad command line.\n";

using Args = hf::sim::SimCommandLine;

// Returns the exit status as well as printing, so that parse_args can hand it straight up to main.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "hfpanel-sim: %s\n%s", hf::printable_text(message).c_str(),
               hf::sim::sim_usage_text().c_str());
  return 2;
}

// Parses argv into args; returns an exit status when the program should end at once.
std::optional<int> parse_args(int argc, char** argv, Args& args) {
  const std::string error = hf::sim::parse_sim_command_line(argc, argv, args);
  if (!error.empty()) return usage_error(error);
  return std::nullopt;
}

// Points link at target, replacing an older symbolic link but nothing else.
bool make_link(const std::string& link, const std::string& target) {
  struct stat st {};
  // lstat looks at the link itself, not at its target. A link left dangling by an earlier run is
  // therefore found and replaced; stat would report it as absent, and symlink would then fail
  // because the name exists.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "hfpanel-sim: %s exists and is not a symbolic link\n",
                   hf::printable_text(link).c_str());
      return false;
    }
    // symlink does not overwrite an existing name, so the old link has to go first. If unlink
    // fails, the symlink call below fails too and reports it.
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "hfpanel-sim: %s: %s\n", hf::printable_text(link).c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// Removes link if it still points at target.
void remove_link(const std::string& link, const std::string& target) {
  char buffer[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length. It gives -1
  // when the link is gone or has become something else, and then nothing is removed.
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n >= 0 && std::string(buffer, static_cast<size_t>(n)) == target) unlink(link.c_str());
}

// The set holds the two dial signals besides the three that stop the program, because main waits
// for all five in one sigwait and tells them apart afterwards.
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

// An empty listen selects the pty. where receives the slave's path or the bound address; on null
// the error has been printed already, so main only has to return 1.
std::unique_ptr<hf::sim::SimulatedRadio> start(const Args& args, std::string& where) {
  const hf::sim::SimOptions& options = args.radio;
  std::string error;
  std::unique_ptr<hf::sim::SimulatedRadio> radio;
  if (args.listen.empty())
    radio = hf::sim::SimulatedRadio::start_on_pty(options, where, error);
  else
    radio = hf::sim::SimulatedRadio::start_listening(options, args.host, args.port, where, error);
  if (!radio) std::fprintf(stderr, "hfpanel-sim: %s\n", hf::printable_text(error).c_str());
  return radio;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;
  if (args.help) {
    std::fputs(hf::sim::sim_usage_text().c_str(), stdout);
    std::fputs(HELP_HEAD, stdout);
    std::fputs(hf::sim::sim_options_help().c_str(), stdout);
    std::fputs(HELP_RADIO, stdout);
    std::fputs(hf::sim::SIM_OPTION_HELP, stdout);
    std::fputs(HELP_TAIL, stdout);
    return 0;
  }
  if (args.version) {
    std::fputs(hf::version_text("hfpanel-sim", HFPANEL_VERSION).c_str(), stdout);
    return 0;
  }
  // Blocked before the serving thread starts, so that only sigwait below takes them.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With the signal ignored, printing to a closed pipe gives an error instead of killing the
  // process before it can remove its link.
  signal(SIGPIPE, SIG_IGN);

  std::string where;
  std::unique_ptr<hf::sim::SimulatedRadio> radio = start(args, where);
  if (!radio) return 1;
  // The serving thread is already running here; returning destroys radio, and its destructor stops
  // and joins that thread.
  if (!args.link.empty() && !make_link(args.link, where)) return 1;
  std::printf("%s\n", where.c_str());
  // stdout is buffered in full when it is a pipe, so without the flush a program waiting for the
  // path would read nothing while the radio runs.
  std::fflush(stdout);

  int sig = 0;
  // Any other signal in the set ends the loop. Signals of one kind do not queue, so two SIGUSR1 in
  // quick succession may turn the dial by only one step.
  while (sigwait(&signals, &sig) == 0 && (sig == SIGUSR1 || sig == SIGUSR2))
    radio->turn_dial(sig == SIGUSR1 ? 1 : -1);
  radio->stop();
  if (!args.link.empty()) remove_link(args.link, where);
  return 0;
}

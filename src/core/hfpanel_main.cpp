// The hfpanel program: reads the command line and the time zone, wires the controller to the
// real terminal, serial ports (or the built-in simulated radio) and clock, runs the main loop,
// and gives the terminal and the ports back however the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/printable_text.h"
#include "base/version_text.h"
#include "clock/utc_clock.h"
#include "core/config_file.h"
#include "core/controller.h"
#include "core/options.h"
#include "core/rigctl_service.h"
#include "platform/curses_terminal.h"
#include "platform/hamlib_rig.h"
#include "platform/list_ports.h"
#include "platform/posix_console.h"
#include "platform/posix_event_wait.h"
#include "platform/rig_worker.h"
#include "platform/serial_link.h"
#include "platform/serial_port.h"
#include "platform/system_clock.h"
#include "platform/tcp_endpoint.h"
#include "platform/tcp_server.h"
#include "platform/trace.h"
#include "platform/uucp_lock.h"
#include "sim/simulated_radio.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define HFPANEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HFPANEL_LEAK_CHECKED 1
#endif
#endif
#ifdef HFPANEL_LEAK_CHECKED
// Hamlib's rig_init makes an allocation that its rig_cleanup never frees: not this program's
// leak, and not one it can mend.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libhamlib.so\n";
}
#endif

namespace hf {
namespace {

// The exit statuses (--help and the manual page list them): each failure a script may want to tell
// apart has its own.
constexpr int EXIT_TIMEZONE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SETUP = 3;      // the terminal (or another part of the program) cannot be set up
constexpr int EXIT_TRACE = 4;      // the trace file cannot be opened
constexpr int EXIT_LISTEN = 5;     // the --rigctld server cannot listen
constexpr int EXIT_SIMULATOR = 6;  // the simulated radio cannot be started
constexpr int EXIT_HAMLIB = 7;     // the radio cannot be reached through Hamlib (--rig-model)

// A message on stderr; what came from outside in it (names, a file's line) cannot drive the
// terminal, its control bytes are escaped.
void tell(const std::string& message) {
  std::fprintf(stderr, "hfpanel: %s\n", printable_text(message).c_str());
}

int fail(const std::string& message, int status = EXIT_SETUP) {
  tell(message);
  return status;
}

int usage_error(const std::string& message) {
  tell(message);
  std::fputs(usage_text().c_str(), stderr);
  return EXIT_USAGE;
}

// Where a port's device was set, for a message: "--com1", or "com1 (PATH:LINE)".
std::string named_by(const ParsedOptions& parsed, const char* name) {
  for (const SettingOrigin& o : parsed.origins) {
    if (o.name != name || o.origin == "command line") continue;
    return std::string(name) + " (" + o.origin + ")";
  }
  return std::string("--") + name;
}

// The devices of the ports that will be opened: a tcp: address must have its form, and no port may
// be the panel's own terminal or the console. Returns the usage error, or "".
std::string check_devices(const ParsedOptions& parsed) {
  const Options& o = parsed.options;
  if (o.simulate)
    return "";  // the simulated radio takes the selected port; the other is not opened
  for (const auto& [name, device] : {std::pair{"com1", &o.com1}, std::pair{"com2", &o.com2}}) {
    TcpAddress address;
    if (is_tcp_device(*device) && !parse_tcp_device(*device, address))
      return named_by(parsed, name) + " " + *device +
             ": a TCP serial server is tcp:HOST:PORT with PORT from 1 to 65535, such as "
             "tcp:127.0.0.1:4000 or tcp:[::1]:4000";
    if (names_own_terminal(*device))
      return named_by(parsed, name) + " " + *device +
             ": that is this program's own terminal or the console, not a radio's port";
  }
  return "";
}

// The devices for the two ports; with --simulate the selected one is the simulated radio's pty and
// the other is not opened.
SerialLinkConfig link_config(const Options& o, uint8_t port_select, const std::string& sim_path) {
  SerialLinkConfig config;
  config.com1_device = o.com1;
  config.com2_device = o.com2;
  config.line = o.line;
  if (!sim_path.empty()) {
    const bool com1 = port_select == PORT_COM1;
    (com1 ? config.com1_device : config.com2_device) = sim_path;
    config.open_com1 = com1;
    config.open_com2 = !com1;
  }
  return config;
}

// What a crash gives back before the program dies: the terminal first, then the ports.
void restore_after_crash() {
  CursesTerminal::emergency_restore();
  release_serial_ports_after_crash();
  release_held_locks();  // the Hamlib link's, which no serial port holds
}

int run_panel(const Options& options, const sim::SimOptions& sim_options) {
  const uint8_t port_select = select_port(options);
  std::unique_ptr<sim::SimulatedRadio> radio;
  std::string sim_path;
  if (options.simulate) {
    AsyncSignalsBlocked blocked;  // the radio's thread leaves these signals to the main thread
    std::string error;
    radio = sim::SimulatedRadio::start_on_pty(sim_options, sim_path, error);
    if (!radio) return fail("cannot start the simulated radio: " + error, EXIT_SIMULATOR);
  }

  std::string error;
  Trace trace;
  if (!options.trace_file.empty() && !trace.open(options.trace_file, error))
    return fail(error, EXIT_TRACE);
  // The network server listens before the panel takes the terminal, so a port in use is told on
  // the plain console.
  std::unique_ptr<TcpServer> net_server;
  std::string exposed;  // the warning of a server that other machines can reach
  if (!options.rigctld.empty()) {
    TcpAddress address;
    parse_listen_address(options.rigctld, address);  // checked with the command line
    TcpServerLimits limits;
    limits.allow = options.rigctld_allow;
    net_server = TcpServer::listen(address, error, limits);
    if (!net_server) return fail(error, EXIT_LISTEN);
    if (!net_server->loopback_only()) {
      exposed = "any host that can reach " + net_server->bound_text() + " can key the transmitter";
      std::fprintf(stderr, "hfpanel: warning: %s%s\n", exposed.c_str(),
                   options.rigctld_allow.empty() ? " (--rigctld-allow limits which may)"
                                                 : " if --rigctld-allow lets it in");
    }
  }
  auto terminal = CursesTerminal::open(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
  if (!terminal) return fail(error);
  install_crash_restore(&restore_after_crash);

  SystemClock clock;
  // The main loop's wait, and its sources: the clock's seconds, the terminal, the trace's notices,
  // the serial link, the network server.
  PosixEventWait events;
  if (PollSource* ticks = clock.start_ticking()) events.add_source(*ticks);
  events.watch_terminal(terminal->input_fd(),
                        [t = terminal.get()](bool ready) { t->input_seen(ready); });
  SerialLinkConfig config = link_config(options, port_select, sim_path);
  // Where the lock files go: /var/lock, or a folder of a test's own (not documented for users).
  if (const char* dir = std::getenv("HFPANEL_LOCK_DIR"); dir != nullptr && *dir != '\0')
    config.lock_dir = dir;
  if (trace.is_open()) {
    config.trace = &trace;
    events.add_source(trace.notices());  // the trace file failing or filling, for row 24
  }
  // Through Hamlib (--rig-model): its calls run on a worker thread of their own, whose reports
  // are one more source of the main loop's wait.
  std::unique_ptr<RigBackend> rig_backend;
  if (options.rig_model != 0) {
    HamlibRigConfig rig_config;
    rig_config.model = options.rig_model;
    rig_config.device = port_select == PORT_COM2 ? config.com2_device : config.com1_device;
    rig_config.port_name = port_select == PORT_COM2 ? "COM2" : "COM1";
    rig_config.line = options.line;
    rig_config.line_given = options.line_given;
    rig_config.lock_dir = config.lock_dir;
    rig_config.trace = config.trace;
    rig_backend = make_hamlib_rig(rig_config, error);
    if (!rig_backend) {
      terminal->restore();
      return fail(error, EXIT_HAMLIB);
    }
  }
  RigWorkerLink* rig_link = nullptr;
  // The main loop's wait reads the ports: no thread stands between a reply and the panel.
  Controller c{Services{*terminal, clock, events}, [&](ReceivePath& receive) {
                 std::unique_ptr<SerialDriver> driver;
                 if (rig_backend) {
                   RigWorkerConfig worker_config;
                   worker_config.poll_ms = options.poll_ms;
                   worker_config.trace = config.trace;
                   auto link =
                       std::make_unique<RigWorkerLink>(std::move(rig_backend), worker_config,
                                                       [&clock] { return clock.monotonic_ms(); });
                   rig_link = link.get();
                   events.add_source(*link);
                   driver = std::move(link);
                 } else {
                   auto link = std::make_unique<SerialLink>(receive, config);
                   events.add_source(*link);
                   driver = std::move(link);
                 }
                 return driver;
               }};
  c.rig = rig_link;
  c.port_select = port_select;
  terminal->set_key_clock([&c] { return c.clock.monotonic_ms(); });  // keys come at the turn's time
  c.busy_poll = std::getenv("HFPANEL_BUSY_POLL") != nullptr;
  c.dialect_choice = options.dialect;
  c.poll_ms = options.poll_ms;
  c.tx_limit_ms = int64_t{options.tx_limit_s} * 1000;
  // Before a stop the transmitter is switched off and the terminal given back; after it the
  // terminal is taken again, drawn anew, and the radio asked again.
  events.set_job_control(
      [&] {
        before_stop(c);
        terminal->suspend();
      },
      [&] {
        terminal->resume();
        after_continue(c);
      });
  std::unique_ptr<RigctlService> rigctl;
  std::unique_ptr<DescriptorSource> net_source;  // what is ready is the service's to take
  if (net_server) {
    rigctl = std::make_unique<RigctlService>(*net_server);
    net_server->set_clock([&c] { return c.clock.monotonic_ms(); });  // the turn's time
    c.rigctl = rigctl.get();
    net_source = std::make_unique<DescriptorSource>(net_server->wait_fd());
    events.add_source(*net_source);
  }

  {
    AsyncSignalsBlocked blocked;  // a TCP server's name is looked up on a thread of its own
    start_up(c);
  }
  terminal->present(c.screen);  // the panel shows before the burst is queued
  query_radio(c);
  if (!exposed.empty()) post_status(c.status_row, c.screen, RowWriter::clients, exposed);
  set_cursor_mode(c.screen, 0);
  const int code = run_main_loop(c);
  terminal->restore();
  if (radio) radio->stop();
  return code;
}

int run(int argc, char** argv) {
  use_environment_locale();  // before any thread starts: numbers keep their decimal point
  OptionSources sources;
  sources.env_com1 = std::getenv("HFPANEL_COM1");
  sources.env_com2 = std::getenv("HFPANEL_COM2");
  sources.config_candidates =
      config_candidates(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  sources.is_device = names_character_device;
  sources.home = std::getenv("HOME");
  sources.read_file = read_config_file;
  const ParsedOptions parsed = parse_options(argc, argv, sources);
  if (!parsed.error.empty()) {
    if (parsed.show_usage) return usage_error(parsed.error);
    tell(parsed.error);
    return EXIT_USAGE;
  }
  const Options& options = parsed.options;
  if (TcpAddress address;
      !options.rigctld.empty() && !parse_listen_address(options.rigctld, address)) {
    return usage_error("--rigctld needs [ADDRESS:]PORT, PORT from 1 to 65535 (not " +
                       options.rigctld + ")");
  }
  sim::SimOptions sim_options;
  sim_options.line = options.line;  // the built-in radio talks at the panel's line unless told
  if (const std::string error = sim::apply_sim_option_list(options.sim_radio, sim_options);
      !error.empty()) {
    return usage_error("--sim-radio " + error);
  }
  const bool asks_only =
      options.help || options.list_ports || options.list_models || options.version;
  if (const std::string error = check_devices(parsed); !error.empty() && !asks_only)
    return usage_error(error);
  if (options.check && !asks_only) {
    const std::string report = settings_report(parsed);
    for (size_t start = 0, end = 0; start < report.size(); start = end + 1) {
      end = report.find('\n', start);
      if (end == std::string::npos) end = report.size();
      std::printf("%s\n", printable_text(report.substr(start, end - start)).c_str());
    }
    return 0;
  }
  if (options.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (options.list_ports) {
    print_serial_ports(port_roots_from_environment(), stdout, stderr);
    return 0;
  }
  if (options.list_models) {
    if (list_hamlib_models(options.port.value_or(""), stdout) == 0 && options.port)
      tell("no Hamlib model's maker or name contains " + *options.port);
    return 0;
  }
  if (options.version) {
    std::fputs(version_text("hfpanel", HFPANEL_VERSION).c_str(), stdout);
    return 0;
  }
  restore_terminal_on_termination(STDIN_FILENO);  // until the main loop takes the signals over
  PosixConsole console;
  // The clock shows UTC from the system clock; the TIMEZONE entry is still checked as it always
  // was.
  if (!read_timezone_offset(environ, console)) return EXIT_TIMEZONE;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return fail("needs a terminal on standard input and output");
  return run_panel(options, sim_options);
}

}  // namespace
}  // namespace hf

int main(int argc, char** argv) {
  return hf::run(argc, argv);
}

// The hfpanel program: reads the command line and the time zone, wires the controller to the
// real terminal, serial ports (or the built-in simulated radio) and clock, runs the main loop,
// and gives the terminal and the ports back however the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "clock/utc_clock.h"
#include "core/controller.h"
#include "core/options.h"
#include "link/serial_link.h"
#include "link/trace.h"
#include "platform/curses_terminal.h"
#include "platform/posix_console.h"
#include "platform/posix_event_wait.h"
#include "platform/serial_port.h"
#include "platform/system_clock.h"
#include "platform/waker.h"
#include "sim/simulated_radio.h"

extern char** environ;

namespace hf {
namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SETUP = 3;

int fail(const std::string& message) {
  std::fprintf(stderr, "hfpanel: %s\n", message.c_str());
  return EXIT_SETUP;
}

// The devices for the two ports; with --simulate the selected one is the simulated radio's pty and
// the other is not opened.
SerialLinkConfig link_config(const Options& o, uint8_t port_select, const std::string& sim_path) {
  SerialLinkConfig config;
  config.com1_device = o.com1;
  config.com2_device = o.com2;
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
}

// The controller owns rx_ring and the counters the link fills, so the link is made after the
// controller; until then the controller reaches it through this forwarder.
class LinkForwarder final : public SerialDriver {
 public:
  void attach(SerialLink* link) { link_ = link; }
  void init_serial_ports() override { link_->init_serial_ports(); }
  void hook_serial_vectors() override { link_->hook_serial_vectors(); }
  void enable_serial_irqs() override { link_->enable_serial_irqs(); }
  void close_serial_link() override { link_->close_serial_link(); }
  void send_text(const char* text) override { link_->send_text(text); }
  void pace_delay(int16_t units) override { link_->pace_delay(units); }
  std::string take_status_message() override { return link_->take_status_message(); }
  void rx_space_available() override { link_->rx_space_available(); }
  bool take_reconnect() override { return link_->take_reconnect(); }

 private:
  SerialLink* link_ = nullptr;
};

int run_panel(const Options& options, int32_t timezone_offset, Console& console) {
  const uint8_t port_select = select_port(options);
  Waker link_waker;
  std::unique_ptr<sim::SimulatedRadio> radio;
  std::string sim_path;
  if (options.simulate) {
    AsyncSignalsBlocked blocked;  // the radio's thread leaves these signals to the main thread
    std::string error;
    radio = sim::SimulatedRadio::start_on_pty(sim::SimOptions{}, sim_path, error);
    if (!radio) return fail("cannot start the simulated radio: " + error);
  }

  std::string error;
  Trace trace;
  if (!options.trace_file.empty() && !trace.open(options.trace_file, error)) return fail(error);
  auto terminal = CursesTerminal::open(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
  if (!terminal) return fail(error);
  install_crash_restore(&restore_after_crash);
  terminal->unread_key_bytes(console.take_leftover_key_bytes());

  SystemClock clock;
  PosixEventWait events(terminal->input_fd(), link_waker.fd());
  events.set_job_control([&terminal] { terminal->suspend(); }, [&terminal] { terminal->resume(); });
  LinkForwarder forwarder;
  Controller c{Services{*terminal, forwarder, clock, events}};
  c.port_select = port_select;
  c.timezone_offset = timezone_offset;
  c.busy_poll = std::getenv("HFPANEL_BUSY_POLL") != nullptr;
  SerialLinkConfig config = link_config(options, port_select, sim_path);
  // Where the lock files go: /var/lock, or a folder of a test's own (not documented for users).
  if (const char* dir = std::getenv("HFPANEL_LOCK_DIR"); dir != nullptr && *dir != '\0')
    config.lock_dir = dir;
  if (trace.is_open()) config.trace = &trace;
  SerialLink link(c.rx_ring, c.pending_replies, c.port_select, link_waker, config);
  forwarder.attach(&link);

  {
    AsyncSignalsBlocked blocked;  // the receive thread starts in start_up
    start_up(c);
  }
  terminal->present(c.screen);  // the panel shows at once, not after the ~70 ms of the burst
  query_radio(c);
  set_cursor_mode(c.screen, 0);
  const int code = run_main_loop(c);
  terminal->restore();
  if (radio) radio->stop();
  return code;
}

int run(int argc, char** argv) {
  const ParsedOptions parsed =
      parse_options(argc, argv, std::getenv("HFPANEL_COM1"), std::getenv("HFPANEL_COM2"));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "hfpanel: %s\n%s", parsed.error.c_str(), usage_text());
    return EXIT_USAGE;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(help_text(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("hfpanel %s\n", HFPANEL_VERSION);
    return 0;
  }
  restore_terminal_on_termination(STDIN_FILENO);  // the time-zone notice may wait for a key
  PosixConsole console;
  const std::optional<int32_t> offset = read_timezone_offset(environ, console);
  if (!offset) return 1;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return fail("needs a terminal on standard input and output");
  return run_panel(options, *offset, console);
}

}  // namespace
}  // namespace hf

int main(int argc, char** argv) {
  return hf::run(argc, argv);
}

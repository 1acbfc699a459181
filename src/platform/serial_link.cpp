// The serial link on POSIX devices and TCP serial servers, all on the main thread: the main
// loop's wait watches both ports (as a PollSource) and, when it ends, the link hands their bytes
// to the receive path (base/receive_path.h) in arrival order, no more than it has room for, and
// reopens a lost device at its retry time. Each text is queued for the selected port and its
// bytes are written paced, one at
// a time, when the main loop comes by at their deadlines (paced_queue.h). Both directions feed
// the trace. Nothing here waits for a reply: a byte that arrives while a command goes out is
// read at the next wake-up, between two of the command's bytes.
#include "platform/serial_link.h"

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

#include "base/ports.h"
#include "platform/monotonic.h"
#include "platform/paced_queue.h"
#include "platform/serial_port.h"
#include "platform/tcp_endpoint.h"
#include "platform/trace.h"

namespace hf {

namespace {

constexpr int16_t UNITS_PER_CHARACTER = 10;
constexpr unsigned long TIMER_SLACK_NS = 1'000;
constexpr int WRITE_WAIT_MS = 50;  // longest wait for room in a device's output queue
constexpr int64_t FLUSH_LIMIT_NS = 1'000'000'000;  // longest wait_until_sent or flush at close
constexpr int64_t SPIN_NS = 50'000;  // how much of the wait for a byte is spent on the clock
constexpr int64_t RETRY_MS = 1'000;
// How long start-up waits for the selected port's TCP server before the main loop's wait takes the
// attempt over: a signal that came meanwhile still ends the program within a second.
constexpr int START_CONNECT_WAIT_MS = 500;
constexpr int NO_PORT = -1;

int port_index(uint8_t selector) {
  if (selector == PORT_COM1) return 0;
  if (selector == PORT_COM2) return 1;
  return NO_PORT;
}

void sleep_for_ns(int64_t ns) {
  timespec left = ns_to_timespec(ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

}  // namespace

// One of the two ports. Bytes are written to it only while usable says it is there.
struct PortSlot {
  PortSlot(const char* port_name, std::string device, bool open_it, const std::string& lock_dir,
           const LineSettings& line)
      : name(port_name), path(std::move(device)), wanted(open_it), port(lock_dir, line) {}

  const char* name;
  std::string path;
  bool wanted;
  SerialPort port;
  bool usable = false;
  bool lost = false;
  bool first_attempt = false;  // the selected port's connection, handed over while under way
  int64_t retry_at_ms = 0;
};

struct SerialLink::Impl {
  Impl(ReceivePath& path, const SerialLinkConfig& config)
      : receive(path),
        clock(config.clock_ns),
        trace(config.trace),
        unit_ns(SerialLink::pacing_unit_ns(config.line)),
        queue(UNITS_PER_CHARACTER * unit_ns),
        ports{{"COM1", config.com1_device, config.open_com1, config.lock_dir, config.line},
              {"COM2", config.com2_device, config.open_com2, config.lock_dir, config.line}} {}

  void open_port(int index);
  void queue_message(int index, SerialStatus status);
  int collect_fds(pollfd* fds, int max);
  void service_port(int index, short revents);
  bool deliver(int index);
  void schedule_retry(int index, int64_t at_ms);
  void mark_lost(int index);
  void retry_lost_ports();
  void settle(int index, SerialStatus status);
  int retry_timeout_ms() const;
  bool write_due_byte(int64_t now_ns);
  // The link's clock: the monotonic one, or the one the configuration gives (tests).
  int64_t now_ns() const { return clock ? clock() : monotonic_ns(); }
  int64_t now_ms() const { return now_ns() / 1'000'000; }

  ReceivePath& receive;
  std::function<int64_t()> clock;
  uint8_t port_select = PORT_COM1;  // as select_port was told
  Trace* trace;
  int64_t unit_ns;  // a tenth of the character time at the line's speed, rounded up
  PacedQueue queue;
  PortSlot ports[2];
  int selected = NO_PORT;              // the port whose troubles reach the operator; fixed by init
  int owners[2] = {NO_PORT, NO_PORT};  // the port of each entry collect_fds gave last
  bool delivering = false;             // from enable_serial_irqs to close_serial_link
  bool closed = false;
  uint32_t texts_sent = 0;
  bool last_text_queued = false;   // the text send_text was given last is in the queue
  uint32_t followed_text = 0;      // follow_last_text's text, while it is queued (0: none)
  uint32_t last_dropped_text = 0;  // the latest text dropped on its way to the device
  TextFate followed_fate = TextFate::written;
  bool selected_reconnected = false;
  std::string unkey_on_crash;  // what a crash sends on the selected port
  std::deque<std::string> messages;
  bool message_waiting = false;  // a message came since the last wait: the next one ends at once
  // A read of the last wait took all the room it had (or had none): more bytes may be waiting.
  bool more_may_wait = false;
};

// A TCP server that does not answer yet may well answer later, so it is tried again like a lost
// device; a port that is not selected is first tried from the main loop's wait, so that an
// unreachable server delays start-up only when it is the one the commands go to, and then by
// START_CONNECT_WAIT_MS at most before the main loop's wait goes on with the attempt.
void SerialLink::Impl::open_port(int index) {
  PortSlot& slot = ports[index];
  const bool tcp = is_tcp_device(slot.path);
  if (tcp && index != selected) {
    schedule_retry(index, 0);
    return;
  }
  const SerialStatus status = slot.port.open(slot.path, START_CONNECT_WAIT_MS, now_ms());
  if (status.condition == SerialCondition::CONNECTING) {
    queue_message(index, status);
    slot.first_attempt = true;
    schedule_retry(index, 0);
    return;
  }
  slot.usable = status.ok();
  if (status.ok()) {
    if (slot.port.lock_untrusted()) queue_message(index, {SerialCondition::LOCK_UNTRUSTED, 0});
    return;
  }
  queue_message(index, status);
  if (tcp && status.condition != SerialCondition::BAD_ADDRESS) {
    schedule_retry(index, now_ms() + RETRY_MS);
  }
}

void SerialLink::Impl::schedule_retry(int index, int64_t at_ms) {
  ports[index].lost = true;
  ports[index].retry_at_ms = at_ms;
}

void SerialLink::Impl::queue_message(int index, SerialStatus status) {
  if (index != selected) return;
  messages.push_back(serial_port_message(ports[index].name, ports[index].path, status));
  message_waiting = true;
}

// Each open port; a port whose bytes the receive path has no room for is watched only for
// hang-ups and errors, and its bytes stay in the device. A TCP connection under way is watched
// for the end of its handshake.
int SerialLink::Impl::collect_fds(pollfd* fds, int max) {
  int count = 0;
  if (!delivering) return 0;
  receive_held_bytes(receive);
  for (int i = 0; i < 2 && count < max; ++i) {
    const SerialPort& port = ports[i].port;
    const bool reading = receive_room(receive, i) > 0;
    if (port.is_connecting()) {
      fds[count] = {port.connecting_fd(), POLLOUT, 0};
    } else if (port.is_open()) {
      fds[count] = {port.fd(), static_cast<short>(reading ? POLLIN : 0), 0};
    } else {
      continue;
    }
    owners[count++] = i;
  }
  return count;
}

void SerialLink::Impl::service_port(int index, short revents) {
  if (revents == 0) return;
  if (ports[index].port.is_connecting()) {
    settle(index, ports[index].port.resume_open(now_ms()));
    return;
  }
  const bool trouble = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if ((revents & POLLIN) != 0 || (trouble && receive_room(receive, index) > 0)) {
    if (!deliver(index)) mark_lost(index);
  } else if (trouble) {
    mark_lost(index);
  }
}

// Reads no more than the receive path takes and hands it the bytes; the main loop finds the
// replies they completed when its wait returns. False when the device has gone.
bool SerialLink::Impl::deliver(int index) {
  PortSlot& slot = ports[index];
  uint8_t buffer[RING_CAPACITY];
  const size_t wanted = receive_room(receive, index);
  if (wanted == 0) {
    more_may_wait = true;
    return true;
  }
  const ssize_t n = slot.port.read_some(buffer, wanted);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (trace != nullptr) trace->received(index, slot.name, buffer, static_cast<size_t>(n));
  receive_bytes(receive, index, buffer, static_cast<size_t>(n));
  // All the room taken, or bytes held for the ring: the device may hold more, the ring will.
  if (static_cast<size_t>(n) == wanted || receive_room(receive, index) == 0) more_may_wait = true;
  return true;
}

void SerialLink::Impl::mark_lost(int index) {
  PortSlot& slot = ports[index];
  slot.usable = false;
  slot.port.close();
  receive_port_lost(receive, index);
  schedule_retry(index, now_ms() + RETRY_MS);
  queue_message(index, {SerialCondition::LOST, 0});
}

// Reopening never makes the main loop wait for a TCP server: the connection goes on in its wait,
// so the other port's bytes keep flowing and a stop is not held up. A failed
// attempt is not shown again; the operator already read that the device is lost.
void SerialLink::Impl::retry_lost_ports() {
  const int64_t now = now_ms();
  for (int i = 0; i < 2; ++i) {
    PortSlot& slot = ports[i];
    if (!slot.lost) continue;
    const bool connecting = slot.port.is_connecting();
    if (now < (connecting ? slot.port.connect_deadline_ms() : slot.retry_at_ms)) continue;
    settle(i, connecting ? slot.port.resume_open(now) : slot.port.start_open(slot.path, now));
  }
}

void SerialLink::Impl::settle(int index, SerialStatus status) {
  PortSlot& slot = ports[index];
  if (status.condition == SerialCondition::CONNECTING) return;
  const bool first = std::exchange(slot.first_attempt, false);
  if (!status.ok()) {
    slot.retry_at_ms = now_ms() + RETRY_MS;
    if (first) queue_message(index, status);  // what start-up would have shown
    return;
  }
  slot.lost = false;
  slot.usable = true;
  if (index == selected) selected_reconnected = true;
  queue_message(index, {first ? SerialCondition::OK : SerialCondition::RECONNECTED, 0});
  if (slot.port.lock_untrusted()) queue_message(index, {SerialCondition::LOCK_UNTRUSTED, 0});
}

int SerialLink::Impl::retry_timeout_ms() const {
  int64_t next = -1;
  for (const PortSlot& slot : ports) {
    if (!slot.lost) continue;
    const int64_t at =
        slot.port.is_connecting() ? slot.port.connect_deadline_ms() : slot.retry_at_ms;
    if (next < 0 || at < next) next = at;
  }
  if (next < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - now_ms(), 0, RETRY_MS));
}

// Writes the byte due at now_ns, if there is one; false when none is due. A byte for a port that
// is not there (not open, lost) goes nowhere and costs no time; the rest of its text goes with it.
bool SerialLink::Impl::write_due_byte(int64_t now_ns) {
  const PacedByte* byte = queue.due(now_ns);
  if (byte == nullptr) return false;
  PortSlot& slot = ports[byte->port];
  const WriteResult result =
      slot.usable ? slot.port.write_byte(byte->value, WRITE_WAIT_MS) : WriteResult::FAILED;
  if (result == WriteResult::FAILED) last_dropped_text = byte->text;
  if (followed_text != 0 && byte->text == followed_text) {
    if (result == WriteResult::FAILED)
      followed_fate = TextFate::dropped;
    else if (byte->ends_text)
      followed_fate = TextFate::written;
    if (followed_fate != TextFate::queued) followed_text = 0;
  }
  // A byte the device took at once went out when its write began, and the next one is due a
  // character time after that. One that had to wait for room in the device's queue went out
  // when the write returned, and the next write begins a full character time after that.
  if (result == WriteResult::WRITTEN)
    queue.wrote(now_ns);
  else if (result == WriteResult::WRITTEN_AFTER_WAIT)
    queue.wrote(this->now_ns());
  else
    queue.drop_text();
  return true;
}

SerialLink::SerialLink(ReceivePath& receive, SerialLinkConfig config)
    : impl_(std::make_unique<Impl>(receive, config)) {}

void SerialLink::select_port(uint8_t selector) {
  impl_->port_select = selector;
}

SerialLink::~SerialLink() {
  close_serial_link();
}

void SerialLink::init_serial_ports() {
  impl_->selected = port_index(impl_->port_select);
  if (impl_->selected != NO_PORT)
    impl_->ports[impl_->selected].port.set_unkey_on_crash(impl_->unkey_on_crash);
  for (int i = 0; i < 2; ++i) {
    if (impl_->ports[i].wanted) impl_->open_port(i);
  }
}

void SerialLink::set_unkey_on_crash(const char* text) {
  impl_->unkey_on_crash = text;
  if (impl_->selected != NO_PORT) impl_->ports[impl_->selected].port.set_unkey_on_crash(text);
}

void SerialLink::hook_serial_vectors() {
  impl_->delivering = false;
}

void SerialLink::enable_serial_irqs() {
  if (!impl_->closed) impl_->delivering = true;
}

// What is queued goes out first (bounded); a device that goes away meanwhile fails its write and
// the rest of that text is dropped. Then delivery stops for both ports at once, and COM1 and COM2
// are given back in that order.
void SerialLink::close_serial_link() {
  if (impl_->closed) return;
  flush_queue(impl_->now_ns() + FLUSH_LIMIT_NS);
  impl_->closed = true;
  impl_->delivering = false;
  if (impl_->trace != nullptr) impl_->trace->flush_partial();
  for (PortSlot& slot : impl_->ports) {
    slot.usable = false;
    slot.port.close();
  }
}

int SerialLink::poll_fds(pollfd* fds, int max) {
  return impl_->collect_fds(fds, max);
}

// The entries come back in the order collect_fds gave them, each with the port it stands for.
void SerialLink::poll_done(const pollfd* fds, int count) {
  impl_->message_waiting = false;
  impl_->more_may_wait = false;
  if (!impl_->delivering) return;
  for (int k = 0; k < count && k < 2; ++k) {
    if (impl_->owners[k] != NO_PORT) impl_->service_port(impl_->owners[k], fds[k].revents);
  }
  impl_->retry_lost_ports();
}

int64_t SerialLink::poll_timeout_ns() {
  if (impl_->message_waiting) return 0;
  if (!impl_->delivering) return -1;
  const int ms = impl_->retry_timeout_ms();
  return ms < 0 ? -1 : int64_t{ms} * 1'000'000;
}

void SerialLink::serve(int timeout_ms) {
  pollfd fds[2];
  const int count = poll_fds(fds, 2);
  const int64_t wait_ns =
      sooner_timeout_ns(timeout_ms < 0 ? -1 : int64_t{timeout_ms} * 1'000'000, poll_timeout_ns());
  const timespec timeout = ns_to_timespec(wait_ns);
  if (ppoll(fds, static_cast<nfds_t>(count), wait_ns < 0 ? nullptr : &timeout, nullptr) < 0) {
    for (int k = 0; k < count; ++k) fds[k].revents = 0;
  }
  poll_done(fds, count);
}

// Free on a quiet line: after a read that took less than it had room for (the device had no
// more then), bytes that came since are left to the next wait, which ends at once for them.
bool SerialLink::take_waiting_bytes() {
  if (!impl_->delivering || !impl_->more_may_wait) return false;
  const ReceivePath& receive = impl_->receive;
  const int before = ring_count(receive.rx_ring);
  const int16_t replies_before = receive.pending_replies;
  serve(0);
  return ring_count(receive.rx_ring) != before || receive.pending_replies != replies_before;
}

// The text is queued for the port selected now, and its first byte goes at once when the line
// is quiet. The trace line is written first, so that it comes before the reply the command brings.
// A text that goes nowhere (no such port, or the port is not there) is neither queued nor traced.
void SerialLink::send_text(const char* text) {
  ++impl_->texts_sent;
  impl_->last_text_queued = false;
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT || !impl_->ports[index].usable || *text == '\0') return;
  if (impl_->trace != nullptr) impl_->trace->sent(impl_->ports[index].name, text);
  impl_->queue.add_text(index, text, impl_->texts_sent);
  impl_->last_text_queued = true;
  send_due_bytes();
}

void SerialLink::send_byte(uint8_t byte, uint8_t selector) {
  const int index = port_index(selector);
  if (index == NO_PORT || !impl_->ports[index].usable) return;
  const char text[1] = {static_cast<char>(byte)};
  impl_->queue.add_text(index, std::string_view(text, 1));
  send_due_bytes();
}

void SerialLink::pace_delay(int16_t units) {
  impl_->queue.add_gap(int64_t{units} * impl_->unit_ns);
}

// The caller is asked to come back SPIN_NS before the next deadline, and the last stretch is
// waited out here on the clock: a wake-up comes tens of microseconds late, and each late byte
// delays all that follow it.
int64_t SerialLink::send_due_bytes() {
  for (int64_t now = impl_->now_ns();; now = impl_->now_ns()) {
    const int64_t deadline = impl_->queue.next_deadline_ns();
    if (deadline == PacedQueue::NONE) return -1;
    if (deadline - now > SPIN_NS) return deadline - now - SPIN_NS;
    while (now < deadline) now = impl_->now_ns();
    impl_->write_due_byte(now);
  }
}

int64_t SerialLink::queued_line_ns() const {
  return impl_->queue.queued_line_ns();
}

// Sleeps toward each deadline in turn; a small timer slack (for the calling thread, which is
// always the main thread) keeps the wake-ups close to them. What would go out after limit_ns is
// dropped.
void SerialLink::flush_queue(int64_t limit_ns) {
  if (impl_->queue.empty()) return;
  prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS);
  for (int64_t wait = send_due_bytes(); wait >= 0; wait = send_due_bytes()) {
    if (impl_->now_ns() + wait > limit_ns) {
      impl_->queue.clear();
      if (impl_->followed_text != 0) impl_->followed_fate = TextFate::dropped;
      impl_->followed_text = 0;
      return;
    }
    sleep_for_ns(wait);
  }
}

int64_t SerialLink::pacing_unit_ns(const LineSettings& line) {
  return (character_time_ns(line) + 9) / 10;
}

std::string SerialLink::selected_port_description() {
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT || !impl_->ports[index].usable) return {};
  const PortSlot& slot = impl_->ports[index];
  std::string text = std::string(slot.name) + " " + slot.path;
  if (!is_tcp_device(slot.path)) text += " at " + describe_line(slot.port.line());
  return text;
}

// The queue is written out first, then the selected port's device is given what is left of the
// second to let the bytes leave.
void SerialLink::wait_until_sent() {
  const int64_t limit = impl_->now_ns() + FLUSH_LIMIT_NS;
  flush_queue(limit);
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT) return;
  PortSlot& slot = impl_->ports[index];
  const int64_t left_ms = std::max<int64_t>((limit - impl_->now_ns()) / 1'000'000, 0);
  if (slot.usable) slot.port.drain(static_cast<int>(left_ms));
}

uint32_t SerialLink::texts_sent() const {
  return impl_->texts_sent;
}

void SerialLink::follow_last_text() {
  Impl& i = *impl_;
  i.followed_text = 0;
  if (!i.last_text_queued || i.last_dropped_text == i.texts_sent) {
    i.followed_fate = TextFate::dropped;
  } else if (i.queue.holds_text(i.texts_sent)) {
    i.followed_text = i.texts_sent;
    i.followed_fate = TextFate::queued;
  } else {
    i.followed_fate = TextFate::written;  // send_text wrote it whole
  }
}

TextFate SerialLink::followed_fate() const {
  return impl_->followed_fate;
}

bool SerialLink::take_reconnect() {
  return std::exchange(impl_->selected_reconnected, false);
}

std::string SerialLink::take_status_message() {
  if (impl_->messages.empty())
    return impl_->trace != nullptr ? impl_->trace->take_status_message() : std::string();
  std::string message = std::move(impl_->messages.front());
  impl_->messages.pop_front();
  return message;
}

}  // namespace hf

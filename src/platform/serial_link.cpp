// The serial link on POSIX devices and TCP serial servers: one receive thread hands both ports'
// bytes to receive_byte in arrival order, within rx_ring's room, and reopens a lost device; the
// main thread queues each text for port_select's port and writes its bytes paced, one at a time,
// when the main loop comes by at their deadlines (paced_queue.h). Both sides feed the trace.
#include "platform/serial_link.h"

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "base/ports.h"
#include "platform/monotonic.h"
#include "platform/paced_queue.h"
#include "platform/serial_port.h"
#include "platform/tcp_endpoint.h"
#include "platform/trace.h"
#include "platform/waker.h"

namespace hf {

namespace {

constexpr int16_t UNITS_PER_CHARACTER = 10;
constexpr unsigned long TIMER_SLACK_NS = 1'000;
constexpr int WRITE_WAIT_MS = 50;  // longest wait for room in a device's output queue
constexpr int64_t FLUSH_LIMIT_NS = 1'000'000'000;  // longest wait_until_sent or flush at close
constexpr int64_t SPIN_NS = 50'000;  // how much of the wait for a byte is spent on the clock
constexpr int64_t RETRY_MS = 1'000;
// How long start-up waits for the selected port's TCP server before the receive thread takes the
// attempt over: a signal that came meanwhile still ends the program within a second.
constexpr int START_CONNECT_WAIT_MS = 500;
constexpr int NO_PORT = -1;
constexpr const char* RECEIVER_NAME = "hf-serial-rx";  // as ps and top show the thread

int port_index(uint8_t selector) {
  if (selector == PORT_COM1) return 0;
  if (selector == PORT_COM2) return 1;
  return NO_PORT;
}

void sleep_until_ns(int64_t at_ns) {
  const timespec at{static_cast<time_t>(at_ns / 1'000'000'000),
                    static_cast<long>(at_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

// One of the two ports. The receive thread alone opens and closes it once delivery runs; the main
// thread writes to it under write_lock, and only while usable says it is there.
struct PortSlot {
  PortSlot(const char* port_name, std::string device, bool open_it, const std::string& lock_dir,
           const LineSettings& line)
      : name(port_name), path(std::move(device)), wanted(open_it), port(lock_dir, line) {}

  const char* name;
  std::string path;
  bool wanted;
  SerialPort port;
  std::mutex write_lock;
  std::atomic<bool> usable{false};
  bool lost = false;
  bool first_attempt = false;  // the selected port's connection, handed over while under way
  int64_t retry_at_ms = 0;
  // Receive thread only. While discarding, the device's bytes are thrown away as they come, up
  // to the ";" that ends a reply too long for rx_ring; held are bytes read from the device that
  // still wait for room in rx_ring (that ";" first), and they go in before anything newer.
  bool discarding = false;
  uint8_t held[RING_CAPACITY];
  size_t held_from = 0;
  size_t held_to = 0;
};

struct SerialLink::Impl {
  Impl(ByteRing& ring, std::atomic<int16_t>& pending, const uint8_t& selector, Waker& link_waker,
       const SerialLinkConfig& config)
      : rx_ring(ring),
        pending_replies(pending),
        port_select(selector),
        waker(link_waker),
        trace(config.trace),
        unit_ns(SerialLink::pacing_unit_ns(config.line)),
        queue(UNITS_PER_CHARACTER * unit_ns),
        ports{{"COM1", config.com1_device, config.open_com1, config.lock_dir, config.line},
              {"COM2", config.com2_device, config.open_com2, config.lock_dir, config.line}} {}

  void open_port(int index);
  void queue_message(int index, SerialStatus status);
  void receive_loop();
  bool wait_for_room();
  int collect_fds(pollfd* fds, int* owners, bool room);
  void service_port(int index, short revents);
  bool deliver(int index);
  bool ring_deaf() const;
  void store_held(PortSlot& slot);
  void schedule_retry(int index, int64_t at_ms);
  void mark_lost(int index);
  void retry_lost_ports();
  void settle(int index, SerialStatus status);
  int retry_timeout_ms() const;
  bool write_due_byte(int64_t now_ns);

  ByteRing& rx_ring;
  std::atomic<int16_t>& pending_replies;
  const uint8_t& port_select;
  Waker& waker;
  Trace* trace;
  int64_t unit_ns;   // a tenth of the character time at the line's speed, rounded up
  PacedQueue queue;  // main thread only
  PortSlot ports[2];
  int selected = NO_PORT;  // the port whose troubles reach the operator; fixed by init
  Waker control;           // raised to stop the thread and when room is made in rx_ring
  std::atomic<bool> stopping{false};
  std::atomic<bool> waiting_for_room{false};
  std::thread receiver;
  bool closed = false;
  uint32_t texts_sent = 0;  // main thread only
  std::atomic<bool> selected_reconnected{false};
  std::mutex messages_lock;
  std::deque<std::string> messages;
};

// A TCP server that does not answer yet may well answer later, so it is tried again like a lost
// device; a port that is not selected is first tried from the receive thread, so that an
// unreachable server delays start-up only when it is the one the commands go to, and then by
// START_CONNECT_WAIT_MS at most before the receive thread goes on with the attempt.
void SerialLink::Impl::open_port(int index) {
  PortSlot& slot = ports[index];
  const bool tcp = is_tcp_device(slot.path);
  if (tcp && index != selected) {
    schedule_retry(index, 0);
    return;
  }
  const SerialStatus status = slot.port.open(slot.path, START_CONNECT_WAIT_MS);
  if (status.condition == SerialCondition::CONNECTING) {
    queue_message(index, status);
    slot.first_attempt = true;
    schedule_retry(index, 0);
    return;
  }
  slot.usable.store(status.ok(), std::memory_order_release);
  if (status.ok()) {
    if (slot.port.lock_untrusted()) queue_message(index, {SerialCondition::LOCK_UNTRUSTED, 0});
    return;
  }
  queue_message(index, status);
  if (tcp && status.condition != SerialCondition::BAD_ADDRESS) {
    schedule_retry(index, monotonic_ms() + RETRY_MS);
  }
}

void SerialLink::Impl::schedule_retry(int index, int64_t at_ms) {
  ports[index].lost = true;
  ports[index].retry_at_ms = at_ms;
}

void SerialLink::Impl::queue_message(int index, SerialStatus status) {
  if (index != selected) return;
  {
    std::lock_guard<std::mutex> lock(messages_lock);
    messages.push_back(serial_port_message(ports[index].name, ports[index].path, status));
  }
  waker.wake();
}

void SerialLink::Impl::receive_loop() {
  pthread_setname_np(pthread_self(), RECEIVER_NAME);
  pollfd fds[3];
  int owners[3];
  while (!stopping.load(std::memory_order_acquire)) {
    for (PortSlot& slot : ports) store_held(slot);
    const bool room = ring_count(rx_ring) < RING_CAPACITY || !wait_for_room();
    const int count = collect_fds(fds, owners, room);
    const int ready = poll(fds, static_cast<nfds_t>(count), retry_timeout_ms());
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && fds[0].revents != 0) control.drain();
    for (int k = 1; ready > 0 && k < count; ++k) service_port(owners[k], fds[k].revents);
    retry_lost_ports();
  }
}

// Called with rx_ring full: announces that the thread waits for room, then looks once more, so
// that a consumer that took bytes just before the announcement is not missed. True: still full.
// The flag and the count are both touched in sequentially consistent order on either side (see
// rx_space_available), so one of the two always sees the other.
bool SerialLink::Impl::wait_for_room() {
  waiting_for_room.store(true, std::memory_order_seq_cst);
  if (rx_ring.count.load(std::memory_order_seq_cst) < RING_CAPACITY) {
    waiting_for_room.store(false, std::memory_order_relaxed);
    return false;
  }
  return true;
}

// The control fd first, then each open port; without room in the ring a port is watched only
// for hang-ups and errors, and its bytes stay in the device, unless they are to be discarded (the
// ring holds no ";", or the port is discarding already). A port's bytes that wait for room keep
// newer ones in the device. A TCP connection under way is watched for the end of its handshake.
int SerialLink::Impl::collect_fds(pollfd* fds, int* owners, bool room) {
  fds[0] = {control.fd(), POLLIN, 0};
  owners[0] = NO_PORT;
  int count = 1;
  const bool deaf = !room && ring_deaf();
  for (int i = 0; i < 2; ++i) {
    const SerialPort& port = ports[i].port;
    const bool reading =
        ports[i].held_from == ports[i].held_to && (room || deaf || ports[i].discarding);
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
    std::lock_guard<std::mutex> lock(ports[index].write_lock);
    settle(index, ports[index].port.resume_open());
    return;
  }
  const bool trouble = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  const bool room = ring_count(rx_ring) < RING_CAPACITY || ports[index].discarding;
  if ((revents & POLLIN) != 0 || (trouble && room)) {
    if (!deliver(index)) mark_lost(index);
  } else if (trouble) {
    mark_lost(index);
  }
}

// rx_ring is full and holds no ";": the receiver counts each ";" it stores before anything else,
// and the main loop uncounts one only after taking it. Those bytes end no reply in the ring, so
// the device's bytes up to the next ";" belong to a reply that is dropped whole anyway.
bool SerialLink::Impl::ring_deaf() const {
  return ring_count(rx_ring) == RING_CAPACITY &&
         pending_replies.load(std::memory_order_acquire) == 0;
}

void SerialLink::Impl::store_held(PortSlot& slot) {
  bool completed = false;
  while (slot.held_from < slot.held_to &&
         receive_byte(rx_ring, pending_replies, slot.held[slot.held_from])) {
    completed = completed || slot.held[slot.held_from] == ';';
    ++slot.held_from;
  }
  if (completed) waker.wake();
}

// Reads no more than rx_ring has room for and hands the bytes on in order; the main loop is
// woken once per batch that completed a reply. A ring without a ";" makes the port discard what
// it reads up to the next ";" as fast as it comes, however much that is, and wakes the main loop
// to drop what the ring holds; that ";" is kept to end the dropped reply, and what follows it
// waits in held when the ring has not been emptied yet. False when the device has gone.
bool SerialLink::Impl::deliver(int index) {
  PortSlot& slot = ports[index];
  if (slot.held_from < slot.held_to) return true;
  if (!slot.discarding && ring_deaf()) {
    slot.discarding = true;
    waker.wake();
  }
  uint8_t buffer[RING_CAPACITY];
  const size_t room = static_cast<size_t>(RING_CAPACITY - ring_count(rx_ring));
  const size_t wanted = slot.discarding ? sizeof buffer : room;
  if (wanted == 0) return true;
  const ssize_t n = slot.port.read_some(buffer, wanted);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (trace != nullptr) trace->received(index, slot.name, buffer, static_cast<size_t>(n));
  size_t i = 0;
  if (slot.discarding) {
    const void* end = std::memchr(buffer, ';', static_cast<size_t>(n));
    if (end == nullptr) return true;
    slot.discarding = false;
    i = static_cast<size_t>(static_cast<const uint8_t*>(end) - buffer);
  }
  bool completed = false;
  for (; i < static_cast<size_t>(n) && receive_byte(rx_ring, pending_replies, buffer[i]); ++i)
    completed = completed || buffer[i] == ';';
  slot.held_from = 0;
  slot.held_to = static_cast<size_t>(n) - i;
  std::memcpy(slot.held, buffer + i, slot.held_to);
  if (completed) waker.wake();
  return true;
}

void SerialLink::Impl::mark_lost(int index) {
  PortSlot& slot = ports[index];
  slot.usable.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(slot.write_lock);
    slot.port.close();
  }
  slot.discarding = false;
  slot.held_from = slot.held_to = 0;
  schedule_retry(index, monotonic_ms() + RETRY_MS);
  queue_message(index, {SerialCondition::LOST, 0});
}

// Reopening never makes this thread wait for a TCP server: the connection goes on in the poll()
// of the receive loop, so the other port's bytes keep flowing and a stop is not held up. A failed
// attempt is not shown again; the operator already read that the device is lost.
void SerialLink::Impl::retry_lost_ports() {
  const int64_t now = monotonic_ms();
  for (int i = 0; i < 2; ++i) {
    PortSlot& slot = ports[i];
    if (!slot.lost) continue;
    const bool connecting = slot.port.is_connecting();
    if (now < (connecting ? slot.port.connect_deadline_ms() : slot.retry_at_ms)) continue;
    std::lock_guard<std::mutex> lock(slot.write_lock);
    settle(i, connecting ? slot.port.resume_open() : slot.port.start_open(slot.path));
  }
}

// Called with the port's write_lock held.
void SerialLink::Impl::settle(int index, SerialStatus status) {
  PortSlot& slot = ports[index];
  if (status.condition == SerialCondition::CONNECTING) return;
  const bool first = std::exchange(slot.first_attempt, false);
  if (!status.ok()) {
    slot.retry_at_ms = monotonic_ms() + RETRY_MS;
    if (first) queue_message(index, status);  // what start-up would have shown
    return;
  }
  slot.lost = false;
  slot.usable.store(true, std::memory_order_release);
  if (index == selected) selected_reconnected.store(true, std::memory_order_release);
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
  return static_cast<int>(std::clamp<int64_t>(next - monotonic_ms(), 0, RETRY_MS));
}

// Writes the byte due at now_ns, if there is one; false when none is due. A byte for a port that
// is not there (not open, lost) goes nowhere and costs no time; the rest of its text goes with it.
bool SerialLink::Impl::write_due_byte(int64_t now_ns) {
  const PacedByte* byte = queue.due(now_ns);
  if (byte == nullptr) return false;
  PortSlot& slot = ports[byte->port];
  bool written = false;
  if (slot.usable.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(slot.write_lock);
    written = slot.usable.load(std::memory_order_acquire) &&
              slot.port.write_byte(byte->value, WRITE_WAIT_MS) == WriteResult::WRITTEN;
  }
  // The time after the write counts as the write's: the next write begins a full character time
  // after this one has been handed over.
  if (written)
    queue.wrote(monotonic_ns());
  else
    queue.drop_text();
  return true;
}

SerialLink::SerialLink(ByteRing& rx_ring, std::atomic<int16_t>& pending_replies,
                       const uint8_t& port_select, Waker& waker, SerialLinkConfig config)
    : impl_(std::make_unique<Impl>(rx_ring, pending_replies, port_select, waker, config)) {}

SerialLink::~SerialLink() {
  close_serial_link();
}

void SerialLink::init_serial_ports() {
  impl_->selected = port_index(impl_->port_select);
  if (impl_->selected != NO_PORT) impl_->ports[impl_->selected].port.set_receive_on_crash(true);
  for (int i = 0; i < 2; ++i) {
    if (impl_->ports[i].wanted) impl_->open_port(i);
  }
}

void SerialLink::hook_serial_vectors() {
  impl_->stopping.store(false, std::memory_order_release);
  impl_->control.drain();
}

void SerialLink::enable_serial_irqs() {
  if (impl_->closed || impl_->receiver.joinable()) return;
  impl_->receiver = std::thread([impl = impl_.get()] { impl->receive_loop(); });
}

// What is queued goes out first (bounded), while the receive thread still notices a device that
// goes away. Then delivery stops for both ports at once (one thread serves them), and COM1 and COM2
// are given back in that order.
void SerialLink::close_serial_link() {
  if (impl_->closed) return;
  flush_queue(monotonic_ns() + FLUSH_LIMIT_NS);
  impl_->closed = true;
  impl_->stopping.store(true, std::memory_order_release);
  impl_->control.wake();
  if (impl_->receiver.joinable()) impl_->receiver.join();
  if (impl_->trace != nullptr) impl_->trace->flush_partial();
  for (PortSlot& slot : impl_->ports) {
    std::lock_guard<std::mutex> lock(slot.write_lock);
    slot.usable.store(false, std::memory_order_release);
    slot.port.close();
  }
}

// The text is queued for the port selected now, and its first byte goes at once when the line
// is quiet. The trace line is written first, so that it comes before the reply the command brings.
// A text that goes nowhere (no such port, or the port is not there) is neither queued nor traced.
void SerialLink::send_text(const char* text) {
  ++impl_->texts_sent;
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT || !impl_->ports[index].usable.load() || *text == '\0') return;
  if (impl_->trace != nullptr) impl_->trace->sent(impl_->ports[index].name, text);
  impl_->queue.add_text(index, text);
  send_due_bytes();
}

void SerialLink::send_byte(uint8_t byte, uint8_t selector) {
  const int index = port_index(selector);
  if (index == NO_PORT || !impl_->ports[index].usable.load()) return;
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
  for (int64_t now = monotonic_ns();; now = monotonic_ns()) {
    const int64_t deadline = impl_->queue.next_deadline_ns();
    if (deadline == PacedQueue::NONE) return -1;
    if (deadline - now > SPIN_NS) return deadline - now - SPIN_NS;
    while (now < deadline) now = monotonic_ns();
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
    const int64_t at = monotonic_ns() + wait;
    if (at > limit_ns) {
      impl_->queue.clear();
      return;
    }
    sleep_until_ns(at);
  }
}

int64_t SerialLink::pacing_unit_ns(const LineSettings& line) {
  return (character_time_ns(line) + 9) / 10;
}

std::string SerialLink::selected_port_description() {
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT || !impl_->ports[index].usable.load(std::memory_order_acquire)) return {};
  const PortSlot& slot = impl_->ports[index];
  std::string text = std::string(slot.name) + " " + slot.path;
  if (!is_tcp_device(slot.path)) text += " at " + describe_line(slot.port.line());
  return text;
}

// The queue is written out first, then the selected port's device is given what is left of the
// second to let the bytes leave.
void SerialLink::wait_until_sent() {
  const int64_t limit = monotonic_ns() + FLUSH_LIMIT_NS;
  flush_queue(limit);
  const int index = port_index(impl_->port_select);
  if (index == NO_PORT) return;
  PortSlot& slot = impl_->ports[index];
  const int64_t left_ms = std::max<int64_t>((limit - monotonic_ns()) / 1'000'000, 0);
  std::lock_guard<std::mutex> lock(slot.write_lock);
  if (slot.usable.load(std::memory_order_acquire)) slot.port.drain(static_cast<int>(left_ms));
}

uint32_t SerialLink::texts_sent() const {
  return impl_->texts_sent;
}

bool SerialLink::take_reconnect() {
  return impl_->selected_reconnected.exchange(false, std::memory_order_acq_rel);
}

std::string SerialLink::take_status_message() {
  std::lock_guard<std::mutex> lock(impl_->messages_lock);
  if (impl_->messages.empty())
    return impl_->trace != nullptr ? impl_->trace->take_status_message() : std::string();
  std::string message = std::move(impl_->messages.front());
  impl_->messages.pop_front();
  return message;
}

// Cheap when the receive thread is not waiting: an empty read-modify-write of the count puts the
// bytes just taken in the same total order as the thread's announcement, then one load of the
// flag. Either this sees the flag, or the thread's second look sees the room.
void SerialLink::rx_space_available() {
  impl_->rx_ring.count.fetch_add(0, std::memory_order_seq_cst);
  // While the ring is more than half full and still holds a complete reply, the main loop comes
  // back for it soon: waking the receiver for every reply of a flood would cost a wake-up each.
  if (ring_count(impl_->rx_ring) > RING_CAPACITY / 2 &&
      impl_->pending_replies.load(std::memory_order_acquire) > 0)
    return;
  if (!impl_->waiting_for_room.load(std::memory_order_seq_cst)) return;
  if (impl_->waiting_for_room.exchange(false)) impl_->control.wake();
}

}  // namespace hf

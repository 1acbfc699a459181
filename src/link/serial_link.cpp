// (placeholder)
#include "link/serial_link.h"
#include "platform/waker.h"
namespace hf {
// Queues a received byte and counts finished replies by their ";". The byte goes into the ring
// before pending rises, so a reader that acquires the new count finds the terminator there; a byte
// the ring refuses returns false and is not counted.
bool receive_byte(ByteRing& rx, std::atomic<int16_t>& pending, uint8_t b) {
  if (ring_put(rx, b) != 0) return false;
  if (b == ';') pending.fetch_add(1, std::memory_order_acq_rel);
  return true;
}
struct SerialLink::Impl {};
SerialLink::SerialLink(ByteRing&, std::atomic<int16_t>&, const uint8_t&, Waker&, SerialLinkConfig)
    : impl_(std::make_unique<Impl>()) {}
SerialLink::~SerialLink() = default;
void SerialLink::init_serial_ports() {}
void SerialLink::hook_serial_vectors() {}
void SerialLink::enable_serial_irqs() {}
void SerialLink::close_serial_link() {}
void SerialLink::send_text(const char*) {}
void SerialLink::pace_delay(int16_t) {}
std::string SerialLink::take_status_message() { return {}; }
void SerialLink::rx_space_available() {}
void SerialLink::send_byte(uint8_t, uint8_t) {}
}  // namespace hf

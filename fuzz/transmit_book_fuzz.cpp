// Fuzz target: the transmit bookkeeping through the whole controller. Any mix of the operator's T
// key, network clients connecting, keying, unkeying, quitting (q, also in the packet of their T 1)
// and being lost, the radio's reports (late, stale, never), the port going away and coming back,
// time passing (the transmit limit) and an ending. The fuzzer keeps its own account of who holds
// the transmitter from what it asked for; the property: after the last event (with the port back,
// so that an owed RX; can go out), the last transmit word on the wire is RX; unless someone still
// holds the transmitter, and after an ending it is RX; whatever anyone held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/rigctl_service.h"
#include "fakes.h"

namespace {

using hf::ServerEvent;
using Kind = ServerEvent::Kind;

constexpr int64_t LIMIT_MS = 10'000;

std::string info_reply(bool transmitting) {
  return std::string("IF00014195000     +000000000") + (transmitting ? "1" : "0") + "20000;";
}

struct World {
  World() {
    rig.c.rigctl = &service;
    rig.c.tx_limit_ms = LIMIT_MS;
    rig.receive(info_reply(false));
    settle();
  }

  void settle() {
    for (int i = 0; i < 200; ++i) {
      const bool busy = rig.c.receive.pending_replies > 0 || hf::rigctl_busy(service) ||
                        rig.terminal.key_waiting() || hf::ring_count(rig.c.key_ring) > 0;
      hf::main_loop_pass(rig.c);
      if (!busy || rig.c.ended) break;
    }
    if (!rig.c.ended) hf::main_loop_pass(rig.c);
    while (stamps.size() < rig.serial.calls.size()) stamps.push_back(rig.clock.mono_ms);
  }

  // When the TX; that keys the radio now went out on the wire, or -1 when the last transmit word
  // written was RX; (one dropped while the port was away keyed nothing). The transmit limit counts
  // from a TX; on the wire; of several, the last one is taken, so that the account never expects
  // the limit sooner than the panel may.
  int64_t on_air_since() const {
    for (size_t i = rig.serial.calls.size(); i-- > 0;) {
      const std::string& call = rig.serial.calls[i];
      if (!call.starts_with("send:")) continue;
      if (call.ends_with("RX;")) return -1;
      if (call.ends_with("TX;")) return i < stamps.size() ? stamps[i] : rig.clock.mono_ms;
    }
    return -1;
  }

  void client(Kind kind, int id, std::string data = "") {
    server.events.push_back({kind, id, std::move(data)});
    settle();
  }

  // The last TX; or RX; on the wire, or "" when none went out.
  std::string last_word() const {
    for (auto it = rig.serial.sent.rbegin(); it != rig.serial.sent.rend(); ++it)
      if (*it == "TX;" || *it == "RX;") return *it;
    return "";
  }

  // What went out or was dropped for the latest transmit command: keeps the account for the
  // operator's key, which sends TX; or RX; by what the panel believes.
  std::string last_command() const {
    for (auto it = rig.serial.calls.rbegin(); it != rig.serial.calls.rend(); ++it)
      if (it->ends_with("TX;") || it->ends_with("RX;")) return it->substr(it->size() - 3);
    return "";
  }

  void keyed(int holder) { holders.insert(holder); }
  void unkeyed() { holders.clear(); }

  hf::testing::Rig rig;
  hf::testing::FakeClientServer server;
  hf::RigctlService service{server};
  std::set<int> live;           // connected clients
  std::set<int> holders;        // who asked for the transmitter and has not let it go (0: operator)
  std::vector<int64_t> stamps;  // when each of the serial driver's calls was made
  int next_id = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World w;
  for (size_t i = 0; i < size && !w.rig.c.ended; ++i) {
    const uint8_t b = data[i];
    const int pick = (b >> 4) % 3;
    const int id = w.live.empty() ? 0 : *std::next(w.live.begin(), pick % w.live.size());
    switch (b % 12) {
      case 0: {  // the operator's T key
        const size_t calls = w.rig.serial.calls.size();
        w.rig.terminal.type("T");
        w.settle();
        if (w.rig.serial.calls.size() == calls) break;
        if (w.last_command() == "TX;")
          w.keyed(0);
        else
          w.unkeyed();
        break;
      }
      case 1:
        if (w.live.size() < 3) {
          w.live.insert(w.next_id);
          w.client(Kind::connected, w.next_id++, "peer");
        }
        break;
      case 2:
        if (id == 0) break;
        w.client(Kind::received, id, "T 1\n");
        w.keyed(id);
        break;
      case 3:
        if (id == 0) break;
        w.client(Kind::received, id, "T 0\n");
        w.unkeyed();
        break;
      case 4:  // quits deliberately: what it holds, it keeps
        if (id == 0) break;
        w.client(Kind::received, id, (b & 0x80) ? "T 1\nq\n" : "q\n");
        if (b & 0x80) w.keyed(id);
        w.live.erase(id);
        break;
      case 5:  // lost: what it held is let go
        if (id == 0) break;
        w.client(Kind::closed, id, "lost");
        w.live.erase(id);
        w.holders.erase(id);
        break;
      case 6:
      case 7:  // the radio's reports, stale or current
        w.rig.receive(b & 0x40 ? info_reply(b & 0x20) : (b & 0x20 ? "TX;" : "RX;"));
        w.settle();
        break;
      case 8:  // the port goes away, or comes back
        if (w.rig.serial.away) w.rig.serial.reconnected = true;
        w.rig.serial.away = !w.rig.serial.away;
        w.settle();
        break;
      case 9: {  // time passes: 0.1 s to 12.8 s
        const int64_t since = w.on_air_since();
        w.rig.clock.mono_ms += 100 * (1 + (b >> 4) % 128 / 16 * 16 + (b >> 5));
        const bool limit = since >= 0 && w.rig.clock.mono_ms >= since + LIMIT_MS;
        w.settle();
        if (limit) w.unkeyed();
        break;
      }
      case 10:
        if (b & 0x10) {
          w.rig.serial.away = false;
          w.rig.serial.reconnected = true;
          w.settle();
          hf::shut_down(w.rig.c, 0);
          w.unkeyed();
        }
        break;
      default:
        w.settle();
        break;
    }
  }
  if (!w.rig.c.ended && w.rig.serial.away) {
    w.rig.serial.away = false;
    w.rig.serial.reconnected = true;
    w.settle();
  }
  // A transmission that outlived the limit was switched off by it.
  if (const int64_t since = w.on_air_since(); since >= 0 && w.rig.clock.mono_ms >= since + LIMIT_MS)
    w.unkeyed();
  if (w.holders.empty() && w.last_word() == "TX;") std::abort();
  return 0;
}

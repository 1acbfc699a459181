// Hamlib's calls for the rig-control link. Each read and each change is made only where the
// model's capabilities have it (rig_caps, rig_has_get_func and the rest); a reading that failed
// is left out of the report, so the panel shows it as unknown.
#include "platform/hamlib_rig.h"

#include <hamlib/rig.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/trace.h"
#include "platform/uucp_lock.h"

namespace hf {
namespace {

// Hamlib writes its own diagnostics to stderr, which is the panel's terminal: silenced once,
// before the first call.
void quiet_hamlib() {
  static const bool done = [] {
    rig_set_debug(RIG_DEBUG_NONE);
    return true;
  }();
  (void)done;
}

// A call the radio did not answer: its timeout passed, or the port failed.
bool unanswered(int rc) {
  return rc == -RIG_ETIMEOUT || rc == -RIG_EIO || rc == -RIG_EPROTO || rc == -RIG_BUSERROR;
}

vfo_t to_hamlib(RigVfo vfo) {
  switch (vfo) {
    case RigVfo::a:
      return RIG_VFO_A;
    case RigVfo::b:
      return RIG_VFO_B;
    case RigVfo::memory:
      return RIG_VFO_MEM;
    case RigVfo::current:
      break;
  }
  return RIG_VFO_CURR;
}

std::optional<RigVfo> from_hamlib(vfo_t vfo) {
  if (vfo == RIG_VFO_A || vfo == RIG_VFO_MAIN || vfo == RIG_VFO_MAIN_A) return RigVfo::a;
  if (vfo == RIG_VFO_B || vfo == RIG_VFO_SUB || vfo == RIG_VFO_MAIN_B) return RigVfo::b;
  if (vfo == RIG_VFO_MEM) return RigVfo::memory;
  return std::nullopt;
}

// The function behind a switch; scanning has none (it is started and stopped with rig_scan).
setting_t function_of(RigSwitch what) {
  switch (what) {
    case RigSwitch::lock:
      return RIG_FUNC_LOCK;
    case RigSwitch::rit:
      return RIG_FUNC_RIT;
    case RigSwitch::xit:
      return RIG_FUNC_XIT;
    case RigSwitch::scan:
      break;
  }
  return RIG_FUNC_NONE;
}

class HamlibRig final : public RigBackend {
 public:
  HamlibRig(const HamlibRigConfig& config, RIG* rig) : config_(config), rig_(rig) {}
  ~HamlibRig() override {
    if (rig_ != nullptr) rig_cleanup(rig_);
  }

  bool open(std::string& error) override {
    const rig_caps* caps = rig_->caps;
    std::string path = config_.device;
    if (path.rfind("tcp:", 0) == 0) path = path.substr(4);
    set_conf("rig_pathname", path);
    if (caps->port_type == RIG_PORT_SERIAL && config_.device.rfind("tcp:", 0) != 0) {
      const LineSettings& line = config_.line;
      auto given = [&](int index) { return (config_.line_given & (1u << index)) != 0; };
      if (given(0)) set_conf("serial_speed", std::to_string(line.baud));
      if (given(1)) set_conf("stop_bits", std::to_string(line.stop_bits));
      if (given(2)) set_conf("serial_handshake", line.rtscts ? "Hardware" : "None");
      if (given(3)) set_conf("dtr_state", line.dtr ? "ON" : "OFF");
      if (given(4) && !line.rtscts) set_conf("rts_state", line.rts ? "ON" : "OFF");
    }
    // A model that keys itself through its own commands but names no way to key: its commands.
    if (caps->ptt_type == RIG_PTT_NONE && caps->set_ptt != nullptr) set_conf("ptt_type", "RIG");
    // A serial device is shared with other programs as the native link shares it: by its UUCP
    // lock (Hamlib takes none).
    if (caps->port_type == RIG_PORT_SERIAL && config_.device.rfind("tcp:", 0) != 0) {
      const std::string file = lock_file_for(config_.lock_dir, config_.device);
      const LockResult lock = take_lock(config_.lock_dir, file);
      if (lock == LockResult::BUSY) {
        error = "in use by another program (its lock " + file + ")";
        return false;
      }
      if (lock == LockResult::LOCKED) {
        lock_.store(hold_lock(file));
        if (lock_.load() == NO_HELD_LOCK) lock_file_ = file;  // removed by close() alone
        if (abandoned_.load()) hf::release_lock(lock_.exchange(NO_HELD_LOCK));
      }
    }
    const int rc = traced("open " + path + " (Hamlib model " + std::to_string(config_.model) + ")",
                          [&] { return rig_open(rig_); });
    if (rc != RIG_OK) {
      error = rigerror2(rc);
      release_lock();
      return false;
    }
    open_ = true;
    cache_ms_ = std::min({rig_get_cache_timeout_ms(rig_, HAMLIB_CACHE_FREQ),
                          rig_get_cache_timeout_ms(rig_, HAMLIB_CACHE_MODE),
                          rig_get_cache_timeout_ms(rig_, HAMLIB_CACHE_PTT)});
    // A little less than Hamlib's own, which it counts from a moment before its call returns.
    copy_time_ = std::chrono::milliseconds(std::max(0, cache_ms_ - CACHE_MARGIN_MS));
    return true;
  }

  RigAbilities abilities() override {
    const rig_caps* caps = rig_->caps;
    const rig_state& state = rig_->state;
    RigAbilities a;
    a.known = true;
    a.set_freq = caps->set_freq != nullptr;
    a.step_freq = (caps->set_freq != nullptr && caps->get_freq != nullptr) ||
                  (rig_has_vfo_op(rig_, RIG_OP_UP) != 0 && rig_has_vfo_op(rig_, RIG_OP_DOWN) != 0);
    a.set_mode = caps->set_mode != nullptr;
    for (int bit = 0; bit < 64; ++bit) {
      const rmode_t mode = rmode_t{1} << bit;
      if ((state.mode_list & mode) == 0) continue;
      const char* name = rig_strrmode(mode);
      if (name != nullptr && *name != '\0') a.modes += std::string(name) + " ";
    }
    const int ab = RIG_VFO_A | RIG_VFO_B;
    a.set_vfo_a_b = caps->set_vfo != nullptr && (state.vfo_list & ab) == ab;
    a.set_vfo_memory = caps->set_vfo != nullptr && (state.vfo_list & RIG_VFO_MEM) != 0;
    a.set_mem = caps->set_mem != nullptr;
    a.copy_channel = caps->get_channel != nullptr && caps->set_freq != nullptr;
    a.set_ptt = caps->set_ptt != nullptr;
    a.set_split = caps->set_split_vfo != nullptr;
    a.set_lock = rig_has_set_func(rig_, RIG_FUNC_LOCK) != 0;
    a.set_rit = rig_has_set_func(rig_, RIG_FUNC_RIT) != 0;
    a.set_xit = rig_has_set_func(rig_, RIG_FUNC_XIT) != 0;
    a.set_scan = caps->scan != nullptr && rig_has_scan(rig_, RIG_SCAN_VFO) != 0 &&
                 rig_has_scan(rig_, RIG_SCAN_STOP) != 0;
    a.rit_offset = caps->set_rit != nullptr && caps->get_rit != nullptr;
    return a;
  }

  RigReport perform(const RigRequest& request) override {
    RigReport report;
    report.answered = true;
    int rc = RIG_OK;
    // What a change did is read in full.
    if (request.op != RigOp::read_state) {
      polls_since_full_ = FULL_EVERY;
      copies_at_.reset();
    }
    switch (request.op) {
      case RigOp::read_state:
        poll(report);
        return report;
      case RigOp::step_freq:
        rc = step_freq(request);
        break;
      case RigOp::set_freq:
        rc = set_freq(to_hamlib(request.vfo), static_cast<freq_t>(request.hz));
        break;
      case RigOp::set_mode:
        rc = set_mode(RIG_VFO_CURR, rig_parse_mode(request.mode.c_str()));
        break;
      case RigOp::set_vfo:
        rc = traced(std::string("set_vfo ") + rig_strvfo(to_hamlib(request.vfo)),
                    [&] { return rig_set_vfo(rig_, to_hamlib(request.vfo)); });
        break;
      case RigOp::set_mem:
        rc = traced("set_mem " + std::to_string(request.value),
                    [&] { return rig_set_mem(rig_, RIG_VFO_CURR, request.value); });
        break;
      case RigOp::copy_channel:
        rc = copy_channel(request, report);
        break;
      case RigOp::set_ptt:
        rc = traced(request.value != 0 ? "set_ptt ON" : "set_ptt OFF", [&] {
          return rig_set_ptt(rig_, RIG_VFO_CURR, request.value != 0 ? RIG_PTT_ON : RIG_PTT_OFF);
        });
        break;
      case RigOp::set_split:
        rc = set_split(request.value != 0);
        break;
      case RigOp::set_switch:
        if (request.what == RigSwitch::scan)
          rc = traced(request.value != 0 ? "scan VFO" : "scan STOP", [&] {
            return rig_scan(rig_, RIG_VFO_CURR, request.value != 0 ? RIG_SCAN_VFO : RIG_SCAN_STOP,
                            0);
          });
        else
          rc = traced(std::string("set_func ") + rig_strfunc(function_of(request.what)) + " " +
                          std::to_string(request.value),
                      [&] {
                        return rig_set_func(rig_, RIG_VFO_CURR, function_of(request.what),
                                            request.value);
                      });
        break;
      case RigOp::step_rit: {
        shortfreq_t rit = 0;
        rc = get_rit(rit);
        if (rc == RIG_OK) rc = set_rit(rit + static_cast<shortfreq_t>(request.hz));
        break;
      }
      case RigOp::clear_rit:
        rc = set_rit(0);
        break;
    }
    if (unanswered(rc)) {
      report.answered = false;
    } else if (rc != RIG_OK && report.refused.empty()) {
      report.refused = rigerror2(rc);
    }
    return report;
  }

  void close() override {
    if (open_) traced("close", [&] { return rig_close(rig_); });
    open_ = false;
    release_lock();
  }

  // The lock file goes now, whatever call the worker is stuck in (a later close() leaves it be).
  void abandon() override {
    abandoned_.store(true);
    hf::release_lock(lock_.exchange(NO_HELD_LOCK));
  }

  // "COM1 /dev/ttyUSB0, Hamlib 1021": short enough that row 24's notices about it fit.
  std::string description() const override {
    return config_.port_name + " " + config_.device + ", Hamlib " + std::to_string(config_.model);
  }

 private:
  void set_conf(const char* name, const std::string& value) {
    const token_t token = rig_token_lookup(rig_, name);
    if (token != RIG_CONF_END) rig_set_conf(rig_, token, value.c_str());
  }

  // One call to Hamlib, traced (--trace) as a line before it, what is asked (so that a call that
  // never comes back shows what it waits for), and a line after it, what came back: " = value"
  // (shown), ": OK", or Hamlib's reason and code.
  int traced(const std::string& asked, const std::function<int()>& call,
             const std::function<std::string()>& shown = {}) {
    Trace* trace = config_.trace;
    if (trace == nullptr) return call();
    trace->note(config_.port_name.c_str(), '>', asked);
    const int rc = call();
    std::string result = asked;
    if (rc != RIG_OK) {
      std::string reason = rigerror2(rc);
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
      result += ": " + reason + " (Hamlib " + std::to_string(rc) + ")";
    } else {
      result += shown ? " = " + shown() : ": OK";
    }
    trace->note(config_.port_name.c_str(), '<', result);
    return rc;
  }

  int get_freq(vfo_t vfo, freq_t& hz) {
    return traced(
        std::string("get_freq ") + rig_strvfo(vfo), [&] { return rig_get_freq(rig_, vfo, &hz); },
        [&] { return std::to_string(static_cast<int64_t>(hz)); });
  }
  int set_freq(vfo_t vfo, freq_t hz) {
    return traced(
        std::string("set_freq ") + rig_strvfo(vfo) + " " + std::to_string(static_cast<int64_t>(hz)),
        [&] { return rig_set_freq(rig_, vfo, hz); });
  }
  int set_mode(vfo_t vfo, rmode_t mode) {
    return traced(std::string("set_mode ") + rig_strvfo(vfo) + " " + rig_strrmode(mode),
                  [&] { return rig_set_mode(rig_, vfo, mode, RIG_PASSBAND_NOCHANGE); });
  }
  int get_rit(shortfreq_t& rit) {
    return traced(
        "get_rit", [&] { return rig_get_rit(rig_, RIG_VFO_CURR, &rit); },
        [&] { return std::to_string(rit); });
  }
  int set_rit(shortfreq_t rit) {
    return traced("set_rit " + std::to_string(rit),
                  [&] { return rig_set_rit(rig_, RIG_VFO_CURR, rit); });
  }

  // One poll. What the dial, the mode key and the PTT change at the radio, the frequency of the
  // VFO in use, the mode and whether it transmits, is read every poll; the rest only every
  // FULL_EVERY-th poll, after any change the panel asked for and after a poll the radio did not
  // answer, and carried over from that reading in between: the panel's other fields are never
  // older than a few polls.
  //
  // Hamlib keeps what it read for its cache time (500 ms unless set otherwise) and answers a read
  // asked again sooner with that copy, without asking the radio. A poll that soon after the last
  // reading of the frequency, the mode and the PTT would get only those copies back: it gives the
  // last reading again without calling Hamlib at all (at the default 500 ms poll every other one),
  // which spares Hamlib's own work per call; the radio is asked as often as it would be. The time
  // is counted from the frequency's read, which Hamlib stamps a moment before it returns; a mode
  // or PTT that Hamlib itself answered from an older copy in that reading may so be given once
  // more, never older than the poll interval and the cache time together.
  void poll(RigReport& r) {
    const bool full = !have_full_ || ++polls_since_full_ >= FULL_EVERY;
    const Clock::time_point now = Clock::now();
    if (!full && copies_at_ && now - *copies_at_ < copy_time_) {
      r = last_full_;
      r.answered = true;
      if (config_.trace != nullptr)
        config_.trace->note(
            config_.port_name.c_str(), '<',
            "poll: the last reading again, " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - *copies_at_)
                        .count()) +
                " ms old (Hamlib's cache time " + std::to_string(cache_ms_) + " ms)");
      return;
    }
    copies_at_.reset();
    if (full) {
      read_state(r);
      have_full_ = r.answered;
      polls_since_full_ = 0;
      if (have_full_) last_full_ = r;
      return;
    }
    const rig_caps* caps = rig_->caps;
    r = last_full_;
    r.answered = true;
    bool copies = caps->get_freq != nullptr;  // each read came back with Hamlib's copy kept
    Clock::time_point freq_read_at{};
    if (caps->get_freq != nullptr) {
      freq_t hz = 0;
      const int rc = get_freq(RIG_VFO_CURR, hz);
      freq_read_at = Clock::now();
      copies = copies && rc == RIG_OK;
      if (unanswered(rc)) r.answered = false;
      std::optional<int64_t> read;
      if (rc == RIG_OK) read = static_cast<int64_t>(hz);
      r.freq_hz = read;
      // The VFO in use shows the same reading in its own box.
      if (r.vfo == RigVfo::a && r.vfo_a_hz) r.vfo_a_hz = read;
      if (r.vfo == RigVfo::b && r.vfo_b_hz) r.vfo_b_hz = read;
    }
    if (caps->get_mode != nullptr && r.answered) {
      rmode_t mode = RIG_MODE_NONE;
      pbwidth_t width = 0;
      const int rc = traced(
          "get_mode", [&] { return rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width); },
          [&] { return std::string(rig_strrmode(mode)) + " " + std::to_string(width); });
      copies = copies && rc == RIG_OK;
      if (unanswered(rc)) r.answered = false;
      r.mode.reset();
      if (rc == RIG_OK && mode != RIG_MODE_NONE) r.mode = rig_strrmode(mode);
    }
    // The transmitter's state is never a few polls old: the radio may be keyed at its own PTT.
    if (r.answered) copies = read_ptt(r) && copies;
    if (r.answered && copies) copies_at_ = freq_read_at;
    if (r.answered) {
      last_full_.ptt = r.ptt;
      last_full_.freq_hz = r.freq_hz;
      last_full_.vfo_a_hz = r.vfo_a_hz;
      last_full_.vfo_b_hz = r.vfo_b_hz;
      last_full_.mode = r.mode;
    } else {
      // What the radio did not answer is not shown: the next poll reads it all again.
      r = RigReport{};
      have_full_ = false;
    }
  }

  // Whether the radio transmits, where the model reads it; false when that read failed.
  bool read_ptt(RigReport& r) {
    if (rig_->caps->get_ptt == nullptr) return true;
    ptt_t ptt = RIG_PTT_OFF;
    const int rc = traced(
        "get_ptt", [&] { return rig_get_ptt(rig_, RIG_VFO_CURR, &ptt); },
        [&] { return ptt != RIG_PTT_OFF ? "ON" : "OFF"; });
    if (unanswered(rc)) r.answered = false;
    r.ptt.reset();
    if (rc == RIG_OK) r.ptt = ptt != RIG_PTT_OFF;
    return rc == RIG_OK;
  }

  // Each reading the model has; the first one the radio does not answer ends the poll (the rest
  // would only wait out their own timeouts).
  void read_state(RigReport& r) {
    const rig_caps* caps = rig_->caps;
    int rc = RIG_OK;
    auto ok = [&](int code) {
      if (unanswered(code)) r.answered = false;
      return code == RIG_OK;
    };
    if (caps->get_vfo != nullptr) {
      vfo_t vfo = RIG_VFO_NONE;
      rc = traced(
          "get_vfo", [&] { return rig_get_vfo(rig_, &vfo); }, [&] { return rig_strvfo(vfo); });
      if (ok(rc)) r.vfo = from_hamlib(vfo);
      if (!r.answered) return;
    }
    bool copies = caps->get_freq != nullptr;  // as in poll()
    Clock::time_point freq_read_at{};
    if (caps->get_freq != nullptr) {
      freq_t hz = 0;
      const bool read = ok(get_freq(RIG_VFO_CURR, hz));
      freq_read_at = Clock::now();
      copies = read;
      if (read) r.freq_hz = static_cast<int64_t>(hz);
      if (!r.answered) return;
      // The other VFO only where the model reads it without switching to it; the one in use
      // has just been read.
      if (reads_each_vfo()) {
        if (r.vfo == RigVfo::a) {
          r.vfo_a_hz = r.freq_hz;
        } else if (ok(get_freq(RIG_VFO_A, hz))) {
          r.vfo_a_hz = static_cast<int64_t>(hz);
        }
        if (!r.answered) return;
        if (r.vfo == RigVfo::b) {
          r.vfo_b_hz = r.freq_hz;
        } else if (ok(get_freq(RIG_VFO_B, hz))) {
          r.vfo_b_hz = static_cast<int64_t>(hz);
        }
        if (!r.answered) return;
      }
    }
    if (caps->get_mode != nullptr) {
      rmode_t mode = RIG_MODE_NONE;
      pbwidth_t width = 0;
      rc = traced(
          "get_mode", [&] { return rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width); },
          [&] { return std::string(rig_strrmode(mode)) + " " + std::to_string(width); });
      copies = copies && rc == RIG_OK;
      if (ok(rc) && mode != RIG_MODE_NONE) r.mode = rig_strrmode(mode);
      if (!r.answered) return;
    }
    if (caps->get_split_vfo != nullptr) {
      split_t split = RIG_SPLIT_OFF;
      vfo_t tx = RIG_VFO_NONE;
      rc = traced(
          "get_split_vfo", [&] { return rig_get_split_vfo(rig_, RIG_VFO_CURR, &split, &tx); },
          [&] { return std::string(split == RIG_SPLIT_ON ? "ON " : "OFF ") + rig_strvfo(tx); });
      if (ok(rc)) {
        r.split = split == RIG_SPLIT_ON;
        if (split == RIG_SPLIT_ON) r.tx_vfo = from_hamlib(tx);
      }
      if (!r.answered) return;
    }
    copies = read_ptt(r) && copies;
    if (!r.answered) return;
    if (copies) copies_at_ = freq_read_at;
    if (caps->get_rit != nullptr) {
      shortfreq_t rit = 0;
      if (ok(get_rit(rit))) r.rit_hz = rit;
      if (!r.answered) return;
    }
    read_switch(RIG_FUNC_RIT, r.rit_on, r);
    read_switch(RIG_FUNC_XIT, r.xit_on, r);
    read_switch(RIG_FUNC_LOCK, r.lock_on, r);
    // Whether the radio scans, Hamlib cannot read: scan_on stays unknown.
    if (caps->get_mem != nullptr && r.answered) {
      int channel = 0;
      rc = traced(
          "get_mem", [&] { return rig_get_mem(rig_, RIG_VFO_CURR, &channel); },
          [&] { return std::to_string(channel); });
      if (ok(rc)) r.channel = channel;
    }
  }

  // Whether a VFO's frequency can be read without switching to it. A rigctld reached over the
  // network addresses a VFO only in its VFO mode (rigctld -o); otherwise it answers every read
  // with the current VFO's frequency.
  bool reads_each_vfo() const {
    if ((rig_->caps->targetable_vfo & RIG_TARGETABLE_FREQ) == 0) return false;
    return rig_->caps->rig_model != RIG_MODEL_NETRIGCTL || rig_->state.vfo_opt != 0;
  }

  void read_switch(setting_t function, std::optional<bool>& into, RigReport& r) {
    if (!r.answered || rig_has_get_func(rig_, function) == 0) return;
    int on = 0;
    const int rc = traced(
        std::string("get_func ") + rig_strfunc(function),
        [&] { return rig_get_func(rig_, RIG_VFO_CURR, function, &on); },
        [&] { return std::to_string(on); });
    if (unanswered(rc)) r.answered = false;
    if (rc == RIG_OK) into = on != 0;
  }

  // Up or down by the radio's tuning step (the panel's where the radio has none), from the
  // frequency read; the radio's own up/down where it cannot be read or set.
  int step_freq(const RigRequest& request) {
    const rig_caps* caps = rig_->caps;
    if (caps->get_freq == nullptr || caps->set_freq == nullptr)
      return traced(request.value > 0 ? "vfo_op UP" : "vfo_op DOWN", [&] {
        return rig_vfo_op(rig_, RIG_VFO_CURR, request.value > 0 ? RIG_OP_UP : RIG_OP_DOWN);
      });
    freq_t hz = 0;
    int rc = get_freq(RIG_VFO_CURR, hz);
    if (rc != RIG_OK) return rc;
    shortfreq_t step = 0;
    if (caps->get_ts == nullptr ||
        traced(
            "get_ts", [&] { return rig_get_ts(rig_, RIG_VFO_CURR, &step); },
            [&] { return std::to_string(step); }) != RIG_OK ||
        step <= 0)
      step = static_cast<shortfreq_t>(request.hz);
    const freq_t next = hz + static_cast<freq_t>(request.value > 0 ? step : -step);
    return set_freq(RIG_VFO_CURR, std::max<freq_t>(next, 0));
  }

  int copy_channel(const RigRequest& request, RigReport& report) {
    channel_t channel{};
    channel.channel_num = request.value;
    channel.vfo = RIG_VFO_MEM;
    int rc = traced(
        "get_channel " + std::to_string(request.value),
        [&] { return rig_get_channel(rig_, RIG_VFO_MEM, &channel, 1); },
        [&] {
          const std::string mode = rig_strrmode(channel.mode);
          return std::to_string(static_cast<int64_t>(channel.freq)) +
                 (mode.empty() ? "" : " " + mode);
        });
    if (rc != RIG_OK) return rc;
    if (channel.freq <= 0) {
      report.refused = "memory channel " + std::to_string(request.value) + " is empty";
      return RIG_OK;
    }
    const vfo_t vfo = to_hamlib(request.vfo);
    rc = set_freq(vfo, channel.freq);
    if (rc == RIG_OK && channel.mode != RIG_MODE_NONE && rig_->caps->set_mode != nullptr)
      rc = set_mode(vfo, channel.mode);
    return rc;
  }

  // Split on: transmit on the VFO the radio does not receive on.
  int set_split(bool on) {
    vfo_t rx = RIG_VFO_A;
    if (rig_->caps->get_vfo != nullptr) {
      vfo_t current = RIG_VFO_NONE;
      const int rc = traced(
          "get_vfo", [&] { return rig_get_vfo(rig_, &current); },
          [&] { return rig_strvfo(current); });
      if (rc == RIG_OK && from_hamlib(current) == RigVfo::b) rx = RIG_VFO_B;
    }
    const vfo_t tx = rx == RIG_VFO_A ? RIG_VFO_B : RIG_VFO_A;
    return traced(std::string("set_split_vfo ") + (on ? "ON " : "OFF ") + rig_strvfo(on ? tx : rx),
                  [&] {
                    return rig_set_split_vfo(rig_, RIG_VFO_CURR, on ? RIG_SPLIT_ON : RIG_SPLIT_OFF,
                                             on ? tx : rx);
                  });
  }

  void release_lock() {
    hf::release_lock(lock_.exchange(NO_HELD_LOCK));
    if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
    lock_file_.clear();
  }

  static constexpr int FULL_EVERY = 4;  // polls: one reads everything, the others carry it over
  static constexpr int CACHE_MARGIN_MS = 10;
  using Clock = std::chrono::steady_clock;

  HamlibRigConfig config_;
  RIG* rig_;
  bool open_ = false;
  bool have_full_ = false;  // last_full_ holds an answered full reading
  int polls_since_full_ = 0;
  RigReport last_full_;
  int cache_ms_ = 0;             // Hamlib's cache time for the frequency, the mode and the PTT
  Clock::duration copy_time_{};  // a poll this soon after copies_at_ gets only Hamlib's copies
  // When the last reading of the frequency, the mode and the PTT, all answered, came back (from
  // the frequency's read: the others were asked after it).
  std::optional<Clock::time_point> copies_at_;
  // Ours while the radio is open: held (so that an ending that leaves the worker behind, or a
  // crash, removes it too), or by name where the process holds too many.
  std::atomic<HeldLockId> lock_{NO_HELD_LOCK};
  std::atomic<bool> abandoned_{false};
  std::string lock_file_;
};

struct ModeRow {
  unsigned number;
  std::string maker;
  std::string model;
  std::string status;
};

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

int collect_model(const rig_caps* caps, rig_ptr_t data) {
  auto* rows = static_cast<std::vector<ModeRow>*>(data);
  rows->push_back({static_cast<unsigned>(caps->rig_model), caps->mfg_name ? caps->mfg_name : "",
                   caps->model_name ? caps->model_name : "", rig_strstatus(caps->status)});
  return 1;
}

}  // namespace

std::unique_ptr<RigBackend> make_hamlib_rig(const HamlibRigConfig& config, std::string& error) {
  quiet_hamlib();
  RIG* rig = rig_init(static_cast<rig_model_t>(config.model));
  if (rig == nullptr) {
    error = "Hamlib has no radio model " + std::to_string(config.model) +
            " (hfpanel --list-models lists them)";
    return nullptr;
  }
  return std::make_unique<HamlibRig>(config, rig);
}

int list_hamlib_models(const std::string& word, std::FILE* out) {
  quiet_hamlib();
  rig_load_all_backends();
  std::vector<ModeRow> rows;
  rig_list_foreach(collect_model, &rows);
  std::sort(rows.begin(), rows.end(),
            [](const ModeRow& a, const ModeRow& b) { return a.number < b.number; });
  const std::string wanted = lower(word);
  int listed = 0;
  for (const ModeRow& row : rows) {
    if (!wanted.empty() && lower(row.maker).find(wanted) == std::string::npos &&
        lower(row.model).find(wanted) == std::string::npos)
      continue;
    std::fprintf(out, "%6u  %-22s %-26s %s\n", row.number, row.maker.c_str(), row.model.c_str(),
                 row.status.c_str());
    ++listed;
  }
  return listed;
}

}  // namespace hf

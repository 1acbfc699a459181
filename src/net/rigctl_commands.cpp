// The commands: the radio's modes and VFOs in Hamlib's names, the view of the radio the clients
// share (the panel's state with the values clients set and the radio has not yet reported laid
// over it), each command's handler, and the capabilities dump_state describes.
#include "net/rigctl_commands.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace hf::net {
namespace {

constexpr int64_t MAX_HZ = 30'000'000;
// The panel keeps frequencies as floats: a hertz or two off above 16 MHz.
constexpr int64_t SAME_HZ = 2;

struct ModeInfo {
  uint8_t digit;  // on the radio's MD command
  std::string_view name;
  int passband_hz;
};
constexpr ModeInfo modes[] = {
    {1, "LSB", 2400}, {2, "USB", 2400}, {3, "CW", 500},
    {4, "FM", 12000}, {5, "AM", 6000},  {6, "RTTY", 500},  // the radio's FSK
};

// Hamlib's VFO names this radio has no use for: known words, but not available here.
constexpr std::string_view foreign_vfo_names[] = {"VFOC",  "Main",  "Sub",  "TX",   "MainA",
                                                  "MainB", "MainC", "SubA", "SubB", "SubC",
                                                  "Other", "None",  "Mem",  "VFO"};

const ModeInfo* mode_by_digit(uint8_t digit) {
  for (const ModeInfo& m : modes)
    if (m.digit == digit) return &m;
  return nullptr;
}

const ModeInfo* mode_by_name(std::string_view name) {
  for (const ModeInfo& m : modes)
    if (m.name == name) return &m;
  return nullptr;
}

std::string_view vfo_name(uint8_t function) {
  if (function == 1) return "VFOB";
  if (function == 2) return "MEM";
  return "VFOA";
}

// VFOA, VFOB, MEM, or currVFO/RX for the VFO in use; RIG_EINVAL or RIG_ENAVAIL otherwise.
int parse_vfo(std::string_view name, uint8_t current, uint8_t& function) {
  if (name == "VFOA")
    function = 0;
  else if (name == "VFOB")
    function = 1;
  else if (name == "MEM")
    function = 2;
  else if (name == "currVFO" || name == "RX")
    function = current;
  else {
    for (std::string_view foreign : foreign_vfo_names)
      if (name == foreign) return RIG_ENAVAIL;
    return RIG_EINVAL;
  }
  return RIG_OK;
}

bool parse_int(std::string_view text, long& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A frequency in hertz, integer or real, inside the radio's 0-30 MHz.
int parse_hz(std::string_view text, int64_t& hz) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return RIG_EINVAL;
  if (value < 0.0 || value > static_cast<double>(MAX_HZ)) return RIG_EINVAL;
  hz = std::llround(value);
  return RIG_OK;
}

int64_t to_hz(float mhz) {
  if (!std::isfinite(mhz)) return 0;
  return std::llround(static_cast<double>(mhz) * 1e6);
}

bool same_hz(int64_t a, int64_t b) {
  return a - b <= SAME_HZ && b - a <= SAME_HZ;
}

template <typename T>
bool same_value(T a, T b) {
  return a == b;
}

// Confirms or retires an expected value against what the radio reports now. A report of the
// value set before, in time, may be the radio's late answer to that set (a stale report of this
// value may have confirmed it first): it retires nothing.
template <typename T>
void settle(Expected<T>& e, T reported, int64_t now_ms, bool (*same)(T, T) = same_value<T>) {
  if (!e.active) return;
  if (same(reported, e.value)) {
    e.confirmed = true;
    return;
  }
  const bool late_answer = e.has_earlier && same(reported, e.earlier);
  if ((e.confirmed && !late_answer) || now_ms >= e.deadline_ms) e.active = false;
}

template <typename T>
T shown(const Expected<T>& e, T reported) {
  return e.active ? e.value : reported;
}

template <typename T>
void expect(Expected<T>& e, T value, int64_t now_ms) {
  const bool earlier = e.active && now_ms < e.deadline_ms;
  e = Expected<T>{true, false, value, now_ms + EXPECTED_VALUE_MS, earlier, e.value};
}

bool on_split_transmit(const RadioState& r) {
  return r.split_on == 1 && r.receiving == 0;
}

// What a VFO's frequency is by the radio's reports. On split transmit the radio reports the
// transmitting VFO's frequency as the operating one, and the panel copies it into the VFO in use;
// that VFO's receive frequency is then the one seen before.
int64_t reported_hz(const ClientView& view, const RadioState& r, int vfo) {
  const int64_t hz = to_hz(vfo == 0 ? r.vfo_a_mhz : r.vfo_b_mhz);
  if (on_split_transmit(r) && r.function_select == vfo && view.receive_hz[vfo] >= 0)
    return view.receive_hz[vfo];
  return hz;
}

}  // namespace

uint8_t CommandContext::function() const {
  return shown(hub.view_.function, radio.function_select);
}

int64_t CommandContext::hz(int vfo) const {
  return shown(hub.view_.hz[vfo], reported_hz(hub.view_, radio, vfo));
}

int64_t CommandContext::current_hz() const {
  const uint8_t f = function();
  return f <= 1 ? hz(f) : to_hz(radio.memory_mhz);
}

int CommandContext::tx_vfo() const {
  if (hub.view_.split_tx_vfo >= 0) return hub.view_.split_tx_vfo;
  return function() == 1 ? 0 : 1;
}

uint8_t CommandContext::mode() const {
  return shown(hub.view_.mode, radio.mode);
}

bool CommandContext::split() const {
  return shown(hub.view_.split, radio.split_on == 1);
}

// A client's T 0 is answered at once; otherwise a transmitter the panel keyed is on the air
// until RX; has gone out, whatever the radio reports (it may report only its own front panel,
// or lag behind).
bool CommandContext::transmitting() const {
  const Expected<bool>& e = hub.view_.transmitting;
  if (unkey_owed()) return true;
  if (e.active && !e.value) return false;
  return transmitter_held() || shown(e, radio.receiving == 0);
}

namespace {

Reply values(std::initializer_list<std::pair<std::string_view, std::string>> list) {
  return Reply{RIG_OK, list};
}

Reply failed(int code) {
  return Reply{code, {}};
}

std::string text_of(int64_t n) {
  return std::to_string(n);
}

Reply mode_values(CommandContext& c, std::string_view mode_key, std::string_view width_key) {
  const ModeInfo* m = mode_by_digit(c.mode());
  return values({{mode_key, m ? std::string(m->name) : "None"},
                 {width_key, text_of(m ? m->passband_hz : 0)}});
}

// M and X: the radio has one mode for receiving and transmitting, and no passband to set.
Reply set_mode(CommandContext& c, Args a) {
  const ModeInfo* m = mode_by_name(a[0]);
  long passband = 0;
  if (!parse_int(a[1], passband)) return failed(RIG_EINVAL);
  if (m == nullptr) return failed(RIG_ENAVAIL);
  if (c.mode_locked()) return {};
  c.send(CMD_MD, m->digit, 0.0);
  expect(c.view().mode, m->digit, c.now_ms);
  return {};
}

Reply get_freq(CommandContext& c, Args) {
  return values({{"Frequency", text_of(c.current_hz())}});
}

Reply set_freq(CommandContext& c, Args a) {
  int64_t hz = 0;
  if (const int code = parse_hz(a[0], hz); code != RIG_OK) return failed(code);
  const uint8_t f = c.function();
  if (f > 1) return failed(RIG_ERJCTED);  // a memory channel is not tuned from here
  c.send(f == 0 ? CMD_FA : CMD_FB, 1, static_cast<double>(hz) / 1e6);
  expect(c.view().hz[f], hz, c.now_ms);
  return {};
}

Reply get_mode(CommandContext& c, Args) {
  return mode_values(c, "Mode", "Passband");
}

Reply get_vfo(CommandContext& c, Args) {
  return values({{"VFO", std::string(vfo_name(c.function()))}});
}

Reply set_vfo(CommandContext& c, Args a) {
  uint8_t f = 0;
  if (const int code = parse_vfo(a[0], c.function(), f); code != RIG_OK) return failed(code);
  c.send(CMD_FN, f, 0.0);
  expect(c.view().function, f, c.now_ms);
  return {};
}

Reply get_ptt(CommandContext& c, Args) {
  return values({{"PTT", c.transmitting() ? "1" : "0"}});
}

// 0 receives; 1, 2 (microphone) and 3 (data) all transmit.
Reply set_ptt(CommandContext& c, Args a) {
  long ptt = 0;
  if (!parse_int(a[0], ptt) || ptt < 0 || ptt > 3) return failed(RIG_EINVAL);
  const bool on = ptt != 0;
  c.send(on ? CMD_TX : CMD_RX, 0, 0.0);
  expect(c.view().transmitting, on, c.now_ms);
  c.out.ptt = on;
  return {};
}

Reply get_split_vfo(CommandContext& c, Args) {
  const bool split = c.split();
  const uint8_t tx = split ? static_cast<uint8_t>(c.tx_vfo()) : c.function();
  return values({{"Split", split ? "1" : "0"}, {"TX VFO", std::string(vfo_name(tx))}});
}

// The radio transmits on the VFO not in use when split is on; any VFO it knows is taken.
Reply set_split_vfo(CommandContext& c, Args a) {
  long split = 0;
  uint8_t tx = 0;
  if (!parse_int(a[0], split) || split < 0 || split > 1) return failed(RIG_EINVAL);
  const int code = parse_vfo(a[1], c.function(), tx);
  if (code == RIG_EINVAL) return failed(code);
  c.view().split_tx_vfo = split == 1 && code == RIG_OK && tx <= 1 && tx != c.function() ? tx : -1;
  c.send(CMD_SP, static_cast<int16_t>(split), 0.0);
  expect(c.view().split, split == 1, c.now_ms);
  return {};
}

Reply get_split_freq(CommandContext& c, Args) {
  return values({{"TX Frequency", text_of(c.hz(c.tx_vfo()))}});
}

// The other VFO is set and then asked for; the radio's report of it is drawn on the panel with
// the next information reply, which is asked for too.
Reply set_split_freq(CommandContext& c, Args a) {
  int64_t hz = 0;
  if (const int code = parse_hz(a[0], hz); code != RIG_OK) return failed(code);
  const int vfo = c.tx_vfo();
  const CommandCode code = vfo == 0 ? CMD_FA : CMD_FB;
  c.send(code, 1, static_cast<double>(hz) / 1e6);
  c.send(code, 0, 0.0);
  c.send(CMD_IF, 0, 0.0);
  expect(c.view().hz[vfo], hz, c.now_ms);
  return {};
}

Reply get_split_mode(CommandContext& c, Args) {
  return mode_values(c, "TX Mode", "TX Passband");
}

Reply get_powerstat(CommandContext&, Args) {
  return values({{"Power Status", "1"}});
}

Reply set_powerstat(CommandContext&, Args a) {
  long on = 0;
  if (!parse_int(a[0], on)) return failed(RIG_EINVAL);
  return on == 1 ? Reply{} : failed(RIG_ENAVAIL);  // the radio is not switched from here
}

Reply chk_vfo(CommandContext&, Args) {
  return values({{"ChkVFO", "0"}});
}

Reply dump_state(CommandContext&, Args) {
  Reply r;
  const std::string text = dump_state_text();
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find('\n', begin);
    r.values.emplace_back("", text.substr(begin, end - begin));
    begin = end + 1;
  }
  return r;
}

Reply get_lock_mode(CommandContext& c, Args) {
  return values({{"Locked", c.mode_locked() ? "1" : "0"}});
}

Reply set_lock_mode(CommandContext& c, Args a) {
  long locked = 0;
  if (!parse_int(a[0], locked) || locked < 0 || locked > 1) return failed(RIG_EINVAL);
  c.set_mode_locked(locked == 1);
  return {};
}

Reply get_vfo_info(CommandContext& c, Args a) {
  uint8_t f = 0;
  if (const int code = parse_vfo(a[0], c.function(), f); code != RIG_OK) return failed(code);
  const ModeInfo* m = mode_by_digit(c.mode());
  const int64_t hz = f <= 1 ? c.hz(f) : to_hz(c.radio.memory_mhz);
  return values({{"Freq", text_of(hz)},
                 {"Mode", m ? std::string(m->name) : "None"},
                 {"Width", text_of(m ? m->passband_hz : 0)},
                 {"Split", c.split() ? "1" : "0"},
                 {"SatMode", "0"}});
}

Reply quit(CommandContext& c, Args) {
  c.out.quit = true;
  return {};
}

constexpr CommandRow command_specs[] = {
    {'f', "get_freq", 0, get_freq, Form::get},
    {'F', "set_freq", 1, set_freq, Form::set},
    {'m', "get_mode", 0, get_mode, Form::get},
    {'M', "set_mode", 2, set_mode, Form::set},
    {'v', "get_vfo", 0, get_vfo, Form::get},
    {'V', "set_vfo", 1, set_vfo, Form::set},
    {'t', "get_ptt", 0, get_ptt, Form::get},
    {'T', "set_ptt", 1, set_ptt, Form::set},
    {'s', "get_split_vfo", 0, get_split_vfo, Form::get},
    {'S', "set_split_vfo", 2, set_split_vfo, Form::set},
    {'i', "get_split_freq", 0, get_split_freq, Form::get},
    {'I', "set_split_freq", 1, set_split_freq, Form::set},
    {'x', "get_split_mode", 0, get_split_mode, Form::get},
    {'X', "set_split_mode", 2, set_mode, Form::set},
    {'q', "quit", 0, quit, Form::silent},
    {'Q', "exit", 0, quit, Form::silent},
    {'\0', "get_powerstat", 0, get_powerstat, Form::get},
    {'\0', "set_powerstat", 1, set_powerstat, Form::set},
    {'\0', "chk_vfo", 0, chk_vfo, Form::get},
    {'\0', "dump_state", 0, dump_state, Form::get},
    {'\0', "get_lock_mode", 0, get_lock_mode, Form::get_rprt},
    {'\0', "set_lock_mode", 1, set_lock_mode, Form::set},
    {'\0', "get_vfo_info", 1, get_vfo_info, Form::get},
};

}  // namespace

const CommandRow* find_short(char name) {
  for (const CommandRow& s : command_specs)
    if (s.short_name == name && name != '\0') return &s;
  return nullptr;
}

const CommandRow* find_long(std::string_view name) {
  for (const CommandRow& s : command_specs)
    if (s.long_name == name) return &s;
  return nullptr;
}

void settle_view(ClientView& v, const RadioState& radio, int64_t now_ms) {
  if (!on_split_transmit(radio)) {
    v.receive_hz[0] = to_hz(radio.vfo_a_mhz);
    v.receive_hz[1] = to_hz(radio.vfo_b_mhz);
  }
  settle(v.function, radio.function_select, now_ms);
  for (int vfo = 0; vfo < 2; ++vfo) settle(v.hz[vfo], reported_hz(v, radio, vfo), now_ms, same_hz);
  settle(v.mode, radio.mode, now_ms);
  settle(v.split, radio.split_on == 1, now_ms);
  if (v.split_reported && radio.split_on != 1) v.split_tx_vfo = -1;  // split is off for good
  v.split_reported = radio.split_on == 1;
  settle(v.transmitting, radio.receiving == 0, now_ms);
}

void expect_receive(ClientView& view, int64_t now_ms) {
  expect(view.transmitting, false, now_ms);
}

std::string dump_state_text() {
  return "1\n"                                           // protocol version
         "2\n"                                           // model
         "0\n"                                           // ITU region (unused)
         "0 30000000 0x3f -1 -1 0x10000003 0x0\n"        // receive: 0-30 MHz, all modes, A B MEM
         "0 0 0 0 0 0 0\n"                               //
         "0 30000000 0x3f 5000 100000 0x10000003 0x0\n"  // transmit, 5-100 W
         "0 0 0 0 0 0 0\n"                               //
         "0x3f 10\n"                                     // tuning step
         "0 0\n"                                         //
         "0xc 2400\n"                                    // filters: SSB
         "0x12 500\n"                                    // CW, RTTY
         "0x1 6000\n"                                    // AM
         "0x20 12000\n"                                  // FM
         "0 0\n"                                         //
         "9990\n"                                        // max RIT
         "9990\n"                                        // max XIT
         "0\n"                                           // max IF shift
         "0\n"                                           // announces
         "\n"                                            // preamps
         "\n"                                            // attenuators
         "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n"                // functions, levels, parameters
         "vfo_ops=0x0\n"
         "ptt_type=0x1\n"
         "targetable_vfo=0x0\n"
         "has_set_vfo=1\n"
         "has_get_vfo=1\n"
         "has_set_freq=1\n"
         "has_get_freq=1\n"
         "done\n";
}

}  // namespace hf::net

// The commands: the radio's modes and VFOs in Hamlib's names, the view of the radio the clients
// share (the panel's state with the values clients set and the radio has not yet reported laid
// over it), each command's handler, and the capabilities dump_state describes.
#include "net/rigctl_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "net/hamlib_modes.h"

namespace hf::net {
namespace {

// The panel keeps frequencies as floats: a hertz or two off above 16 MHz.
constexpr int64_t SAME_HZ = 2;

// Hamlib's VFO names this radio has no use for: known words, but not available here.
constexpr std::string_view foreign_vfo_names[] = {"VFOC", "MainA", "MainB", "MainC", "SubA",
                                                  "SubB", "SubC",  "Other", "None",  "VFO"};

std::string_view vfo_name(uint8_t function) {
  if (function == 1) return "VFOB";
  if (function == 2) return "MEM";
  return "VFOA";
}

bool parse_int(std::string_view text, long& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A frequency in hertz, integer or real, inside the radio's range.
int parse_hz(std::string_view text, const FrequencyRange& range, int64_t& hz) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return RIG_EINVAL;
  if (value < static_cast<double>(range.min_hz) || value > static_cast<double>(range.max_hz))
    return RIG_EINVAL;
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

// Confirms or retires an expected value against what the radio reports now. A report of a value
// set before, in time, may be the radio's late answer to that set (a stale report of this value
// may have confirmed it first): it retires nothing, so that reads never go back through the
// radio's lagging reports of a burst.
template <typename T>
void settle(Expected<T>& e, T reported, int64_t now_ms, bool (*same)(T, T) = same_value<T>) {
  if (!e.active) return;
  if (same(reported, e.value)) {
    e.confirmed = true;
    return;
  }
  bool late_answer = false;
  for (int i = 0; i < e.earlier_count; ++i)
    late_answer = late_answer || same(reported, e.earlier[i]);
  if ((e.confirmed && !late_answer) || now_ms >= e.deadline_ms) e.active = false;
}

template <typename T>
T shown(const Expected<T>& e, T reported) {
  return e.active ? e.value : reported;
}

template <typename T>
void expect(Expected<T>& e, T value, int64_t now_ms) {
  Expected<T> next{true, false, value, now_ms + EXPECTED_VALUE_MS};
  if (e.active && now_ms < e.deadline_ms) {
    const int keep = std::min(e.earlier_count, Expected<T>::EARLIER - 1);
    for (int i = 0; i < keep; ++i) next.earlier[i] = e.earlier[e.earlier_count - keep + i];
    next.earlier[keep] = e.value;
    next.earlier_count = keep + 1;
  }
  e = next;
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

// The radio moves its RIT/XIT offset 10 Hz a command; a set is carried out as that many steps
// from the offset in force, with RC; first where clearing it makes the way shorter.
constexpr int64_t OFFSET_STEP_HZ = 10;
constexpr int64_t MAX_OFFSET_HZ = 9990;
// Steps at most for one set of the offset, so that a set stays within the commands that may wait.
constexpr int64_t MAX_OFFSET_STEPS = 32;

int64_t reported_offset_hz(const RadioState& r) {
  if (!std::isfinite(r.rit_khz)) return 0;
  return std::llround(static_cast<double>(r.rit_khz) * 1000.0);
}

// The mode name this client reads: the one it set, while the radio is in the mode that carries it
// out; else the radio's own.
HamlibMode mode_of(CommandContext& c) {
  const RadioModel& model = model_of(c.radio);
  const uint8_t digit = c.mode();
  HamlibMode m{"None", digit, 0, true};
  if (!c.session.mode_name.empty() && c.session.mode_digit == digit &&
      hamlib_mode_by_name(model, c.session.mode_name, m))
    return m;
  hamlib_mode_by_digit(model, digit, m);
  return m;
}

Reply mode_values(CommandContext& c, std::string_view mode_key, std::string_view width_key) {
  const HamlibMode m = mode_of(c);
  return values({{mode_key, std::string(m.name)}, {width_key, text_of(m.passband_hz)}});
}

// The radio has one mode for receiving and transmitting, and no passband to set.
int set_mode_named(CommandContext& c, std::string_view name, std::string_view width) {
  HamlibMode m;
  const bool known = hamlib_mode_by_name(model_of(c.radio), name, m);
  long passband = 0;
  if (!parse_int(width, passband)) return RIG_EINVAL;
  if (!known) return RIG_ENAVAIL;
  if (c.mode_locked()) return RIG_OK;
  c.send(CMD_MD, m.digit, 0.0);
  expect(c.view().mode, m.digit, c.now_ms);
  c.session.mode_name = m.own ? std::string_view() : m.name;
  c.session.mode_digit = m.digit;
  return RIG_OK;
}

// M and X.
Reply set_mode(CommandContext& c, Args a) {
  return failed(set_mode_named(c, a[0], a[1]));
}

int64_t hz_of(CommandContext& c, uint8_t vfo) {
  return vfo <= 1 ? c.hz(vfo) : to_hz(c.radio.memory_mhz);
}

// A value nobody has reported, and no client has set since, is not made up: the client is told
// that the radio has not answered, as Hamlib's own server tells it of a radio that is silent.
bool hz_known(CommandContext& c, uint8_t vfo) {
  if (vfo <= 1 && c.view().hz[vfo].active) return true;
  constexpr uint16_t bits[] = {KNOWN_VFO_A, KNOWN_VFO_B, KNOWN_MEMORY};
  return vfo <= 2 && is_known(c.radio, bits[vfo]);
}

bool mode_known(CommandContext& c) {
  return c.view().mode.active || is_known(c.radio, KNOWN_MODE);
}

Reply get_freq(CommandContext& c, Args) {
  const uint8_t vfo = c.vfo();
  if (!hz_known(c, vfo)) return failed(RIG_ETIMEOUT);
  return values({{"Frequency", text_of(hz_of(c, vfo))}});
}

int tune(CommandContext& c, uint8_t vfo, std::string_view text) {
  int64_t hz = 0;
  if (const int code = parse_hz(text, model_of(c.radio).range, hz); code != RIG_OK) return code;
  if (vfo > 1) return RIG_ERJCTED;  // a memory channel is not tuned from here
  c.send(vfo == 0 ? CMD_FA : CMD_FB, 1, static_cast<double>(hz) / 1e6);
  expect(c.view().hz[vfo], hz, c.now_ms);
  return RIG_OK;
}

Reply set_freq(CommandContext& c, Args a) {
  return failed(tune(c, c.vfo(), a[0]));
}

Reply get_mode(CommandContext& c, Args) {
  if (!mode_known(c)) return failed(RIG_ETIMEOUT);
  return mode_values(c, "Mode", "Passband");
}

Reply get_vfo(CommandContext& c, Args) {
  return values({{"VFO", std::string(vfo_name(c.function()))}});
}

// The VFO asked for; nothing goes to the radio when it is known to be the one in use already.
Reply set_vfo(CommandContext& c, Args a) {
  uint8_t f = 0;
  if (const int code = parse_vfo(c, a[0], f); code != RIG_OK) return failed(code);
  const bool known = c.view().function.active || is_known(c.radio, KNOWN_FUNCTION);
  if (known && f == c.function()) return {};
  // In the newer dialect the receive VFO, and with a VFO the transmit VFO too (split off).
  if (model_of(c.radio).function_by_receive_vfo) {
    c.send(CMD_FR, static_cast<int16_t>(f == 2 ? model_of(c.radio).memory_function : f), 0.0);
    if (f <= 1) c.send(CMD_FT, f, 0.0);
  } else {
    c.send(CMD_FN, f, 0.0);
  }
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
  const int code = parse_vfo(c, a[1], tx);
  if (code == RIG_EINVAL) return failed(code);
  c.view().split_tx_vfo = split == 1 && code == RIG_OK && tx <= 1 && tx != c.function() ? tx : -1;
  if (model_of(c.radio).split_by_transmit_vfo) {
    // Split is transmitting on the other VFO; from the memory there is none.
    const uint8_t rx = c.function();
    if (rx > 1) return failed(RIG_ERJCTED);
    const int other = c.view().split_tx_vfo >= 0 ? c.view().split_tx_vfo : 1 - rx;
    c.send(CMD_FT, static_cast<int16_t>(split == 1 ? other : rx), 0.0);
  } else {
    c.send(CMD_SP, static_cast<int16_t>(split), 0.0);
  }
  expect(c.view().split, split == 1, c.now_ms);
  return {};
}

Reply get_split_freq(CommandContext& c, Args) {
  if (!hz_known(c, static_cast<uint8_t>(c.tx_vfo()))) return failed(RIG_ETIMEOUT);
  return values({{"TX Frequency", text_of(c.hz(c.tx_vfo()))}});
}

// The other VFO is set and then asked for; the radio's report of it is drawn on the panel with
// the next information reply, which is asked for too.
int tune_split(CommandContext& c, std::string_view text) {
  int64_t hz = 0;
  if (const int code = parse_hz(text, model_of(c.radio).range, hz); code != RIG_OK) return code;
  const int vfo = c.tx_vfo();
  const CommandCode code = vfo == 0 ? CMD_FA : CMD_FB;
  c.send(code, 1, static_cast<double>(hz) / 1e6);
  c.send(code, 0, 0.0);
  c.send(CMD_IF, 0, 0.0);
  expect(c.view().hz[vfo], hz, c.now_ms);
  return RIG_OK;
}

Reply set_split_freq(CommandContext& c, Args a) {
  return failed(tune_split(c, a[0]));
}

Reply get_split_mode(CommandContext& c, Args) {
  if (!mode_known(c)) return failed(RIG_ETIMEOUT);
  return mode_values(c, "TX Mode", "TX Passband");
}

Reply get_split_freq_mode(CommandContext& c, Args) {
  if (!hz_known(c, static_cast<uint8_t>(c.tx_vfo())) || !mode_known(c)) return failed(RIG_ETIMEOUT);
  Reply r = mode_values(c, "TX Mode", "TX Width");
  r.values.insert(r.values.begin(), {"TX Frequency", text_of(c.hz(c.tx_vfo()))});
  return r;
}

// K: the transmit frequency and mode at once. The mode is checked first, so that a refused one
// sends nothing.
Reply set_split_freq_mode(CommandContext& c, Args a) {
  long width = 0;
  if (!parse_int(a[2], width)) return failed(RIG_EINVAL);
  HamlibMode mode;
  if (!hamlib_mode_by_name(model_of(c.radio), a[1], mode)) return failed(RIG_ENAVAIL);
  int64_t hz = 0;
  if (const int code = parse_hz(a[0], model_of(c.radio).range, hz); code != RIG_OK)
    return failed(code);
  tune_split(c, a[0]);
  return failed(set_mode_named(c, a[1], a[2]));
}

int64_t offset_hz(CommandContext& c) {
  return shown(c.view().offset_hz, reported_offset_hz(c.radio));
}

Reply get_offset(CommandContext& c, Args, std::string_view key) {
  return values({{key, text_of(offset_hz(c))}});
}

Reply get_rit(CommandContext& c, Args a) {
  return get_offset(c, a, "RIT");
}

Reply get_xit(CommandContext& c, Args a) {
  return get_offset(c, a, "XIT");
}

// J and Z: the radio has one offset, which RIT and XIT both use.
Reply set_offset(CommandContext& c, Args a) {
  long wanted = 0;
  if (!parse_int(a[0], wanted) || wanted < -MAX_OFFSET_HZ || wanted > MAX_OFFSET_HZ)
    return failed(RIG_EINVAL);
  const int64_t target = (wanted >= 0 ? wanted + 5 : wanted - 5) / OFFSET_STEP_HZ;  // steps
  const int64_t now = (offset_hz(c) >= 0 ? offset_hz(c) + 5 : offset_hz(c) - 5) / OFFSET_STEP_HZ;
  const bool clear = target == 0 || std::llabs(target) + 1 < std::llabs(target - now);
  const int64_t steps = clear ? target : target - now;
  if (std::llabs(steps) > MAX_OFFSET_STEPS) return failed(RIG_ERJCTED);
  if (clear && now != 0) c.send(CMD_RC, 0, 0.0);
  for (int64_t i = 0; i < std::llabs(steps); ++i) c.send(steps > 0 ? CMD_RU : CMD_RD, 0, 0.0);
  expect(c.view().offset_hz, target * OFFSET_STEP_HZ, c.now_ms);
  return {};
}

// The functions the radio switches: RIT, XIT and the dial lock; it has no satellite mode, which
// is therefore off.
enum class Func : uint8_t { rit, xit, lock, satmode, none };

Func func_of(std::string_view name) {
  if (name == "RIT") return Func::rit;
  if (name == "XIT") return Func::xit;
  if (name == "LOCK") return Func::lock;
  if (name == "SATMODE") return Func::satmode;
  return Func::none;
}

Reply get_func(CommandContext& c, Args a) {
  const RadioState& r = c.radio;
  bool on = false;
  switch (func_of(a[0])) {
    case Func::rit:
      on = shown(c.view().rit_on, r.rit_on == 1);
      break;
    case Func::xit:
      on = shown(c.view().xit_on, r.xit_on == 1);
      break;
    case Func::lock:
      on = shown(c.view().lock_on, r.lock_on == 1);
      break;
    case Func::satmode:
      break;
    case Func::none:
      return failed(RIG_ENAVAIL);
  }
  return values({{"", on ? "1" : "0"}});
}

Reply set_func(CommandContext& c, Args a) {
  long value = 0;
  if (!parse_int(a[1], value) || value < 0 || value > 1) return failed(RIG_EINVAL);
  const bool on = value == 1;
  Expected<bool>* e = nullptr;
  CommandCode code = CMD_RT;
  switch (func_of(a[0])) {
    case Func::rit:
      e = &c.view().rit_on;
      break;
    case Func::xit:
      e = &c.view().xit_on;
      code = CMD_XT;
      break;
    case Func::lock:
      e = &c.view().lock_on;
      code = CMD_LK;
      break;
    case Func::satmode:
      return failed(on ? RIG_ENAVAIL : RIG_OK);
    case Func::none:
      return failed(RIG_ENAVAIL);
  }
  c.send(code, static_cast<int16_t>(value), 0.0);
  expect(*e, on, c.now_ms);
  return {};
}

Reply get_info(CommandContext&, Args) {
  return values({{"Info", "hfpanel"}});
}

Reply get_powerstat(CommandContext&, Args) {
  return values({{"Power Status", "1"}});
}

Reply set_powerstat(CommandContext&, Args a) {
  long on = 0;
  if (!parse_int(a[0], on)) return failed(RIG_EINVAL);
  return on == 1 ? Reply{} : failed(RIG_ENAVAIL);  // the radio is not switched from here
}

// 1: Hamlib's clients name the VFO in each command, and never need to select one to reach it.
Reply chk_vfo(CommandContext&, Args) {
  return values({{"ChkVFO", "1"}});
}

Reply dump_state(CommandContext& c, Args) {
  Reply r;
  const std::string text = dump_state_text(model_of(c.radio));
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
  if (const int code = parse_vfo(c, a[0], f); code != RIG_OK) return failed(code);
  if (!hz_known(c, f) || !mode_known(c)) return failed(RIG_ETIMEOUT);
  const HamlibMode m = mode_of(c);
  return values({{"Freq", text_of(hz_of(c, f))},
                 {"Mode", std::string(m.name)},
                 {"Width", text_of(m.passband_hz)},
                 {"Split", c.split() ? "1" : "0"},
                 {"SatMode", "0"}});
}

// Hamlib's CRC-32 of the rig information, as its server appends it.
uint32_t crc32_of(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : text) {
    crc ^= static_cast<uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Both VFOs with the one mode, which of them receives and which transmits, split, and the CRC.
Reply get_rig_info(CommandContext& c, Args) {
  const HamlibMode m = mode_of(c);
  const std::string mode(m.name);
  const std::string width = text_of(m.passband_hz);
  const uint8_t rx = c.function() <= 1 ? c.function() : 0;
  const int tx = c.split() ? c.tx_vfo() : rx;
  std::string text;
  for (uint8_t vfo = 0; vfo < 2; ++vfo) {
    text += "VFO=" + std::string(vfo_name(vfo)) + " Freq=" + text_of(c.hz(vfo)) + " Mode=" + mode +
            " Width=" + width + " RX=" + (vfo == rx ? "1" : "0") +
            " TX=" + (vfo == tx ? "1" : "0") + "\n";
  }
  text +=
      std::string("Split=") + (c.split() ? "1" : "0") + " SatMode=0\nRig=hfpanel\nApp=hfpanel\n";
  char crc[24];
  std::snprintf(crc, sizeof crc, "CRC=0x%08x\n", static_cast<unsigned>(crc32_of(text)));
  return values({{"", text + crc}});
}

Reply quit(CommandContext& c, Args) {
  c.out.quit = true;
  return {};
}

constexpr CommandRow command_specs[] = {
    {'f', "get_freq", 0, get_freq, Form::get, true},
    {'F', "set_freq", 1, set_freq, Form::set, true},
    {'m', "get_mode", 0, get_mode, Form::get, true},
    {'M', "set_mode", 2, set_mode, Form::set, true},
    {'v', "get_vfo", 0, get_vfo, Form::get},
    {'V', "set_vfo", 1, set_vfo, Form::set},
    {'t', "get_ptt", 0, get_ptt, Form::get, true},
    {'T', "set_ptt", 1, set_ptt, Form::set, true},
    {'s', "get_split_vfo", 0, get_split_vfo, Form::get, true},
    {'S', "set_split_vfo", 2, set_split_vfo, Form::set, true},
    {'i', "get_split_freq", 0, get_split_freq, Form::get, true},
    {'I', "set_split_freq", 1, set_split_freq, Form::set, true},
    {'x', "get_split_mode", 0, get_split_mode, Form::get, true},
    {'X', "set_split_mode", 2, set_mode, Form::set, true},
    {'k', "get_split_freq_mode", 0, get_split_freq_mode, Form::get, true},
    {'K', "set_split_freq_mode", 3, set_split_freq_mode, Form::set, true},
    {'j', "get_rit", 0, get_rit, Form::get, true},
    {'J', "set_rit", 1, set_offset, Form::set, true},
    {'z', "get_xit", 0, get_xit, Form::get, true},
    {'Z', "set_xit", 1, set_offset, Form::set, true},
    {'u', "get_func", 1, get_func, Form::get, true},
    {'U', "set_func", 2, set_func, Form::set, true},
    {'_', "get_info", 0, get_info, Form::get},
    {'q', "quit", 0, quit, Form::quit},
    {'Q', "exit", 0, quit, Form::quit},
    {'\0', "get_powerstat", 0, get_powerstat, Form::get},
    {'\0', "set_powerstat", 1, set_powerstat, Form::set},
    {'\0', "chk_vfo", 0, chk_vfo, Form::get},
    {'\0', "dump_state", 0, dump_state, Form::get},
    {'\0', "get_lock_mode", 0, get_lock_mode, Form::get_rprt},
    {'\0', "set_lock_mode", 1, set_lock_mode, Form::set},
    {'\0', "get_vfo_info", 1, get_vfo_info, Form::get},
    {'\0', "get_rig_info", 0, get_rig_info, Form::get},
};

}  // namespace

// VFOA and VFOB, Main and Sub (the same two on a radio with two VFOs), MEM; currVFO and RX for the
// VFO in use, TX for the one that transmits.
int parse_vfo(const CommandContext& c, std::string_view name, uint8_t& vfo) {
  if (name == "VFOA" || name == "Main")
    vfo = 0;
  else if (name == "VFOB" || name == "Sub")
    vfo = 1;
  else if (name == "MEM")
    vfo = 2;
  else if (name == "currVFO" || name == "RX")
    vfo = c.function();
  else if (name == "TX")
    vfo = c.split() ? static_cast<uint8_t>(c.tx_vfo()) : c.function();
  else {
    for (std::string_view foreign : foreign_vfo_names)
      if (name == foreign) return RIG_ENAVAIL;
    return RIG_EINVAL;
  }
  return RIG_OK;
}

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
  settle(v.offset_hz, reported_offset_hz(radio), now_ms);
  settle(v.rit_on, radio.rit_on == 1, now_ms);
  settle(v.xit_on, radio.xit_on == 1, now_ms);
  settle(v.lock_on, radio.lock_on == 1, now_ms);
}

void expect_receive(ClientView& view, int64_t now_ms) {
  expect(view.transmitting, false, now_ms);
}

std::string dump_state_text(const RadioModel& model) {
  const auto hex = [](uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(bits));
    return std::string(text);
  };
  const std::string modes = hex(hamlib_mode_bits(model));
  // The radio's range with every mode on VFO A, B and memory; it transmits 5-100 W.
  const std::string range =
      std::to_string(model.range.min_hz) + " " + std::to_string(model.range.max_hz) + " " + modes;
  std::string filters;
  for (const int width : {2400, 500, 6000, 12000}) {
    const uint64_t bits = hamlib_mode_bits_of_width(model, width);
    if (bits != 0) filters += hex(bits) + " " + std::to_string(width) + "\n";
  }
  std::string text = "1\n2\n0\n";  // protocol version, model, ITU region (unused)
  text += range + " -1 -1 0x10000003 0x0\n0 0 0 0 0 0 0\n";        // receive
  text += range + " 5000 100000 0x10000003 0x0\n0 0 0 0 0 0 0\n";  // transmit
  text += modes + " 10\n0 0\n";                                    // tuning step
  text += filters + "0 0\n";                                       // passbands
  text += "9990\n9990\n0\n0\n";        // max RIT, max XIT, max IF shift, announces
  text += "\n\n";                      // preamps, attenuators
  text += "0x81010000\n0x81010000\n";  // functions got and set: RIT, XIT, LOCK
  text += "0x0\n0x0\n0x0\n0x0\n";      // levels, parameters
  // Frequency, mode, RIT/XIT and PTT are read and set on the VFO a command names.
  text +=
      "vfo_ops=0x0\nptt_type=0x1\ntargetable_vfo=0xc3\n"
      "has_set_vfo=1\nhas_get_vfo=1\nhas_set_freq=1\nhas_get_freq=1\ndone\n";
  return text;
}

}  // namespace hf::net

// The key decoder: the pending bytes are decoded afresh as each byte arrives (complete key, not yet
// complete, or a sequence to drop); time only settles what stays incomplete.
#include "platform/key_decoder.h"

#include <algorithm>
#include <charconv>

namespace hf {
namespace {

// The PC's Alt scan code of each printable ASCII character (0x20..0x7E), by the key it is on.
constexpr uint8_t alt_scan_of(uint8_t ch) {
  constexpr const char* rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  constexpr uint8_t row_start[] = {16, 30, 43};
  constexpr const char* shifted = "~!@#$%^&*()_+{}:\"|<>?";
  constexpr const char* unshifted = "`1234567890-=[];'\\,./";
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  for (int i = 0; shifted[i] != '\0'; ++i)
    if (ch == static_cast<uint8_t>(shifted[i])) ch = static_cast<uint8_t>(unshifted[i]);
  if (ch == ' ') return 57;
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + ch - '1');
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i] != '\0'; ++i)
      if (ch == static_cast<uint8_t>(rows[r][i])) return static_cast<uint8_t>(row_start[r] + i);
  return 0;
}

constexpr bool is_alt_scan(uint8_t scan) {
  return (scan >= 16 && scan <= 53) || scan == 57 || (scan >= 120 && scan <= 131) ||
         (scan >= SCAN_ALT_F1 && scan <= SCAN_ALT_F10) || scan == SCAN_ALT_F11 ||
         scan == SCAN_ALT_F12 || (scan >= SCAN_ALT_HOME && scan <= SCAN_ALT_DELETE) ||
         scan == SCAN_ALT_TAB || scan == SCAN_ALT_BACKSPACE;
}

struct AltPair {
  uint8_t plain;
  uint8_t alt;
};
constexpr AltPair ALT_OF_EXTENDED[] = {
    {SCAN_F11, SCAN_ALT_F11},         {SCAN_F12, SCAN_ALT_F12},
    {SCAN_HOME, SCAN_ALT_HOME},       {SCAN_UP, SCAN_ALT_UP},
    {SCAN_PAGE_UP, SCAN_ALT_PAGE_UP}, {SCAN_LEFT, SCAN_ALT_LEFT},
    {SCAN_RIGHT, SCAN_ALT_RIGHT},     {SCAN_END, SCAN_ALT_END},
    {SCAN_DOWN, SCAN_ALT_DOWN},       {SCAN_PAGE_DOWN, SCAN_ALT_PAGE_DOWN},
    {SCAN_INSERT, SCAN_ALT_INSERT},   {SCAN_DELETE, SCAN_ALT_DELETE},
};

// A byte with the eighth bit set by a Meta key: Alt with the character of its low seven bits.
PcKey meta_byte(uint32_t b) {
  const uint8_t low = static_cast<uint8_t>(b & 0x7F);
  return low >= 0x20 && low < 0x7F ? pc_alt_key(PcKey::plain(low)) : PcKey::none();
}

bool is_utf8_lead(uint8_t b) {
  return b >= 0xC2 && b <= 0xF4;
}
bool is_continuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

struct Step {
  enum Kind : uint8_t { incomplete, complete, dropped } kind;
  PcKey key;
  size_t length;  // bytes used
};

constexpr Step INCOMPLETE{Step::incomplete, {}, 0};

class Decoding {
 public:
  Decoding(const std::vector<KeyDecoder::OwnedSequence>& extra) : extra_(extra) {}

  // The key at the start of p, which begins with an Escape.
  Step escape(std::string_view p) const {
    if (p.size() == 1) return INCOMPLETE;
    bool longer = false;
    const size_t matched = match(p, longer);
    if (longer) return INCOMPLETE;
    if (matched > 0) return {Step::complete, exact(p.substr(0, matched)), matched};
    const auto b = static_cast<uint8_t>(p[1]);
    if (b == PC_ESCAPE) {
      Step s = escape(p.substr(1));
      if (s.kind == Step::complete) s.key = pc_alt_key(s.key);
      if (s.kind != Step::incomplete) ++s.length;
      return s;
    }
    if (b == '[' || b == 'O') return control_sequence(p);
    if (b >= '0' && b <= '9')
      return {Step::complete, pc_function_key(b == '0' ? 10 : b - '0', false), 2};
    if (b >= 0x80) return {Step::complete, PcKey::none(), 2};  // Alt with a non-ASCII character
    return {Step::complete, pc_alt_key(pc_key_for_byte(b)), 2};
  }

  // A UTF-8 character at the start of p: U+00A0..U+00FE is what a Meta key that sets the eighth
  // bit sends in UTF-8; other characters have no PC key. A lead byte without its continuation
  // bytes is taken as a byte of its own.
  static Step utf8_character(std::string_view p) {
    const auto lead = static_cast<uint8_t>(p[0]);
    const size_t n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < n && i < p.size(); ++i)
      if (!is_continuation(static_cast<uint8_t>(p[i]))) return {Step::complete, meta_byte(lead), 1};
    if (p.size() < n) return INCOMPLETE;
    uint32_t cp = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<uint8_t>(p[i]) & 0x3F);
    return {Step::complete, cp >= 0xA0 && cp <= 0xFE ? meta_byte(cp) : PcKey::none(), n};
  }

 private:
  // Length of the longest sequence of the tables that starts p; `longer` when p is itself the
  // start of a longer one.
  size_t match(std::string_view p, bool& longer) const {
    size_t best = 0;
    auto consider = [&](std::string_view s) {
      if (s.size() > p.size() && s.starts_with(p)) longer = true;
      if (s.size() > best && p.starts_with(s)) best = s.size();
    };
    for (const auto& s : extra_) consider(s.bytes);
    for (const KeySequence& s : TERMINAL_KEY_SEQUENCES) consider(s.bytes);
    return best;
  }

  PcKey exact(std::string_view p) const {
    for (const auto& s : extra_)
      if (s.bytes == p) return s.key;
    for (const KeySequence& s : TERMINAL_KEY_SEQUENCES)
      if (s.bytes == p) return s.key;
    return PcKey::none();
  }

  // ESC [ or ESC O, parameters and intermediates, a final byte; the Linux console's ESC [ [ and
  // one letter; rxvt's modified keys ending in '$'. A byte that cannot continue the sequence
  // ends it (dropped) and is decoded anew.
  Step control_sequence(std::string_view p) const {
    if (p[1] == '[' && p.size() > 2 && p[2] == '[') {
      if (p.size() < 4) return INCOMPLETE;
      const auto f = static_cast<uint8_t>(p[3]);
      return {Step::dropped, {}, f >= 0x40 && f <= 0x7E ? 4u : 3u};
    }
    size_t i = 2;
    for (; i < p.size(); ++i) {
      const auto b = static_cast<uint8_t>(p[i]);
      if (b == '$' && i > 2) return {Step::complete, PcKey::none(), i + 1};
      if (b < 0x20 || b > 0x3F) break;
    }
    if (i == p.size()) return INCOMPLETE;
    const auto f = static_cast<uint8_t>(p[i]);
    if (f < 0x40 || f > 0x7E) return {Step::dropped, {}, i};
    return {Step::complete, modified(p.substr(0, i + 1)), i + 1};
  }

  // The xterm modifier forms (ESC [ 1 ; m X, ESC [ n ; m ~, ESC O m X): the key without the
  // modifier, in its Alt form when the modifier is Alt or Meta alone; other modifiers have no
  // PC key here.
  PcKey modified(std::string_view seq) const {
    const std::string_view params = seq.substr(2, seq.size() - 3);
    const char final_byte = seq.back();
    const size_t semi = params.find(';');
    std::string_view first = params.substr(0, semi);
    int modifier = 1;
    std::string_view mod_text = semi == std::string_view::npos ? "" : params.substr(semi + 1);
    if (seq[1] == 'O' && semi == std::string_view::npos && !params.empty()) {
      mod_text = params;
      first = "";
    }
    if (!mod_text.empty()) {
      const auto r = std::from_chars(mod_text.data(), mod_text.data() + mod_text.size(), modifier);
      if (r.ec != std::errc() || r.ptr != mod_text.data() + mod_text.size()) return PcKey::none();
    }
    PcKey base;
    if (final_byte == '~') {
      base = exact(std::string("\x1b[") + std::string(first) + "~");
    } else if (first.empty() || first == "1") {
      base = exact(std::string("\x1b[") + final_byte);
      if (base.size == 0) base = exact(std::string("\x1bO") + final_byte);
    }
    const int bits = modifier - 1;
    if (bits == 0) return base;
    if (bits > 0 && (bits & ~(2 | 8)) == 0) return pc_alt_key(base);
    return PcKey::none();
  }

  const std::vector<KeyDecoder::OwnedSequence>& extra_;
};

void emit(std::vector<uint8_t>& out, const PcKey& key) {
  out.insert(out.end(), key.bytes, key.bytes + key.size);
}

}  // namespace

PcKey pc_alt_key(const PcKey& key) {
  if (key.size == 0) return PcKey::none();
  if (!key.is_extended()) {
    const uint8_t b = key.bytes[0];
    if (b >= 0x20 && b < 0x7F) return PcKey::extended(alt_scan_of(b));
    if (b == PC_ENTER) return PcKey::extended(SCAN_ALT_ENTER);
    if (b == PC_BACKSPACE) return PcKey::extended(SCAN_ALT_BACKSPACE);
    if (b == '\t') return PcKey::extended(SCAN_ALT_TAB);
    if (b >= 0x01 && b <= 0x1A) return PcKey::extended(alt_scan_of(static_cast<uint8_t>(b + 0x60)));
    return PcKey::none();
  }
  const uint8_t scan = key.bytes[1];
  if (scan >= SCAN_F1 && scan <= SCAN_F10)
    return PcKey::extended(static_cast<uint8_t>(scan - SCAN_F1 + SCAN_ALT_F1));
  for (const AltPair& p : ALT_OF_EXTENDED)
    if (p.plain == scan) return PcKey::extended(p.alt);
  return is_alt_scan(scan) ? key : PcKey::none();
}

KeyDecoder::KeyDecoder(bool utf8, const std::vector<KeySequence>& extra) : utf8_(utf8) {
  for (const KeySequence& s : extra)
    if (s.bytes.size() > 1 && s.bytes[0] == '\x1b') extra_.push_back({std::string(s.bytes), s.key});
}

void KeyDecoder::feed(uint8_t byte, int64_t now_ms, std::vector<uint8_t>& out) {
  if (paste_ != Paste::none && now_ms - last_ms_ >= paste_wait_ms()) end_paste(out);
  if (paste_ != Paste::none) {
    last_ms_ = now_ms;
    paste_byte(byte, out);
    return;
  }
  if (!utf8_ && (byte == 0x9B || byte == 0x8F)) {  // the eight-bit forms of ESC [ and ESC O
    feed(PC_ESCAPE, now_ms, out);
    feed(byte == 0x9B ? '[' : 'O', now_ms, out);
    return;
  }
  if (pending_.empty() && drops_as_tail(byte, now_ms)) return;
  tail_ = Tail::none;
  pending_.push_back(static_cast<char>(byte));
  last_ms_ = now_ms;
  settle(out);
}

void KeyDecoder::feed_read(std::string_view bytes, int64_t now_ms, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (paste_ != Paste::none && now_ms - last_ms_ >= paste_wait_ms()) end_paste(out);
    if (paste_ == Paste::none && bytes.size() - i > PASTE_BURST_BYTES) {
      last_ms_ = now_ms;
      start_paste(Paste::burst);
    }
    feed(static_cast<uint8_t>(bytes[i]), now_ms, out);
  }
}

// What was pending of a key belongs to the paste that follows it, and goes with it.
void KeyDecoder::start_paste(Paste kind) {
  pending_.clear();
  tail_ = Tail::none;
  pasted_.clear();
  marker_matched_ = 0;
  paste_ = kind;
}

// A burst watches for the start of a bracketed paste (the terminal's own marking of what it is),
// a bracketed paste for its end; the markers are not part of the text.
void KeyDecoder::paste_byte(uint8_t byte, std::vector<uint8_t>& out) {
  const std::string_view marker = paste_ == Paste::bracketed ? PASTE_END : PASTE_START;
  if (byte == static_cast<uint8_t>(marker[marker_matched_])) {
    if (++marker_matched_ < marker.size()) return;
    marker_matched_ = 0;
    if (paste_ == Paste::bracketed)
      end_paste(out);
    else
      paste_ = Paste::bracketed;
    return;
  }
  keep_pasted(marker.substr(0, marker_matched_));
  marker_matched_ = 0;
  if (byte == static_cast<uint8_t>(marker[0])) {
    marker_matched_ = 1;
    return;
  }
  const char c = static_cast<char>(byte);
  keep_pasted(std::string_view(&c, 1));
}

void KeyDecoder::keep_pasted(std::string_view bytes) {
  pasted_.append(bytes.substr(0, PASTE_KEPT_BYTES - std::min(PASTE_KEPT_BYTES, pasted_.size())));
}

void KeyDecoder::end_paste(std::vector<uint8_t>& out) {
  if (paste_ == Paste::burst) keep_pasted(PASTE_START.substr(0, marker_matched_));
  pastes_.push_back(std::move(pasted_));
  pasted_.clear();
  marker_matched_ = 0;
  paste_ = Paste::none;
  out.push_back(PC_EXTENDED);
  out.push_back(SCAN_PASTE);
}

std::string KeyDecoder::take_paste() {
  if (pastes_.empty()) return {};
  std::string text = std::move(pastes_.front());
  pastes_.erase(pastes_.begin());
  return text;
}

// The rest of a sequence that ran out of time: its parameters, then its final byte.
bool KeyDecoder::drops_as_tail(uint8_t byte, int64_t now_ms) {
  if (tail_ == Tail::none) return false;
  const Tail tail = tail_;
  tail_ = Tail::none;
  if (now_ms - last_ms_ > KEY_TAIL_MS) return false;
  last_ms_ = now_ms;
  if (tail == Tail::after_escape) {
    if (byte == '[') tail_ = Tail::sequence_or_bracket;
    if (byte == 'O') tail_ = Tail::sequence;
    return tail_ != Tail::none;
  }
  if (tail == Tail::sequence_or_bracket && byte == '[') {
    tail_ = Tail::final_byte;
    return true;
  }
  if (tail != Tail::final_byte && byte >= 0x20 && byte <= 0x3F) {
    tail_ = Tail::sequence;
    return true;
  }
  return byte >= 0x40 && byte <= 0x7E;
}

void KeyDecoder::settle(std::vector<uint8_t>& out) {
  std::string bytes;
  bytes.swap(pending_);
  const Decoding decoding(extra_);
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const auto b = static_cast<uint8_t>(rest[0]);
    Step s{Step::complete, {}, 1};
    if (b == PC_ESCAPE) {
      s = decoding.escape(rest);
    } else if (utf8_ && is_utf8_lead(b)) {
      s = Decoding::utf8_character(rest);
    } else {
      s.key = b < 0x80 ? pc_key_for_byte(b) : meta_byte(b);
    }
    if (s.kind == Step::incomplete) {
      pending_.assign(rest);
      return;
    }
    if (s.kind == Step::complete && rest.starts_with(PASTE_START) &&
        s.length == PASTE_START.size()) {
      rest.remove_prefix(s.length);
      start_paste(Paste::bracketed);
      for (const char c : rest) {
        if (paste_ != Paste::none)
          paste_byte(static_cast<uint8_t>(c), out);
        else
          pending_.push_back(c);
      }
      if (!pending_.empty()) settle(out);
      return;
    }
    if (s.kind == Step::complete) emit(out, s.key);
    rest.remove_prefix(s.length);
  }
}

void KeyDecoder::expire(int64_t now_ms, std::vector<uint8_t>& out) {
  if (paste_ != Paste::none) {
    if (now_ms - last_ms_ >= paste_wait_ms()) end_paste(out);
    return;
  }
  if (pending_.empty() || now_ms - last_ms_ < KEY_SEQUENCE_WAIT_MS) return;
  std::string bytes;
  bytes.swap(pending_);
  if (static_cast<uint8_t>(bytes[0]) != PC_ESCAPE) {  // a UTF-8 lead byte without the rest
    emit(out, meta_byte(static_cast<uint8_t>(bytes[0])));
    pending_ = bytes.substr(1);
    settle(out);
    return;
  }
  const size_t escapes = bytes.find_first_not_of('\x1b');
  if (escapes == std::string::npos) {
    for (size_t i = 0; i < bytes.size(); ++i) emit(out, PcKey::plain(PC_ESCAPE));
    tail_ = Tail::after_escape;
    return;
  }
  // The start of a sequence whose rest did not come in time: dropped, and so is the rest.
  tail_ = bytes.compare(escapes, std::string::npos, "[") == 0 ? Tail::sequence_or_bracket
                                                              : Tail::sequence;
}

int64_t KeyDecoder::deadline() const {
  if (paste_ != Paste::none) return last_ms_ + paste_wait_ms();
  return pending_.empty() ? -1 : last_ms_ + KEY_SEQUENCE_WAIT_MS;
}

std::vector<uint8_t> decode_terminal_bytes(std::string_view bytes, bool utf8) {
  KeyDecoder decoder(utf8);
  std::vector<uint8_t> out;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), 0, out);
  decoder.expire(KEY_SEQUENCE_WAIT_MS, out);
  return out;
}

}  // namespace hf

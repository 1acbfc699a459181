// The rigctld protocol: line assembly and its limits, the commands of a line run in turn, and
// the answers in the default and the extended forms. The commands themselves are in
// rigctl_commands.cpp.
#include "net/rigctl_protocol.h"

#include "net/rigctl_commands.h"

namespace hf::net {
namespace {

void append_rprt(std::string& out, int code) {
  out += "RPRT ";
  out += std::to_string(code);
  out += '\n';
}

// The default form: values one a line for a get; "RPRT n" for a set or a failure.
void write_default(std::string& out, const CommandRow& row, const Reply& r) {
  if (r.code != RIG_OK || row.form == Form::set || row.form == Form::quit) {
    append_rprt(out, r.code);
    return;
  }
  for (const auto& [key, value] : r.values) {
    out += value;
    out += '\n';
  }
  if (row.form == Form::get_rprt) append_rprt(out, RIG_OK);
}

// The extended form: the long name and the arguments, "Key: value" records, "RPRT n"; each
// record ends with the separator, the last with a newline.
void write_extended(std::string& out, char separator, const CommandRow& row, std::string_view vfo,
                    Args args, const Reply& r) {
  if (row.form == Form::quit) return append_rprt(out, r.code);
  out += row.long_name;
  out += ':';
  if (!vfo.empty()) {
    out += ' ';
    out += vfo;
  }
  for (int i = 0; i < row.arg_count; ++i) {
    out += ' ';
    out += args[i];
  }
  out += separator;
  for (const auto& [key, value] : r.values) {
    if (!key.empty()) {
      out += key;
      out += ": ";
    }
    out += value;
    out += separator;
  }
  append_rprt(out, r.code);
}

bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r';
}

// Control characters refuse the whole line; bytes from 0x80 up are left out of it, as Hamlib's
// server does.
bool is_text(std::string_view line) {
  for (const char ch : line) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte < 0x20 && !is_blank(ch)) || byte == 0x7F) return false;
  }
  return true;
}

std::string without_high_bytes(std::string_view line) {
  std::string kept;
  for (const char ch : line)
    if (static_cast<unsigned char>(ch) < 0x80) kept += ch;
  return kept;
}

bool is_separator_prefix(char ch) {
  return ch == '+' || ch == ';' || ch == '|' || ch == ',';
}

std::size_t skip_blanks(std::string_view line, std::size_t p) {
  while (p < line.size() && is_blank(line[p])) ++p;
  return p;
}

std::size_t word_end(std::string_view line, std::size_t p) {
  while (p < line.size() && !is_blank(line[p])) ++p;
  return p;
}

// Reads the command at p: its table entry, or nullptr for a word this server does not know.
const CommandRow* take_command(std::string_view line, std::size_t& p) {
  if (line[p] != '\\') return find_short(line[p++]);
  const std::size_t end = word_end(line, p);
  const CommandRow* row = find_long(line.substr(p + 1, end - p - 1));
  p = end;
  return row;
}

// The VFO a client names before a command's arguments, when the next word is a VFO name.
std::string_view take_vfo(CommandContext& c, std::string_view line, std::size_t& p, Reply& reply) {
  const std::size_t begin = skip_blanks(line, p);
  const std::size_t end = word_end(line, begin);
  const std::string_view word = line.substr(begin, end - begin);
  uint8_t vfo = 0;
  const int code = parse_vfo(c, word, vfo);
  if (code == RIG_EINVAL) return {};  // not a VFO: the command's first argument
  p = end;
  reply.code = code;
  c.target = vfo;
  return word;
}

// Runs the commands of one line in turn. A line stops at the first command that fails or is not
// known, so that the rest of it is not taken for commands; a client then sees one answer for it.
void run_line(CommandContext& c, std::string_view raw) {
  std::string& out = c.out.answer;
  if (!is_text(raw)) return append_rprt(out, RIG_EINVAL);
  const std::string kept = without_high_bytes(raw);
  const std::string_view line = kept;
  for (std::size_t p = skip_blanks(line, 0); p < line.size(); p = skip_blanks(line, p)) {
    char separator = '\0';
    if (is_separator_prefix(line[p])) {
      separator = line[p] == '+' ? '\n' : line[p];
      ++p;
    }
    if (p >= line.size()) return append_rprt(out, RIG_EINVAL);
    const CommandRow* row = take_command(line, p);
    if (row == nullptr) return append_rprt(out, RIG_ENAVAIL);
    std::string_view args[3];
    Reply reply;
    c.target = -1;
    const std::string_view vfo = row->vfo_arg ? take_vfo(c, line, p, reply) : std::string_view();
    for (int i = 0; i < row->arg_count && reply.code == RIG_OK; ++i) {
      p = skip_blanks(line, p);
      const std::size_t end = word_end(line, p);
      args[i] = line.substr(p, end - p);
      p = end;
      if (args[i].empty()) reply.code = RIG_EINVAL;
    }
    if (reply.code == RIG_OK) reply = row->run(c, args);
    if (separator == '\0')
      write_default(out, *row, reply);
    else
      write_extended(out, separator, *row, vfo, args, reply);
    if (c.out.quit || reply.code != RIG_OK) return;
  }
}

}  // namespace

void RigctlHub::open(int client) {
  sessions_[client] = Session{};
}

SessionOutput RigctlHub::receive(int client, std::string_view bytes, const RadioState& radio,
                                 int64_t now_ms) {
  observe(radio, now_ms);
  SessionOutput out;
  Session& s = sessions_[client];
  CommandContext context{*this, client, s, radio, now_ms, out};
  for (const char ch : bytes) {
    if (ch == '\n') {
      if (s.discarding)
        append_rprt(out.answer, RIG_EINVAL);
      else
        run_line(context, s.line);
      s.line.clear();
      s.discarding = false;
      if (out.quit) break;
    } else if (s.discarding) {
    } else if (s.line.size() == MAX_LINE_BYTES) {
      s.line.clear();
      s.discarding = true;
    } else {
      s.line += ch;
    }
  }
  if (!s.mode_name.empty()) names_kept_ = true;
  return out;
}

void RigctlHub::set_transmitter(bool held, bool unkey_owed, int64_t now_ms) {
  if ((transmitter_held_ || unkey_owed_) && !held && !unkey_owed) expect_receive(view_, now_ms);
  transmitter_held_ = held;
  unkey_owed_ = unkey_owed;
}

void RigctlHub::close(int client) {
  sessions_.erase(client);
}

std::vector<int> RigctlHub::open_clients() const {
  std::vector<int> ids;
  for (const auto& [id, session] : sessions_) ids.push_back(id);
  return ids;
}

// A mode name a client set is read back only while the radio stays in the mode carrying it out.
void RigctlHub::forget_mode_names(const RadioState& radio) {
  if (!names_kept_) return;
  const uint8_t mode = view_.mode.active ? view_.mode.value : radio.mode;
  bool kept = false;
  for (auto& [id, session] : sessions_) {
    if (session.mode_digit != mode) session.mode_name = {};
    kept = kept || !session.mode_name.empty();
  }
  names_kept_ = kept;
}

void RigctlHub::observe(const RadioState& radio, int64_t now_ms) {
  settle_view(view_, radio, now_ms);
  forget_mode_names(radio);
}

}  // namespace hf::net

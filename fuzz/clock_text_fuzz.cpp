// Fuzz target: the clock line and the time-zone check. Any broken-down local time and offset give
// 24 printable characters; any environment gives one of the four offsets, the default with nothing
// written or awaited, or the ABORT message, as the first entry naming TIMEZONE decides; what is
// written holds no control byte but its line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clock/utc_clock.h"
#include "fakes.h"

namespace {

int32_t take_int(const uint8_t*& data, size_t& size) {
  int32_t value = 0;
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* rest = data;
  size_t left = size;
  std::tm local{};
  // The fields a local clock gives (seconds up to a leap second), years far either side.
  local.tm_sec = static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 61);
  local.tm_min = static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 60);
  local.tm_hour = static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 24);
  local.tm_mday = 1 + static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 31);
  local.tm_mon = static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 12);
  local.tm_year = static_cast<int>(static_cast<uint32_t>(take_int(rest, left)) % 20000) - 1900;
  take_int(rest, left);  // once the time-zone offset; kept so that saved inputs mean the same
  char text[25];
  std::memset(text, 0x7F, sizeof text);
  hf::format_clock_text(local, text);
  if (text[24] != '\0' || std::strlen(text) != 24) std::abort();
  for (int i = 0; i < 24; ++i)
    if (text[i] < 0x20 || text[i] > 0x7E) std::abort();

  // The rest: environment entries separated by NUL bytes.
  std::vector<std::string> entries(1);
  for (size_t i = 0; i < left; ++i) {
    if (rest[i] == 0)
      entries.emplace_back();
    else
      entries.back().push_back(static_cast<char>(rest[i]));
  }
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  hf::testing::FakeConsole console;
  const std::optional<int32_t> zone = hf::read_timezone_offset(environment.data(), console);
  bool named = false;
  for (const std::string& entry : entries)
    named = named || hf::find_text_nocase(entry.c_str(), "TIMEZONE").has_value();
  if (!zone) {
    if (!named || console.output.rfind("ABORT", 0) != 0) std::abort();
  } else if (*zone != 14400 && *zone != 18000 && *zone != 21600 && *zone != 25200) {
    std::abort();
  } else if (!console.output.empty()) {
    std::abort();
  }
  for (const char ch : console.output)
    if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F) std::abort();
  return 0;
}

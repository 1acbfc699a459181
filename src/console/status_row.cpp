/*
 * Each change to the message row overwrites all its cells, then records the writer and deadline by
 * which later withdrawals and expiry decide.
 */
#include "console/status_row.h"

#include <algorithm>
#include <cstring>

#include "base/panel_layout.h"

namespace hf {
namespace {

constexpr uint8_t ATTR_STATUS = 0x0E;  // yellow
constexpr PanelPlace PLACE = place_of(PanelField::status_line);

void fill(Screen& screen, std::string_view text, uint8_t attr) {
  char line[PLACE.width + 1];
  std::memset(line, ' ', PLACE.width);
  // A longer text is cut at the row's width; after a shorter one the blanks erase the previous
  // message.
  std::memcpy(line, text.data(), std::min<std::size_t>(text.size(), PLACE.width));
  line[PLACE.width] = '\0';
  put_text(screen, PLACE.col, PLACE.row, line, attr);
}

}  // namespace

void post_status(StatusRow& row, Screen& screen, RowWriter writer, std::string_view text,
                 int64_t until_ms) {
  fill(screen, text, ATTR_STATUS);
  row.writer = writer;
  row.until_ms = until_ms;
}

void withdraw_status(StatusRow& row, Screen& screen, RowWriter writer) {
  // Another writer may have replaced the text meanwhile; its message and deadline must survive.
  if (row.writer != writer) return;
  fill(screen, "", ATTR_STATUS);
  row.writer = RowWriter::none;
  row.until_ms = -1;
}

// A text that went by its time leaves the row in the panel's normal colour.
void expire_status(StatusRow& row, Screen& screen, int64_t now_ms) {
  if (row.until_ms < 0 || now_ms < row.until_ms) return;
  fill(screen, "", ATTR_NORMAL);
  row.writer = RowWriter::none;
  row.until_ms = -1;
}

int64_t ms_until_status_expires(const StatusRow& row, int64_t now_ms) {
  if (row.until_ms < 0) return -1;
  // Overdue gives 0, since a negative result would mean no deadline: until_ms 5000 at now_ms 5200
  // yields 0, not -200.
  return std::max<int64_t>(row.until_ms - now_ms, 0);
}

}  // namespace hf

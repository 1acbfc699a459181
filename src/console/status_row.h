// Row 24, the panel's one line of messages, and its one owner: every message goes through here,
// which knows who wrote the text now shown and until when it stays, so that a message is taken
// away only by its writer or by its time running out, never by someone else's leftover.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/effects.h"
#include "base/screen.h"

namespace hf {

struct StatusRow {
  RowWriter writer = RowWriter::none;
  int64_t until_ms = -1;  // when the text goes by itself (-1: it stays until replaced)
};

// Writes text over the whole row (padded with blanks), in the messages' colour; the text goes
// at until_ms (-1: it stays until someone writes again).
void post_status(StatusRow& row, Screen& screen, RowWriter writer, std::string_view text,
                 int64_t until_ms = -1);
// Blanks the row if writer's text is the one shown.
void withdraw_status(StatusRow& row, Screen& screen, RowWriter writer);
// Blanks the row once the shown text's time is up.
void expire_status(StatusRow& row, Screen& screen, int64_t now_ms);
// Milliseconds until expire_status has something to do, or -1.
int64_t ms_until_status_expires(const StatusRow& row, int64_t now_ms);

}  // namespace hf

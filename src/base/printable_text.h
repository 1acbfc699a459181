// Text from outside (a file's line, a device name, an environment entry) made safe to show on a
// terminal: its control bytes and whatever is not UTF-8 are written as escapes, so that no byte
// of it can move the cursor, change colours or retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace hf {

// text with every control character (C0, DEL and the C1 range U+0080-U+009F) and every byte that
// is not part of a whole UTF-8 character written as \xHH; a backslash stays as it is. Printable
// ASCII and whole UTF-8 characters are kept.
std::string printable_text(std::string_view text);

}  // namespace hf

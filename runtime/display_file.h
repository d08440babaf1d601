// Text files shown to the caller (the BBS's sign-off file and others).
#pragma once

#include <string_view>

namespace kelvarn {

// Modes: 0 listing, 1 raw, 2 plain (a ';' in the first position shown as a
// blank), 3 numbered. A file that cannot be opened is skipped silently.
void display_file(std::string_view name, int mode);

}  // namespace kelvarn

// Text files shown to the caller (the BBS's sign-off file, the chat banner and
// others). CR ends a line, LF is ignored, the byte 26 ends the file; a line of
// 120 characters is shown as it is and continues without an end of line. The
// page check runs after every line.
#pragma once

#include <string_view>

namespace kelvarn {

// Modes: 0 listing (file-listing lines in colour, others in white), 1 raw,
// 2 plain (a ';' in the first position shown as a blank), 3 numbered. A file
// whose first line begins with ESC is shown raw when asked for the listing
// form. With graphics, name + "G" is shown instead when it exists. A file that
// cannot be opened is skipped silently. Afterwards the sysop status line is
// drawn again.
//
// Raw lines have their display macros replaced: $B$ (modem speed), $N$ (port
// number), $R$, $@$, $FIRST$, $SCRATCH$ and $MAIL$ (the caller's work file),
// $SYSOP$.
void display_file(std::string_view name, int mode);

}  // namespace kelvarn

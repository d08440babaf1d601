// The BBS's caller log: entries of exactly 64 bytes (62 characters blank
// padded, CR, LF), appended at the text end of the file; and the printed copy.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

inline constexpr std::size_t kCallerLogEntry = 64;

// The 64 bytes of an entry for text.
std::string caller_log_entry(std::string_view text);

// Writes text (at most 128 characters) as an entry; with echo it is also shown
// to the caller (characters 7 to 70, past the indentation). A caller-log name
// shorter than 3 characters turns the log off.
void log_raw(std::string_view text, bool echo);
// log_raw of six blanks and the text.
void log_line(std::string_view text, bool echo);

// log_line of a text that may be longer than one entry holds: the first entry
// is `lead` and the start of the text, further ones are indented as far and go
// on with the rest, broken after a blank or a backslash where there is one, so
// that no part of a file name is cut off.
void log_wrapped(std::string_view lead, std::string_view text, bool echo);

// Writes text to the printer "LPT" + printer_number, escape sequences left out.
void print_copy(std::string_view text);

}  // namespace kelvarn

#pragma once
// Operations on names and texts.

#include <string>
#include <string_view>

namespace kelvarn {

// The text before the last "."; the whole text when there is none.
std::string strip_extension(std::string_view name);

// directory + "\" + name, the "\" added only when the directory does not end
// with one ("" gives "\" + name).
std::string path_join(std::string_view directory, std::string_view name);

std::string concat3(std::string_view a, std::string_view b, std::string_view c);

// a-z to A-Z in place; other bytes unchanged.
void upcase_text(std::string& text);

// Replaces the first occurrence of old by new, then searches again from the
// start, at most 10 replacements; the text is kept to 255 characters.
void replace_text(std::string& text, std::string_view old_text,
                  std::string_view new_text);

// The text without its trailing blanks and control characters (codes up to 32).
std::string trim_right(std::string_view text);

}  // namespace kelvarn

/*
 * Byte-wise helpers for names and texts; two edit the caller's string in place, the others return
 * a new one.
 */
#include "support/name_text.h"

#include <cstdint>

namespace kelvarn {

std::string strip_extension(std::string_view name) {
  return std::string(name.substr(0, name.rfind('.')));
}

std::string path_join(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

std::string concat3(std::string_view a, std::string_view b, std::string_view c) {
  std::string text(a);
  text += b;
  text += c;
  return text;
}

void upcase_text(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void replace_text(std::string& text, std::string_view old_text,
                  std::string_view new_text) {
  if (old_text.empty()) return;
  // A new text that contains the old one would match forever; the count ends that, so "A" replaced
  // by "AA" stops at 11 letters.
  for (int done = 0; done < 10; ++done) {
    size_t at = text.find(old_text);
    if (at == std::string::npos) return;
    text.replace(at, old_text.size(), new_text);
    if (text.size() > 255) text.resize(255);
  }
}

std::string trim_right(std::string_view text) {
  // Bytes are compared unsigned, or codes from 128 up could count as negative and be trimmed too.
  std::size_t n = text.size();
  while (n > 0 && std::uint8_t(text[n - 1]) <= 32) --n;
  return std::string(text.substr(0, n));
}

}  // namespace kelvarn

// Fields of the BBS's own records (PCBOARD.SYS, USERS): fixed-width texts,
// blank padded and without a length byte, and 16-bit little-endian numbers,
// read and written byte by byte in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

std::string host_text(const std::uint8_t* record, std::size_t at, std::size_t width);
// The text cut or blank padded to width.
void set_host_text(std::uint8_t* record, std::size_t at, std::size_t width,
                   std::string_view text);
std::int16_t host_int16(const std::uint8_t* record, std::size_t at);
void set_host_int16(std::uint8_t* record, std::size_t at, std::int16_t value);

// The text without its trailing blanks and control characters (codes up to 32).
std::string trim_right(std::string_view text);

}  // namespace kelvarn

#pragma once
// File existence and size through the DOS directory search (attributes 21h:
// read-only and archive; normal files always match).

#include <cstdint>
#include <string_view>

namespace kelvarn {

// True when the search finds the name; the name also becomes dos_name.
bool file_exists(std::string_view name);

// The size of the first file found; 0 when none is.
uint64_t file_size(std::string_view name);

}  // namespace kelvarn

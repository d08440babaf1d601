// How export and import name a conference on the caller's console and in the
// caller log: the name followed by spaces to 9 characters, so the counts line up.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

std::string padded_conference_name(std::string_view name);

}  // namespace kelvarn

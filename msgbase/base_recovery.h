// Bringing a base back into line after a program died while it held the base's
// lock, before the marker is cleared. An import writes a message's blocks at
// the end of the file, then the index entries that make them messages of the
// base, then the BaseHeader counts; a death in between leaves blocks past the
// last indexed message that no entry locates, or counts below what the index
// holds. Recovery cuts the first and raises the second; it never touches an
// indexed message and never lowers a count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

struct BaseRecovery {
  std::string error;               // "" when the base could be examined
  std::vector<std::string> notes;  // what was changed, one line each
};

// `base_path` names the message file; its index is base path + ".NDX". Blocks
// are cut only when every used index entry locates a message header inside the
// file; otherwise the file stays as it is and a note says why.
BaseRecovery recover_base(std::string_view base_path);

}  // namespace kelvarn

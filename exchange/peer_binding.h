// Nodes bound to callers. With KELVARN_BIND_NODES set to ON, a node is served
// only when the BBS caller who runs the door (the full name in PCBOARD.SYS) is
// one bound to the node's BBS code in BINDING.NET in the network directory, a
// text file of lines "CODE  CALLER NAME" (blank lines and lines starting with
// ';' are notes; a code may have several lines). Unset or not ON, any caller
// may send any node's packet, and the local console says so.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

inline constexpr char kBindingFile[] = "BINDING.NET";

// The text of a binding file: is `caller` bound to `code`? Codes are compared
// byte for byte, names without regard to case or surrounding blanks.
bool binding_allows(std::string_view binding_text, std::string_view code,
                    std::string_view caller);

// For the verification of a caller: true when the setting is off (said once
// on the local console) or the caller is bound to the node; otherwise the
// reason goes to the local console and the answer is false.
bool caller_may_act_for_node(std::string_view network_directory, std::string_view code,
                             std::string_view caller);

}  // namespace kelvarn

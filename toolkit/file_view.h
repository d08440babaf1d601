// Readable views of the network's files and the host's message bases, for the
// sysop tool's `show` and the node tool's `unpack`. The kind of a file comes
// from its name, and its size must fit that kind:
//   GLOBAL.NET     one 498-byte NetSettings record
//   CONF.NET       70-byte conference entries
//   BBS.NET        3421-byte node records; code.HST and code.INF hold one each
//   NETWORK.LST    90-byte roster entries
//   *.SND          one 706-byte send descriptor
//   *.USR          16-bit user name fingerprints
//   NAME.NDX, or NAME with NAME.NDX beside it: a message base and its index
//   NODELIST       the node list report (text)
//   any other file of whole 128-byte blocks starting with a message header:
//                  a conference message file, as packets carry them
#pragma once

#include <string>

#include "toolkit/report.h"

namespace kelvarn {

// What the file holds. A file that does not exist, cannot be read, has a size
// that does not fit its kind, or whose kind cannot be told is a ToolError.
Report describe_file(const std::string& path, bool with_text = false);

// Whole 128-byte blocks, the first a plausible message header: with no index
// beside it, a conference message file.
bool starts_with_header(const std::string& bytes);

// The kind the name tells ("network settings", "node registry", "message base"
// for NAME.NDX ...), "" when the name tells none.
std::string file_kind_by_name(const std::string& path);

}  // namespace kelvarn

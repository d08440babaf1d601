#pragma once
// The local console: every sysop-only text (start-up errors, DOS error lines,
// fatal lines) goes through local_write. The screen model installs itself as
// the sink; until then, and after a reset, text goes to standard output.

#include <functional>
#include <string_view>

namespace kelvarn {

using LocalSink = std::function<void(std::string_view text)>;

// Writes the text as it is; line ends (CR LF) are the caller's.
void local_write(std::string_view text);

// Replaces the sink. An empty function restores the default.
void set_local_sink(LocalSink sink);

// Restores the default sink (standard output).
void reset_local_sink();

}  // namespace kelvarn

/*
 * Passes console text to the installed sink, or to standard output when none is set.
 */
#include "platform/local_sink.h"

#include <unistd.h>

#include <utility>

#include "platform/os.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct LocalSinkState {
  LocalSink sink;
};

LocalSinkState& state() {
  // Built on first use, so it is ready even for a call during static initialisation.
  static LocalSinkState s;
  return s;
}

void write_stdout(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = os::line_write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    // A short write leaves the rest for the next turn: 3 of 10 bytes taken leaves 7.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void local_write(std::string_view text) {
  if (state().sink) {
    state().sink(text);
  } else {
    write_stdout(text);
  }
}

void set_local_sink(LocalSink sink) {
  state().sink = std::move(sink);
}

void reset_local_sink() {
  state().sink = nullptr;
}
KELVARN_PROCESS_STATE(local_sink, reset_local_sink);

}  // namespace kelvarn

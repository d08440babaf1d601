/*
 * Hands one line to the installed handler, or to the local console when there is none, then ends
 * the process. Both paths read the one static state that the set and reset functions change.
 */
#include "platform/fatal.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/local_sink.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct FatalState {
  FatalHandler handler;
};

FatalState& state() {
  static FatalState s;
  return s;
}

}  // namespace

void fatal(std::string_view line) {
  if (state().handler) {
    state().handler(line);
  } else {
    local_write(std::string(line) + "\r\n");
  }
  std::exit(99);
}

void set_fatal_handler(FatalHandler handler) {
  state().handler = std::move(handler);
}

void reset_fatal_handler() {
  state().handler = nullptr;
}
KELVARN_PROCESS_STATE(fatal_handler, reset_fatal_handler);

}  // namespace kelvarn

#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct Entry {
  const char* name;
  ProcessStateReset reset;
  bool late;
};

// Built on first use: registrations run before main, in any order of files.
std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

}  // namespace

bool register_process_state(const char* name, ProcessStateReset reset, bool late) {
  entries().push_back({name, reset, late});
  return true;
}

std::vector<const char*> process_state_names() {
  std::vector<const char*> names;
  for (const Entry& e : entries()) names.push_back(e.name);
  return names;
}

void reset_process_state() {
  for (bool late : {false, true}) {
    for (const Entry& e : entries())
      if (e.late == late) e.reset();
  }
}

}  // namespace kelvarn

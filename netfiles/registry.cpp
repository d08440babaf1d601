/*
 * Finds, rewrites and appends node records in BBS.NET, using one set of records shared by the
 * whole process. Both scans read into the same registry copy, so each replaces what an earlier one
 * left there. An update looks for the caller, moves to its record or to the end of the file, and
 * writes a stamped copy of the pending record.
 */
#include "netfiles/registry.h"

#include "netfiles/file_report.h"
#include "netfiles/shared_file_wait.h"
#include "platform/process_state.h"
#include "platform/update_guard.h"
#include "runtime/clock_text.h"
#include "support/dos_file.h"

namespace kelvarn {

namespace {

void open_registry(RecordFile& file, const std::string& name) {
  wait_for_shared_file(name);
  rec_open(file, name, kRegistryBufferedRecords, NodeRecord::kSize);
}

}  // namespace

RegistryState& registry_state() {
  static RegistryState state;
  return state;
}

void reset_registry_state() {
  registry_state() = RegistryState{};
}
KELVARN_PROCESS_STATE(registry, reset_registry_state);

std::string registry_name(std::string_view network_directory) {
  return std::string(network_directory) + "BBS.NET";
}

// When the open fails, the result keeps its defaults. When no record matches, the loop ends on the
// read that fails, leaving found false and opened true.
RegistryScan scan_registry(RecordFile& file, std::string_view network_directory,
                           std::string_view code) {
  RegistryScan scan;
  open_registry(file, registry_name(network_directory));
  if (rec_status()) return scan;
  scan.opened = true;
  NodeRecord& copy = registry_state().registry_copy;
  for (;;) {
    rec_read(file, copy.bytes().data());
    scan.position = rec_position(file);
    if (rec_status()) return scan;
    if (copy.bbs_code() == code) {
      scan.found = true;
      return scan;
    }
  }
}

bool update_registry(std::string_view network_directory, std::string_view caller_code) {
  const std::string name = registry_name(network_directory);
  // The scan, the write and the write-back of the buffered records are one
  // step among door processes; otherwise an append or a stale buffer of one
  // door writes over another door's record.
  const UpdateGuard guard(name);
  RecordFile file;
  const RegistryScan scan = scan_registry(file, network_directory, caller_code);
  if (!scan.opened) {
    report_file_trouble("Unable to Update", name, dos_file_state().last_error);
    return false;
  }
  if (scan.found) {
    // Reading has already moved past the match: a code found in record 2 gives position 3, so the
    // write must step back one.
    rec_seek(file, scan.position - 1);
  } else {
    rec_seek_end(file);
  }
  RegistryState& state = registry_state();
  // Copied only now because the scan read over the registry copy. The date goes into the copy,
  // since stamping the pending record would overwrite its bytes 97 to 105.
  state.registry_copy = state.pending;
  state.registry_copy.set_last_sent(date_text());
  rec_write(file, state.registry_copy.bytes().data());
  rec_close(file);
  // Tested after the close, so that the write-back of buffered records is included.
  if (rec_status()) {
    report_file_trouble("Unable to Update", name, 0);
    return false;
  }
  return true;
}

// Reads until a read fails or the slots are full. A code stored twice fills two slots, as only the
// hub's and the caller's are left out.
std::size_t list_other_nodes(std::string_view network_directory,
                             std::string_view hub_code, std::string_view caller_code,
                             NodeSlots& slots) {
  RecordFile file;
  open_registry(file, registry_name(network_directory));
  NodeRecord& copy = registry_state().registry_copy;
  std::size_t filled = 0;
  while (filled < slots.size()) {
    rec_read(file, copy.bytes().data());
    if (rec_status()) break;
    const std::string code = copy.bbs_code();
    if (code != hub_code && code != caller_code) slots[filled++] = code;
  }
  rec_close(file);
  return filled;
}

}  // namespace kelvarn

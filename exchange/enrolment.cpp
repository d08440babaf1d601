/*
 * Turns the record a node sent in its packet into the pending record that steers the rest of the
 * run, and stores it in the registry. enrol_node drives it: load_own_record fills own_record in
 * the shared RegistryState, the registry scan supplies the stored record, and build_pending_record
 * merges the two through the conference table, with reconcile_pointer choosing each start. The
 * result is copied to registry_copy, written to BBS.NET and then to the history file. The
 * settings, the caller's code and the conference table must be ready, and the packet's control
 * files unpacked, before it is called.
 */
#include "exchange/enrolment.h"

#include <string>

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/identify.h"
#include "msgbase/base_header.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/registry.h"
#include "platform/local_sink.h"
#include "platform/update_guard.h"
#include "runtime/display.h"
#include "runtime/keys.h"
#include "support/dos_file.h"
#include "support/file_query.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

constexpr int kReReceiveWaitMs = 10000;

// Reads the one record of a file holding a NodeRecord (code.INF, code.HST);
// false when the file cannot be opened or holds no whole record.
bool read_node_file(const std::string& name, NodeRecord& record) {
  RecordFile file;
  rec_open(file, name, 1, NodeRecord::kSize);
  if (rec_status()) return false;
  rec_read(file, record.bytes().data());
  // The status is kept before the close, so that the result tells of the read alone.
  const bool read = !rec_status();
  rec_close(file);
  return read;
}

// The node's own record from its packet. Without it the run has nothing to
// enrol, so it ends before BBS.NET is touched.
void load_own_record(const std::string& work, const std::string& code) {
  RegistryState& state = registry_state();
  const std::string file = code + ".INF";
  const std::string name = work + file;
  const bool present = file_exists(name);
  // Both failures end in terminate_exchange, which does not return, so past this block own_record
  // holds a whole record.
  if (!present || !read_node_file(name, state.own_record)) {
    log_event(present ? " Unreadable " + file + " in Mail Packet."
                      : " Missing " + file + " in Mail Packet.");
    newline();
    display_line("Cannot Read \"" + file + "\" From Mail Packet.");
    terminate_exchange();
  }
  state.own_record_loaded = true;
  dos_delete(name);
  const std::string own_code = state.own_record.bbs_code();
  if (own_code != code) {
    // The record is filed under the code the packet came by, never under a
    // code the node merely claims.
    local_write(file + " names BBS code \"" + own_code + "\"; enrolled as " + code +
                "\r\n");
  }
}

bool wants_previous_packet() {
  display("Do You Wish to Re-Receive Your Previous Mail Packet? [y/N] : ");
  const std::uint8_t key = get_key_timed(kReReceiveWaitMs);
  newline();
  // Only Y in either case is a yes; whatever else the timed read returns counts as no.
  return key == 'Y' || key == 'y';
}

void write_history(const std::string& name, const NodeRecord& record) {
  // Removing the old file first leaves exactly one record in the new one.
  dos_delete(name);
  rec_create(name);
  RecordFile file;
  rec_open(file, name, 1, NodeRecord::kSize);
  rec_write(file, record.bytes().data());
  rec_close(file);
  if (rec_status()) report_file_trouble("Unable to Write", name, 0);
}

}  // namespace

// With P = 1000 and H = 1020, a request of 50 gives 950 and a request of 0 gives 1000. A request
// of 1200 gives -200, which the last check turns into 1020. For a new conference a request of 0
// also ends at 1020, so nothing older is sent.
MbfSingle reconcile_pointer(const MbfSingle& own, const MbfSingle* stored,
                            const MbfSingle* high) {
  MbfSingle pointer = own;
  const double request = mbf_to_number(own);
  if (stored != nullptr) {
    if (request > 0) {
      pointer = number_to_mbf(mbf_to_number(*stored) - request);
      // Without this step a request for exactly P messages would give 0, fail the range check
      // below and jump to the high number instead of starting at 1.
      if (mbf_to_number(pointer) == 0) pointer = number_to_mbf(1);
    } else {
      pointer = *stored;
    }
  }
  if (high != nullptr) {
    const double value = mbf_to_number(pointer);
    if (value > mbf_to_number(*high) || value <= 0) pointer = *high;
  }
  return pointer;
}

bool read_high_message_number(std::string_view base_path, MbfSingle& high) {
  RecordFile file;
  rec_open(file, base_path, 1, BaseHeader::kSize);
  if (rec_status()) return false;
  BaseHeader header;
  rec_read(file, header.bytes().data());
  const bool read = !rec_status();
  rec_close(file);
  // On failure `high` keeps its old value, so the caller must go by the result, not by `high`.
  if (read) high = header.high_message_number();
  return read;
}

NodeRecord new_node_record(std::string_view code, const NodeRecord& own) {
  NodeRecord record;
  record.set_bbs_code(code);
  record.set_sysop(own.sysop());
  record.set_tag_line(own.tag_line());
  record.set_regional_hub(own.regional_hub());
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) record.free_conference(i);
  return record;
}

void build_pending_record(std::string_view code, const NodeRecord& own,
                          const NodeRecord& stored, const ConferenceTable& table,
                          NodeRecord& pending) {
  // This overwrites `pending` before the inputs are read, so it must not be the same object as
  // `own` or `stored`.
  pending = new_node_record(code, own);

  std::size_t k = 0;
  // The first free entry ends the node's list; names after a gap are not looked at. If the node
  // lists A, B and C and the table exchanges only A and C, then A lands in entry 1 and C in entry
  // 2.
  for (std::size_t i = 1; i <= NodeRecord::kConferences && !own.conference_free(i); ++i) {
    const std::string name = own.conference_name(i);
    for (std::size_t j : table.find(name)) {
      // Two exchanged table entries of one name give two carried entries; the
      // record has room for 255.
      if (!table.entry(j).exchanged() || k == NodeRecord::kConferences) continue;
      ++k;
      pending.set_conference_name(k, name);
      const MbfSingle* registered = nullptr;
      MbfSingle last_match;
      // The search runs through every entry, so the last of several equal names decides.
      // last_match lives outside this loop because `registered` points to it until the pointer is
      // reconciled.
      for (std::size_t m = 1; m <= NodeRecord::kConferences; ++m) {
        if (stored.conference_name(m) != name) continue;
        last_match = stored.conference_pointer(m);
        registered = &last_match;
      }
      MbfSingle high;
      const bool have_high = read_high_message_number(table.entry(j).base_path(), high);
      pending.set_conference_pointer(
          k, reconcile_pointer(own.conference_pointer(i), registered,
                               have_high ? &high : nullptr));
    }
  }
}

void enrol_node() {
  const ExchangeRun& run = exchange_run();
  const std::string work = run.settings.work_directory();
  const std::string& code = caller_code();
  RegistryState& state = registry_state();
  load_own_record(work, code);

  const std::string registry = registry_name(run.network_directory);
  // One step among door processes, as every change of BBS.NET.
  const UpdateGuard guard(registry);
  RecordFile file;
  const RegistryScan scan = scan_registry(file, run.network_directory, code);
  if (!scan.opened) {
    report_file_trouble("Unable to Open", registry, dos_file_state().last_error);
    terminate_exchange();
  }
  if (scan.found) {
    // Back onto the matching record, so that the write below replaces it; a new node's record is
    // appended instead.
    rec_seek(file, scan.position - 1);
  } else {
    rec_seek_end(file);
    // A stored record without conferences makes each request of a new node count as a new one.
    state.registry_copy = new_node_record(code, state.own_record);
    log_event(" NOTE: " + code + " is a NEW NODE");
  }
  build_pending_record(code, state.own_record, state.registry_copy, conference_table(),
                       state.pending);

  const std::string history = run.network_directory + code + ".HST";
  // The question is put even when no history exists; the file is looked for only after a yes. It
  // must be read here, before write_history replaces it.
  if (wants_previous_packet() && file_exists(history)) {
    read_node_file(history, state.pending);
  }

  // Memory, BBS.NET and the history file all get the same record, so a restored packet can be
  // asked for again at the next call.
  state.registry_copy = state.pending;
  rec_write(file, state.registry_copy.bytes().data());
  rec_close(file);
  if (rec_status()) report_file_trouble("Unable to Update", registry, 0);
  write_history(history, state.registry_copy);
}

}  // namespace kelvarn

#include "exchange/gathering.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/export_ahead.h"
#include "exchange/file_distribution.h"
#include "exchange/identify.h"
#include "exchange/network_files.h"
#include "exchange/node_list.h"
#include "exchange/roster.h"
#include "exchange/run_command.h"
#include "exchange/work_directory.h"
#include "exchange/written_deflater.h"
#include "msgbase/conference_line.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/export.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/dos_path.h"
#include "runtime/caller_log.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/dos_file.h"
#include "support/file_query.h"
#include "support/name_text.h"
#include "support/record_file.h"

namespace kelvarn {

// Each conference message file is deflated as it is written, for the packing.
std::vector<Exported> export_carried_conferences(const std::string& directory,
                                                 ExportRoom* room) {
  const NodeRecord& pending = registry_state().pending;
  const ConferenceTable& conferences = conference_table();
  std::set<std::string> written;  // conference message files made so far
  std::vector<Exported> exported;
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (pending.conference_free(i)) continue;
    for (const std::size_t j : conferences.find(pending.conference_name(i))) {
      const ConferenceEntry& conference = conferences.entry(j);
      if (!file_exists(conference.base_path())) continue;
      const bool add = written.contains(conference.name());
      const HostName file = host_name(directory + conference.name());
      WrittenDeflater* deflater = file.error == 0 && !file.device
                                      ? &deflate_as_written(file.path, !add)
                                      : nullptr;
      const int count = export_conference(
          i, conference, add, room,
          [deflater](const std::uint8_t* data, std::size_t size) {
            if (deflater != nullptr) deflater->add(data, size);
          },
          directory);
      if (count > 0) written.insert(conference.name());
      exported.push_back({conference.name(), count});
    }
  }
  end_written_deflaters();
  return exported;
}

namespace {

constexpr char kPlaceholder[] = "--------";
constexpr std::size_t kPkzipDirectoryParameter = 4;

void show_exported(const std::vector<Exported>& exported) {
  for (const Exported& e : exported) {
    const std::string padded = padded_conference_name(e.name);
    display(padded + "  : ");
    display_line(std::to_string(e.count));
    log_line("Messages Exported from " + padded + " = " + std::to_string(e.count), false);
  }
}

// The tries at an answer packet within the node's limit: messages for about
// three times the limit (text packs to about a third), then for the limit
// itself, then the same without the distributed files, which then wait.
struct PackingTry {
  std::uint64_t ratio;
  bool with_files;
};
constexpr PackingTry kPackingTries[] = {{3, true}, {1, true}, {1, false}};
constexpr std::uint64_t kMemberOverhead = 128;  // a member's ZIP headers, about

std::string pkzip_program() {
  const std::vector<std::string>& params = door_state().params;
  std::string program = params.size() >= kPkzipDirectoryParameter
                            ? params[kPkzipDirectoryParameter - 1]
                            : "";
  upcase_text(program);
  ensure_backslash(program);
  return program + "PKZIP.EXE";
}

}  // namespace

bool outgoing_packet_too_large(std::uint64_t size, std::int32_t limit) {
  return limit > 0 && size > static_cast<std::uint64_t>(limit) * 1000;
}

void gather_outbound_mail() {
  check_carrier();
  display_line("Gathering Your Mail For Today...");
  // The node's own record is given back below; what the packing needs of it
  // is kept here.
  RegistryState& registry = registry_state();
  const NodeRecord& own = registry.own_record;
  const bool accepts_files = own.accepts_files_flag() == 'Y';
  const bool wants_node_list = own.node_list_flag() == 'Y';
  const std::int32_t packet_limit = own.outgoing_packet_limit();
  CutoffState& cutoff = cutoff_state();
  cutoff.in_force = own.export_age_limit() > 0;
  if (cutoff.in_force) compute_cutoff_date(own.export_age_limit());

  const std::string work = exchange_run().settings.work_directory();
  const std::string packet = work + caller_code() + ".IN";
  const std::string files = work + caller_code() + ".FIL";
  const std::string& roster = roster_state().file_name;
  distribute_outbound_files();
  display_line("Exporting Conference: ");

  // An answer over the node's limit carries what fits; the pointers move
  // only past what is packed, so the rest goes at the next call.
  const NodeRecord enrolled = registry.pending;
  const std::uint64_t limit_bytes =
      packet_limit > 0 ? std::uint64_t(packet_limit) * 1000 : 0;
  std::vector<Exported> exported;
  std::size_t waiting = 0;
  bool fits = false, files_packed = accepts_files;
  for (const PackingTry& attempt : kPackingTries) {
    registry.pending = enrolled;
    if (wants_node_list) write_node_list();
    files_packed = accepts_files && attempt.with_files;
    ExportRoom room;
    if (limit_bytes > 0) {
      // The members' headers in the archive, besides their bytes.
      std::uint64_t others = kMemberOverhead * (conference_table().count() + 4) +
                             file_size(work + "NODELIST") + file_size(roster);
      if (files_packed) others += file_size(files);
      room.bytes = others < limit_bytes ? (limit_bytes - others) * attempt.ratio : 0;
    }
    std::optional<std::vector<Exported>> ahead;
    // The export made while the packet came in serves the one try there is
    // without a limit, when it rests on what this run holds now.
    if (&attempt == kPackingTries) {
      ahead = take_export_ahead(limit_bytes == 0 && !cutoff.in_force &&
                                !node_user_list().present());
    }
    exported = ahead
                   ? std::move(*ahead)
                   : export_carried_conferences(work, limit_bytes > 0 ? &room : nullptr);
    waiting = room.left;

    rec_create(work + kPlaceholder);
    std::string arguments = "-a " + packet + " " + work + "*.";
    if (files_packed) arguments += " " + files;
    arguments += " " + roster;
    run_program(pkzip_program(), arguments);
    drop_packing_leftovers();
    run_command("erase " + work + "*.");
    fits = !outgoing_packet_too_large(file_size(packet), packet_limit);
    if (fits) break;
    dos_delete(packet);
  }
  if (!fits) {
    // Not one message fits: the placeholder alone goes, and everything waits.
    registry.pending = enrolled;
    files_packed = false;
    for (Exported& e : exported) {
      waiting += std::size_t(e.count);
      e.count = 0;
    }
    rec_create(work + kPlaceholder);
    run_command("pkzip -a " + packet + " " + work + kPlaceholder);
  }
  // Files left out wait for the node's next call.
  if (accepts_files && !files_packed) distribution_state().served.clear();
  // Shown as they stand in the packet, as the node will find them.
  show_exported(exported);
  display_line("Packing Your Outgoing Mail...");
  if (waiting > 0) {
    log_event(" " + std::to_string(waiting) + " Messages Wait: Over the Packet Limit");
  }

  conference_table().clear();
  node_user_list().clear();
  registry.own_record = NodeRecord{};
  registry.own_record_loaded = false;
  load_conference_table();
  if (file_exists(files)) dos_delete(files);
}

}  // namespace kelvarn

#include "exchange/gathering.h"

#include <set>
#include <string>

#include "exchange/exchange_driver.h"
#include "exchange/file_distribution.h"
#include "exchange/identify.h"
#include "exchange/network_files.h"
#include "exchange/node_list.h"
#include "exchange/roster.h"
#include "exchange/run_command.h"
#include "exchange/work_directory.h"
#include "msgbase/conference_line.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/export.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "runtime/caller_log.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/dos_file.h"
#include "support/file_query.h"
#include "support/name_text.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

constexpr char kPlaceholder[] = "--------";
constexpr std::size_t kPkzipDirectoryParameter = 4;

void export_carried_conferences() {
  const NodeRecord& pending = registry_state().pending;
  const ConferenceTable& conferences = conference_table();
  std::set<std::string> written;  // conference message files made so far
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (pending.conference_free(i)) continue;
    for (const std::size_t j : conferences.find(pending.conference_name(i))) {
      const ConferenceEntry& conference = conferences.entry(j);
      if (!file_exists(conference.base_path())) continue;
      const std::string padded = padded_conference_name(conference.name());
      display(padded + "  : ");
      const int exported =
          export_conference(i, conference, written.contains(conference.name()));
      if (exported > 0) written.insert(conference.name());
      display_line(std::to_string(exported));
      log_line("Messages Exported from " + padded + " = " + std::to_string(exported),
               false);
    }
  }
}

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
  const std::int32_t packet_limit = own.outgoing_packet_limit();
  CutoffState& cutoff = cutoff_state();
  cutoff.in_force = own.export_age_limit() > 0;
  if (cutoff.in_force) compute_cutoff_date(own.export_age_limit());

  distribute_outbound_files();
  if (own.node_list_flag() == 'Y') write_node_list();

  display_line("Exporting Conference: ");
  export_carried_conferences();

  // The tables of the export are given back before the packing.
  conference_table().clear();
  node_user_list().clear();
  registry.own_record = NodeRecord{};
  registry.own_record_loaded = false;

  const std::string work = exchange_run().settings.work_directory();
  const std::string packet = work + caller_code() + ".IN";
  const std::string files = work + caller_code() + ".FIL";
  rec_create(work + kPlaceholder);
  display_line("Packing Your Outgoing Mail...");
  std::string arguments = "-a " + packet + " " + work + "*.";
  if (accepts_files) arguments += " " + files;
  arguments += " " + roster_state().file_name;
  run_program(pkzip_program(), arguments);

  load_conference_table();
  run_command("erase " + work + "*.");
  if (file_exists(files)) dos_delete(files);
  if (outgoing_packet_too_large(file_size(packet), packet_limit)) {
    dos_delete(packet);
    rec_create(work + kPlaceholder);
    run_command("pkzip -a " + packet + " " + work + kPlaceholder);
  }
}

}  // namespace kelvarn

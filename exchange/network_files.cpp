/*
 * Loads the two network files a run depends on: GLOBAL.NET into the shared ExchangeRun, and
 * CONF.NET into the shared conference table. load_net_settings has to come first, because it sets
 * the network directory from which load_conference_table builds its path. When either load fails
 * the reason is put out and the run ends, so code that comes after both calls can count on the
 * settings and the table.
 */
#include "exchange/network_files.h"

#include "exchange/exchange_driver.h"
#include "exchange/work_directory.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/shared_file_wait.h"
#include "platform/local_sink.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/file_query.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

constexpr std::size_t kNetworkDirectoryMax = 40;

}  // namespace

void load_net_settings() {
  ExchangeRun& run = exchange_run();
  const DoorState& door = door_state();
  // With fewer than three door parameters the directory starts out empty instead of reading past
  // the end of the list.
  run.network_directory = door.params.size() >= 3 ? door.params[2] : std::string();
  if (run.network_directory.size() > kNetworkDirectoryMax) {
    run.network_directory.resize(kNetworkDirectoryMax);
  }
  ensure_backslash(run.network_directory);

  const std::string name = run.network_directory + "GLOBAL.NET";
  if (!file_exists(name)) {
    newline();
    display_line("Unable to Find " + name);
    report_missing(name);
    terminate_exchange();
  }
  wait_for_shared_file(name);
  RecordFile file;
  set_rec_status(false);
  rec_open(file, name, 1, NetSettings::kSize);
  if (!rec_status()) rec_read(file, run.settings.bytes().data());
  const bool read_failed = rec_status();
  rec_close(file);
  if (read_failed) {
    // Without the record there is no work directory: no phase may run.
    const std::string reason = "Unable to read " + name + ": not one " +
                               std::to_string(NetSettings::kSize) + "-byte record";
    local_write(reason + "\r\n");
    log_reason(reason);
    terminate_exchange();
  }
  // Reached only after a full record was read, since each failure above ends the run.
  run.settings_loaded = true;

  if (door.board.network_node) {
    run.settings.set_work_directory(
        node_work_directory(run.settings.work_directory(), door.pcboard.node_number()));
  }
  run.sysop_name_buffer = std::string(NetSettings::kSysopNameMax, ' ');
  run.sysop_name_buffer.replace(0, run.settings.sysop_name().size(),
                                run.settings.sysop_name());
}

void load_conference_table() {
  const std::string& directory = exchange_run().network_directory;
  // The table is filled in place, so whoever calls conference_table() later sees these entries.
  if (!read_conference_table(directory, conference_table())) {
    newline();
    display_line("Unable to Find " + directory + "CONF.NET");
    report_missing(directory + "CONF.NET");
    terminate_exchange();
  }
}

}  // namespace kelvarn

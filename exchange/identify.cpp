#include "exchange/identify.h"

#include <vector>

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/peer_binding.h"
#include "exchange/run_command.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/registry.h"
#include "platform/dir_search.h"
#include "platform/local_sink.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/file_query.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr std::size_t kCodeMax = 8;
// Every kind of file; directories and volume labels are no packets.
constexpr std::uint8_t kAnyFile =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The refused caller's files go before the run ends.
[[noreturn]] void erase_and_terminate(const std::string& work, const std::string& code) {
  run_command("erase " + work + code + ".*");
  terminate_exchange();
}

}  // namespace

bool valid_caller_code(std::string_view code) {
  return !code.empty() && code.size() <= kCodeMax &&
         code.find('.') == std::string_view::npos && is_dos_name(code) &&
         !is_device_name(code);
}

void identify_caller() {
  check_carrier();
  const ExchangeRun& run = exchange_run();
  const std::string work = run.settings.work_directory();
  std::vector<DirEntry> found;
  dir_search(work + "*.OUT", kAnyFile, found);
  // A file named after a DOS device ("NUL.OUT") names no caller: it would take
  // the place of every code that sorts after it.
  std::erase_if(found, [](const DirEntry& e) { return is_device_name(e.name); });
  const std::string code = found.empty() ? "" : strip_extension(found.front().name);
  if (!valid_caller_code(code)) {
    // Anything else would put a drive, a directory or a wildcard into the
    // names and commands built from the code.
    if (!found.empty()) {
      local_write("Packet name " + found.front().name + " is no BBS code\r\n");
    }
    log_event(" Unable to Determine Caller BBS CODE.");
    newline();
    display_line("Cannot Find \".OUT\" File in " + work);
    terminate_exchange();
  }
  caller_state().code = code;
  log_event(" Caller Identified as " + code);
  if (code == run.settings.hub_code()) {
    log_event(" WARNING: NODE ID DUPLICATES HUB ID!");
    newline();
    display_line("Warning: HUB System Operating With Identical BBS CODE!.");
    erase_and_terminate(work, code);
  }
}

void verify_caller() {
  const ExchangeRun& run = exchange_run();
  const std::string name = registry_name(run.network_directory);
  if (!file_exists(name)) {
    newline();
    display_line("BBS.NET Not Found...");
    report_missing(name);
    terminate_exchange();
  }
  RecordFile file;
  const RegistryScan scan = scan_registry(file, run.network_directory, caller_code());
  rec_close(file);
  const bool registered = scan.found || run.settings.verification_flag() != 'Y';
  // A caller not bound to the node is refused as an unregistered one.
  if (registered && caller_may_act_for_node(run.network_directory, caller_code(),
                                            door_state().caller_name))
    return;
  log_event(caller_code() + " Failed Verification Check.");
  newline();
  display_line("Node Entry Not Found on BBS.NET...");
  erase_and_terminate(run.settings.work_directory(), caller_code());
}

}  // namespace kelvarn

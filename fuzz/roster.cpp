// A node's NETWORK.LST merged into the hub's roster. The roster keeps whole
// records, every key at most once, and no record dated before the purge date
// with its codes set.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "exchange/roster.h"
#include "fuzz/fuzz_hub.h"
#include "netfiles/exchange_run.h"
#include "platform/clock.h"
#include "runtime/door_state.h"

namespace kelvarn::fuzzing {
namespace {

// The entries share one hub code, so only the node code tells their keys apart. The date is year,
// month and day, two digits each.
std::string entry(std::string_view node, std::string_view date) {
  RosterEntry e;
  e.set_hub_code("HUB");
  e.set_node_code(node);
  e.set_tag_line("The " + std::string(node) + " board");
  e.set_last_call(date);
  e.set_regional_hub('R');
  e.set_roster_mark('M');
  e.set_filler();
  return std::string(e.bytes().begin(), e.bytes().end());
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  FuzzHub fuzz;
  fuzz.install();
  clock_set({.year = 2026, .month = 12, .day = 22, .hour = 2, .minute = 1}, true);
  exchange_run().transmission_flag = true;  // no carrier to wait for
  door_state().params = {"CONFIG", "C:\\PCB", "C:\\NET", "C:\\PKZIP", "C:\\ROSTER"};
  // Against the clock set above the entries are 2, 82 and 7 days old, so the old one lies between
  // two recent ones.
  fuzz.hub.write("ROSTER/NETWORK.LST",
                 entry("N1", "261220") + entry("OLD", "261001") + entry("N2", "261215"));
  fuzz.hub.write("NET/WORK/NETWORK.LST",
                 std::string(reinterpret_cast<const char*>(data), size));
  fuzz.snapshot();

  fuzz.run(merge_roster);

  fuzz.check_writes({"NET/WORK/", "ROSTER/NETWORK.LST", "PCB/CALLER"});
  const std::string roster = fuzz.hub.read("ROSTER/NETWORK.LST");
  // This has to be settled before the loop, which copies a full record each time and would read
  // past the end of a part record.
  if (roster.size() % RosterEntry::kSize != 0) finding("the roster holds a part record");
  const RosterWindow window = roster_window();
  std::set<std::pair<std::string, std::string>> keys;
  bool caller = false;
  for (std::size_t at = 0; at < roster.size(); at += RosterEntry::kSize) {
    RosterEntry e;
    std::copy_n(roster.begin() + at, RosterEntry::kSize, e.bytes().begin());
    // Freed records may stay in the file, so neither their date nor a repeated key counts.
    if (e.free()) continue;
    if (window.stale(e.last_call())) finding("a stale entry was kept");
    // The key is the pair of codes: the same node code under two hubs is no duplicate.
    if (!keys.emplace(e.hub_code(), e.node_code()).second) finding("a key twice");
    caller = caller || (e.node_code() == "ABC" && e.hub_code() == "HUB");
  }
  // The roster written above has no ABC, so the entry has to come from the merge, whatever the
  // input holds.
  if (!caller) finding("the caller's own entry is missing");
  return 0;
}

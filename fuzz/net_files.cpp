// Damaged GLOBAL.NET, CONF.NET and BBS.NET, read as a run reads them, then the
// registry updated for the caller and searched for the other nodes. The
// input holds the three files one after the other, cut at "@@".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/network_files.h"
#include "fuzz/fuzz_hub.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "runtime/door_state.h"
#include "support/record_file.h"

namespace kelvarn::fuzzing {
namespace {

// The next part of `input` up to "@@" (or its end), taken off the input.
std::string next_part(std::string_view& input) {
  const std::size_t cut = input.find("@@");
  std::string part(input.substr(0, cut));
  input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 2);
  return part;
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzHub fuzz;
  fuzz.install();
  door_state().params = {"NONE", "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\"};
  fuzz.hub.write("NET/GLOBAL.NET", next_part(input));
  fuzz.hub.write("NET/CONF.NET", next_part(input));
  fuzz.hub.write("NET/BBS.NET", next_part(input));
  registry_state().pending.set_bbs_code("ABC");
  fuzz.snapshot();

  if (fuzz.run(load_net_settings) && fuzz.run(load_conference_table)) {
    const std::string network = exchange_run().network_directory;
    fuzz.run([&] {
      RecordFile file;
      scan_registry(file, network, "ABC");
      rec_close(file);
      update_registry(network, "ABC");
      NodeSlots slots;
      list_other_nodes(network, exchange_run().settings.hub_code(), "ABC", slots);
    });
  }

  fuzz.check_writes({"NET/BBS.NET", "PCB/CALLER"});
  return 0;
}

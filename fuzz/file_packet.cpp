// A node's .FIL holding several descriptors and files at once, each cut from
// the input at "@@": odd parts are descriptors (A.SND, B.SND, ...), even parts
// the files D1, D2, .... Taken in, then served to two other nodes. A file that
// waits for another node stays as it is, and nothing outside the work and
// file-send directories changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/file_distribution.h"
#include "exchange/send_descriptor.h"
#include "exchange/zip_writer.h"
#include "fuzz/fuzz_hub.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"

namespace kelvarn::fuzzing {
namespace {

constexpr std::size_t kMaxParts = 12;

std::string waiting_descriptor() {
  SendDescriptor d;
  const std::string file = "DATA.TXT";
  d.bytes()[0] = static_cast<std::uint8_t>(file.size());
  std::copy(file.begin(), file.end(), d.bytes().begin() + 1);
  d.set_slot(1, "N2");
  return std::string(d.bytes().begin(), d.bytes().end());
}

// ABC.OUT in the work directory, holding ABC.FIL made of the input's parts.
void node_packet(const FuzzHub& fuzz, std::string_view input) {
  std::filesystem::create_directories(fuzz.hub.path("NODE"));
  std::vector<std::string> names;
  for (std::size_t part = 0; part < kMaxParts && !input.empty(); ++part) {
    const std::size_t cut = input.find("@@");
    const std::string name = part % 2 == 0 ? std::string(1, char('A' + part / 2)) + ".SND"
                                           : "D" + std::to_string(part / 2 + 1);
    fuzz.hub.write("NODE/" + name, input.substr(0, cut));
    names.push_back("C:\\NODE\\" + name);
    input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 2);
  }
  if (names.empty()) return;
  if (zip_add("C:\\NODE\\ABC.FIL", names) != 0 ||
      zip_add("C:\\NET\\WORK\\ABC.OUT", {"C:\\NODE\\ABC.FIL"}) != 0) {
    finding("cannot build the node's packet");
  }
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  FuzzHub fuzz;
  fuzz.hub.net.incoming_files = 'Y';
  fuzz.install();
  exchange_run().transmission_flag = true;  // the answer packet has gone
  registry_state().own_record.set_accepts_files_flag('Y');
  fuzz.hub.write("NET/BBS.NET", registry_of({"HUB", "ABC", "N1", "N2"}));
  fuzz.hub.write("NET/SEND/DATA.TXT", "waiting for N2");
  fuzz.hub.write("NET/SEND/DATA.SND", waiting_descriptor());
  node_packet(fuzz, std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz.snapshot();

  if (fuzz.run(receive_distributed_files)) {
    caller_state().code = "N1";
    if (fuzz.run(distribute_outbound_files)) {
      caller_state().code = "ABC";
      fuzz.run(distribute_outbound_files);
    }
  }

  fuzz.check_writes({"NET/WORK/", "NET/SEND/", "PCB/CALLER"});
  if (fuzz.hub.read("NET/SEND/DATA.TXT") != "waiting for N2" ||
      fuzz.hub.read("NET/SEND/DATA.SND") != waiting_descriptor()) {
    finding("a file waiting for another node changed");
  }
  return 0;
}

// A .SND descriptor that a node distributes: taken in from the node's code.FIL
// into the file-send directory, then served to another calling node. Nothing
// but the work and file-send directories changes, and the registry stays.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <zip.h>

#include "exchange/file_distribution.h"
#include "exchange/identify.h"
#include "exchange/zip_writer.h"
#include "fuzz/fuzz_hub.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/dir_search.h"

namespace kelvarn::fuzzing {
namespace {

// ABC.OUT in the work directory: ABC.FIL, holding the descriptor and its file,
// and a conference message file.
void node_packet(const FuzzHub& fuzz, const std::string& descriptor) {
  std::filesystem::create_directories(fuzz.hub.path("NODE"));
  fuzz.hub.write("NODE/DATA.SND", descriptor);
  fuzz.hub.write("NODE/DATA.TXT", "distributed data");
  fuzz.hub.write("NODE/GEN", "mail");
  if (zip_add("C:\\NODE\\ABC.FIL", {"C:\\NODE\\DATA.SND", "C:\\NODE\\DATA.TXT"}) != 0 ||
      zip_add("C:\\NET\\WORK\\ABC.OUT", {"C:\\NODE\\ABC.FIL", "C:\\NODE\\GEN"}) != 0) {
    finding("cannot build the node's packet");
  }
}

// The members of the packet made for the next caller: only files that came in
// the node's packet may be among them, never one that waited for another.
void check_served(const FuzzHub& fuzz) {
  const std::string packet = fuzz.hub.path("NET/WORK/N1.FIL");
  if (!std::filesystem::exists(packet)) return;
  int error = 0;
  zip_t* zip = zip_open(packet.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) finding("the served packet cannot be read");
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    const std::string member = name == nullptr ? "" : name;
    if (member != "DATA.TXT" && member != "DATA.SND" && member != "ABC.FIL" &&
        member != "ABC.OUT") {
      finding("served a file the node did not send");
    }
  }
  zip_discard(zip);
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
  fuzz.hub.write("NET/SEND/KEEP.TXT", "a file of the hub");
  node_packet(fuzz, std::string(reinterpret_cast<const char*>(data), size));
  fuzz.snapshot();

  if (fuzz.run(receive_distributed_files)) {
    caller_state().code = "N1";
    fuzz.run(distribute_outbound_files);
  }

  fuzz.check_writes({"NET/WORK/", "NET/SEND/", "PCB/CALLER"});
  check_served(fuzz);
  if (fuzz.hub.read("NET/SEND/KEEP.TXT") != "a file of the hub") {
    finding("a file of the hub changed");
  }
  for (const auto& e : std::filesystem::directory_iterator(fuzz.hub.path("NET/SEND"))) {
    if (!is_dos_name(e.path().filename().string())) {
      finding("a file in the file-send directory with no DOS name");
    }
  }
  return 0;
}

// A node's packet code.OUT given to the built-in PKUNZIP, as the run unpacks
// it: first the control files, then every member. Members land in the work
// directory only, under DOS names, and no temporary file is left behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "exchange/transfers.h"
#include "fuzz/fuzz_hub.h"
#include "platform/dir_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  FuzzHub fuzz;
  fuzz.install();
  fuzz.hub.write("NET/WORK/ABC.OUT",
                 std::string(reinterpret_cast<const char*>(data), size));
  fuzz.snapshot();

  if (fuzz.run(unpack_control_files)) fuzz.run(unpack_packet);

  fuzz.check_writes({"NET/WORK/", "PCB/CALLER"});
  for (const auto& e : std::filesystem::directory_iterator(fuzz.hub.path("NET/WORK"))) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !is_dos_name(name)) finding("unpacked as " + name);
  }
  return 0;
}

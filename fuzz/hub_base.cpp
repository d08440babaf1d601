// A damaged hub base and its index: exported for a calling node, then given a
// node's message. The LOCKED marker is masked, so that no input waits for a
// lock nobody holds. Nothing but the base, its index, the work directory, the
// registry and the caller log may change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/network_files.h"
#include "fuzz/fuzz_hub.h"
#include "msgbase/export.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/registry.h"
#include "tests/common/message_files.h"

namespace kelvarn::fuzzing {
namespace {

constexpr std::size_t kLockAt = 16;

// The input as base and index: its first byte says how many 128-byte blocks
// of the rest are the base.
void split(std::string_view input, std::string& base, std::string& index) {
  const std::size_t blocks = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  input.remove_prefix(input.empty() ? 0 : 1);
  const std::size_t cut = std::min(input.size(), blocks * testing::kBlock);
  base = input.substr(0, cut);
  index = input.substr(cut);
  if (base.size() >= kLockAt + 6 && base.compare(kLockAt, 6, "LOCKED") == 0)
    base[kLockAt] = ' ';
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  std::string base, index;
  split(std::string_view(reinterpret_cast<const char*>(data), size), base, index);
  FuzzHub fuzz;
  fuzz.hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
  fuzz.install();
  load_conference_table();
  fuzz.hub.write("NET/GEN", base);
  fuzz.hub.write("NET/GEN.NDX", index);
  fuzz.hub.write("NET/BBS.NET", "");
  NodeRecord& pending = registry_state().pending;
  pending.set_bbs_code("ABC");
  pending.set_conference_name(1, "GEN");
  testing::Message m;
  m.number = 1;
  m.text = "A node's message";
  fuzz.hub.write("NET/WORK/GEN", testing::message_bytes(m));
  fuzz.snapshot();

  const ConferenceTable& table = conference_table();
  if (table.count() == 1) {
    fuzz.run([&] { export_conference(1, table.entry(1)); });
    fuzz.hub.write("NET/WORK/GEN", testing::message_bytes(m));
  }
  fuzz.run(merge_incoming_mail);

  fuzz.check_writes({"NET/WORK/", "NET/GEN", "NET/GEN.NDX", "NET/GEN.KVX", "NET/BBS.NET",
                     "PCB/CALLER"});
  return 0;
}

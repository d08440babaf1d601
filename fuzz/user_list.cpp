// A node's user list code.USR, loaded and used by the export of a base for
// the node. The list holds every whole entry of the file; the export reads the
// base only and sends at least every new message, at most every message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/network_files.h"
#include "fuzz/fuzz_hub.h"
#include "msgbase/export.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/registry.h"
#include "tests/common/message_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  const std::string input(reinterpret_cast<const char*>(data), size);
  FuzzHub fuzz;
  fuzz.hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
  fuzz.install();
  load_conference_table();
  std::vector<testing::Message> messages;
  for (const char* to : {"ALL", "JOHN DOE", "MARY ROE", "HUB SYSOP", "JOHN DOE"}) {
    testing::Message m;
    m.number = static_cast<double>(messages.size() + 1);
    m.to = to;
    m.text = "For " + std::string(to) + " " + std::to_string(messages.size());
    messages.push_back(m);
  }
  fuzz.hub.write("NET/GEN",
                 testing::base_file(testing::base_header(5, 1, 5), messages, nullptr));
  fuzz.hub.write("NET/WORK/ABC.USR", input);
  NodeRecord& pending = registry_state().pending;
  pending.set_bbs_code("ABC");
  pending.set_conference_name(1, "GEN");
  pending.set_conference_pointer(1, number_to_mbf(3));
  build_origin_block();
  fuzz.snapshot();

  UserHashList& list = node_user_list();
  const bool present = load_user_hash_list("C:\\NET\\WORK\\", "ABC", list);
  if (list.count() != size / 2 || present != (size >= 2))
    finding("entries lost or made up");
  for (std::size_t i = 1; i <= list.count(); ++i) {
    const Fingerprint f =
        static_cast<Fingerprint>(data[2 * i - 2] | data[2 * i - 1] << 8);
    if (!list.contains(f)) finding("an entry read wrongly");
  }
  int exported = 0;
  fuzz.run([&] { exported = export_conference(1, conference_table().entry(1)); });

  // The export keeps the base's catalog beside it.
  fuzz.check_writes({"NET/WORK/", "NET/GEN.KVX", "PCB/CALLER"});
  if (exported < 2 || exported > 5) finding("the export sent the wrong messages");
  return 0;
}

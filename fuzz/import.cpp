// A conference message file from a node, merged into two bases: one holding
// messages, one empty. The messages that were there stay as they were, every
// index entry locates a message header, and the BaseHeader counts what the
// index holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/network_files.h"
#include "fuzz/fuzz_hub.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/registry.h"
#include "tests/common/message_files.h"

namespace kelvarn::fuzzing {
namespace {

using testing::kBlock;

// Message n has a body of n blocks, so the three differ in length and an index entry worked out
// with the wrong size misses the next header.
testing::Message stored(int n) {
  testing::Message m;
  m.number = n;
  m.text = "Stored message " + std::to_string(n);
  m.body_blocks = n;
  return m;
}

// The checks of one base after the import; `before` is its message file then.
void check_base(const FuzzHub& fuzz, const std::string& name, const std::string& before,
                std::size_t entries_before) {
  const std::string file = fuzz.hub.read("NET/" + name);
  const std::string index = fuzz.hub.read("NET/" + name + ".NDX");
  if (file.size() % kBlock != 0) finding(name + ": not whole blocks");
  // The first block is left out, since the import updates its counts; the blocks after it may only
  // be added to at the end. For EMPTY, whose file is one block, the compared length is 0.
  if (file.size() < before.size() ||
      file.compare(kBlock, before.size() - kBlock, before, kBlock) != 0) {
    finding(name + ": a stored message changed");
  }
  std::size_t used = 0;
  double last = 0;
  for (std::size_t at = 0; at + 4 <= index.size(); at += 4) {
    const double entry = testing::mbf_value(std::string_view(index).substr(at, 4));
    if (entry == 0) continue;
    ++used;
    // Entries count blocks from 1 and block 1 is the BaseHeader, so 2 is the lowest valid entry:
    // (2 - 1) * 128 = 128. A header and at least one more block must fit from there, so the file
    // needs 384 bytes.
    const std::size_t offset = (static_cast<std::size_t>(entry) - 1) * kBlock;
    if (entry < 2 || offset + 2 * kBlock > file.size()) {
      finding(name + ": an index entry points past the messages");
    }
    const std::string_view message = std::string_view(file).substr(offset);
    // The test above leaves at least two blocks here, so byte 20 can be read.
    if (message[20] != ':' || testing::header_blocks(message) < 2) {
      finding(name + ": an index entry points at no header");
    }
    // Ends as the number of the last used entry in index order, not the largest one.
    last = testing::header_number(message);
  }
  const std::string_view header(file.data(), kBlock);
  const double high = testing::mbf_value(header.substr(0, 4));
  const double active = testing::mbf_value(header.substr(8, 4));
  // Compared only when entries were added, which means 4 or more for GEN and 1 or more for EMPTY.
  if (used > entries_before && high != last)
    finding(name + ": high number is not the last");
  if (active != static_cast<double>(used))
    finding(name + ": active count is not the index");
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  const std::string input(reinterpret_cast<const char*>(data), size);
  FuzzHub fuzz;
  fuzz.hub.conferences = {{"GEN", "C:\\NET\\GEN"}, {"EMPTY", "C:\\NET\\EMPTY"}};
  fuzz.install();
  load_conference_table();
  std::vector<double> entries;
  const std::string gen = testing::base_file(testing::base_header(3, 1, 3),
                                             {stored(1), stored(2), stored(3)}, &entries);
  // Two zero entries leave unused slots behind the three used ones; check_base skips them.
  entries.resize(entries.size() + 2, 0);
  fuzz.hub.write("NET/GEN", gen);
  fuzz.hub.write("NET/GEN.NDX", testing::index_bytes(entries));
  const std::string empty = testing::base_header(0, 0, 0);
  fuzz.hub.write("NET/EMPTY", empty);
  fuzz.hub.write("NET/EMPTY.NDX", testing::index_bytes({0, 0}));
  fuzz.hub.write("NET/BBS.NET", "");
  NodeRecord& pending = registry_state().pending;
  pending.set_bbs_code("ABC");
  pending.set_conference_name(1, "GEN");
  pending.set_conference_name(2, "EMPTY");
  // The same bytes go to both conferences, so one input is tried behind stored messages and as the
  // first mail of an empty base.
  fuzz.hub.write("NET/WORK/GEN", input);
  fuzz.hub.write("NET/WORK/EMPTY", input);
  fuzz.snapshot();

  // The result is ignored: both bases must pass their checks even when the merge ended the run
  // early.
  fuzz.run(merge_incoming_mail);

  fuzz.check_writes({"NET/WORK/", "NET/GEN", "NET/GEN.NDX", "NET/GEN.KVX", "NET/EMPTY",
                     "NET/EMPTY.NDX", "NET/EMPTY.KVX", "NET/BBS.NET", "PCB/CALLER"});
  check_base(fuzz, "GEN", gen, 3);
  check_base(fuzz, "EMPTY", empty, 0);
  return 0;
}

// Door processes updating BBS.NET at the same time, as nodes that call at
// once: every new node is appended once, no record is written over another's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "netfiles/registry.h"
#include "tests/common/hub_files.h"
#include "tests/common/process_crowd.h"

namespace kelvarn {
namespace {

TEST(RegistryContention, NodesUpdatedAtOnceAreEachStoredOnceWithTheirOwnRecord) {
  testing::TempHub hub;
  hub.write("NET/BBS.NET", "");
  const std::string net = hub.path("NET") + "/";
  constexpr int kProcesses = 6;
  constexpr int kNodesEach = 8;
  const auto code = [](int process, int node) {
    return "P" + std::to_string(process) + "N" + std::to_string(node);
  };
  const int done = testing::run_in_processes(kProcesses, [&](int p) {
    for (int round = 0; round < 2; ++round) {  // enrolled, then updated in place
      for (int n = 0; n < kNodesEach; ++n) {
        NodeRecord& pending = registry_state().pending;
        pending = NodeRecord{};
        pending.set_bbs_code(code(p, n));
        pending.set_tag_line("round " + std::to_string(round));
        if (!update_registry(net, code(p, n))) _exit(1);
      }
    }
  });
  EXPECT_EQ(done, kProcesses);

  const std::string bytes = hub.read("NET/BBS.NET");
  ASSERT_EQ(bytes.size() % NodeRecord::kSize, 0u);
  std::map<std::string, std::string> stored;  // code -> tag line
  for (std::size_t at = 0; at < bytes.size(); at += NodeRecord::kSize) {
    NodeRecord r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), NodeRecord::kSize,
                r.bytes().begin());
    EXPECT_TRUE(stored.emplace(r.bbs_code(), r.tag_line()).second) << r.bbs_code();
  }
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kProcesses * kNodesEach));
  for (const auto& [node_code, tag_line] : stored)
    EXPECT_EQ(tag_line, "round 1") << node_code;
}

}  // namespace
}  // namespace kelvarn

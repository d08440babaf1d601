// The layer check of make test (scripts/check_layers.sh) on small trees: it
// must fail on an include to a later folder and on a folder it does not know.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

struct TreeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  bool passes;
  std::string says;  // a part of what the check prints
};

TEST(LayerCheck, FailsOnlyOnAnIncludeUpwardOrAnUnknownFolder) {
  const TreeCase cases[] = {
      {"downward and beside",
       {{"platform/os.h", ""},
        {"msgbase/base.h", "#include \"platform/os.h\"\n"},
        {"exchange/run.cpp",
         "#include \"exchange/run.h\"\n#include \"msgbase/base.h\"\n"},
        {"exchange/run.h", ""},
        {"tests/run_test.cpp", "#include <gtest/gtest.h>\n#include \"exchange/run.h\"\n"},
        {"fuzz/run.cpp", "#include \"gtest/not_ours.h\"\n#include \"tests/x.h\"\n"}},
       true,
       ""},
      {"an upward include",
       {{"platform/os.h", ""},
        {"runtime/keys.h", ""},
        {"support/file.cpp",
         "#include \"platform/os.h\"\n  #  include \"runtime/keys.h\"\n"}},
       false,
       "support/file.cpp:2: support/ includes runtime/keys.h, a layer above it"},
      {"a folder with no place",
       {{"platform/os.h", ""}, {"gadgets/thing.cpp", "#include \"platform/os.h\"\n"}},
       false,
       "folder gadgets/ has no place in the layer order"},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir tree;
    for (const auto& [name, text] : c.files) {
      std::filesystem::create_directories(
          std::filesystem::path(tree.path(name)).parent_path());
      tree.write(name, text);
    }
    const std::string out = tree.path("check.out");
    // git init makes the tree a repository of its own, with its files left untracked. The
    // redirection belongs to the script alone, and the shell creates check.out in the tree before
    // the script starts.
    const std::string command = "git init -q " + tree.path() + " && " +
                                KELVARN_SOURCE_DIR "/scripts/check_layers.sh " +
                                tree.path() + " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = tree.read("check.out");
    EXPECT_EQ(status == 0, c.passes) << said;
    // The exit status alone would not do for the failing trees: a script that cannot be run gives
    // a nonzero status too, but not this text.
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace kelvarn

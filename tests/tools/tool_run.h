// Running the tools as a sysop runs them, for the tests of tests/tools: the
// program from the build directory, its exit code and everything it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvarn::testing {

struct ToolRun {
  int exit_code = -1;  // 128 + N for a signal
  std::string out, err;
};

// Runs build/<program> with `args`, feeding `input` on standard input, with
// the extra environment variables `env`.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = "",
                 const std::vector<std::pair<std::string, std::string>>& env = {});

// A temp dir removed again at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name = "") const {
    return name.empty() ? root_ : root_ + "/" + name;
  }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string root_;
};

}  // namespace kelvarn::testing

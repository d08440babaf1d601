// Doors that would get in each other's way: two lines of a host whose
// network setting is off share one work directory, and one node calls two
// lines at once. A door holds its work directory for its whole run, and a node
// is in one exchange at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "netfiles/node_record.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/tools/hub_lines.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::node_code;
using testing::node_subject;
using testing::run_tool;
using testing::ToolRun;

const std::vector<std::string> kGeneral = {"GENERAL"};

class DoorPerLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run_tool("kelvarn-net", {"sample-hub", dir.path()}).exit_code, 0);
    ASSERT_EQ(
        run_tool("kelvarn-net", {"global", lines.hub("NET/GLOBAL.NET"), "--verify", "N"})
            .exit_code,
        0);
  }

  // The subjects of the base GENERAL with how often each is there.
  std::map<std::string, int> general_subjects() const {
    std::map<std::string, int> found;
    for (const std::string& m : testing::split_messages(dir.read("hub/NET/GENERAL"), 2)) {
      std::string subject = testing::header_text(m, 83, 25);
      while (!subject.empty() && subject.back() == ' ') subject.pop_back();
      ++found[subject];
    }
    return found;
  }

  // A multi-node host names each line's caller log after the line.
  std::string caller_log(int line, bool multi_node = false) const {
    const std::string n = std::to_string(line);
    return dir.read("hub/PCB" + n + "/CALLER" + (multi_node ? n : ""));
  }

  // Calls of (line, node) pairs, all at once.
  std::vector<ToolRun> at_once(const std::vector<std::pair<int, int>>& calls) {
    std::vector<ToolRun> runs(calls.size());
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      callers.emplace_back(
          [&, i] { runs[i] = lines.call(calls[i].first, calls[i].second); });
    }
    for (std::thread& t : callers) t.join();
    return runs;
  }

  testing::TempDir dir;
  testing::HubLines lines{dir};
};

TEST_F(DoorPerLine, TwoNodesAtOnceOnOneWorkDirectoryTakeTurns) {
  lines.write_line(1, 1, false);
  lines.write_line(2, 2, false);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string label = " R" + std::to_string(round);
    for (int n : {1, 2}) {
      lines.write_node(n, kGeneral, 2, label);
      dir.write("hub/PCB" + std::to_string(n) + "/CALLER", "");
    }
    // The work directory is held here until both doors wait for it, so they
    // run at once however late one of them starts on a loaded machine.
    for (int n : {1, 2}) fs::remove(lines.console(n, n));
    const int work =
        ::open(lines.hub("NET/WORK").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work, 0);
    ASSERT_EQ(::flock(work, LOCK_EX), 0);
    std::thread release([&] {
      auto waiting = [&](int n) {
        std::ifstream console(lines.console(n, n));
        const std::string text(std::istreambuf_iterator<char>(console), {});
        return text.find("Retrying") != std::string::npos;
      };
      for (int i = 0; i < 1200 && !(waiting(1) && waiting(2)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::close(work);
    });
    const std::vector<ToolRun> runs = at_once({{1, 1}, {2, 2}});
    release.join();

    for (int n : {1, 2}) {
      const ToolRun& r = runs[n - 1];
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err << dir.read(lines.console(n, n));
      // Each door saw its own node, and each node got its own answer.
      const std::string log = caller_log(n);
      EXPECT_NE(log.find("Caller Identified as " + node_code(n)), std::string::npos)
          << log;
      EXPECT_EQ(log.find("Caller Identified as " + node_code(3 - n)), std::string::npos)
          << log;
      std::vector<std::string> received;
      for (const auto& e : fs::directory_iterator(lines.answer_dir(n, n))) {
        received.push_back(e.path().filename());
      }
      EXPECT_EQ(received, std::vector<std::string>{node_code(n) + ".IN"});
      EXPECT_NE(r.out.find("...File Locked...Retrying...."), std::string::npos) << r.out;
    }
    const std::map<std::string, int> subjects = general_subjects();
    for (int n : {1, 2}) {
      for (int k : {1, 2}) {
        const std::string s = node_subject(n, "GENERAL", k, label);
        EXPECT_EQ(subjects.count(s) ? subjects.at(s) : 0, 1) << s;
      }
    }
  }
  EXPECT_TRUE(fs::is_empty(lines.hub("NET/WORK")));
}

TEST_F(DoorPerLine, ANodeInAnExchangeOnOneLineIsRefusedOnTheOther) {
  lines.write_line(1, 1, true);
  lines.write_line(2, 1, true);
  lines.write_node(1, kGeneral, 2);
  const std::string registry_before = dir.read("hub/NET/BBS.NET");
  // Another program has BBS.NET open: the door that has the node waits there,
  // after it took the node and before the registry.
  const int other = ::open(lines.hub("NET/BBS.NET").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);
  std::thread release([other] {
    ::sleep(4);
    ::close(other);
  });
  // With an export started while each packet comes in: its copy must give up
  // on the held BBS.NET, not hold its door back until the other has done.
  ::setenv("KELVARN_EXPORT_AHEAD", "0", 1);
  const std::vector<ToolRun> runs = at_once({{1, 1}, {2, 1}});
  ::unsetenv("KELVARN_EXPORT_AHEAD");
  release.join();

  int refused = 0, served = 0;
  for (int line : {1, 2}) {
    const std::string log = caller_log(line, true);
    const ToolRun& r = runs[line - 1];
    if (log.find("N1 Refused: Exchange on Another Line") != std::string::npos) {
      ++refused;
      EXPECT_NE(r.out.find("Node N1 Is in an Exchange on Another Line."),
                std::string::npos)
          << r.out;
      EXPECT_EQ(log.find("NEW NODE"), std::string::npos) << log;
      EXPECT_EQ(log.find("Messages Imported"), std::string::npos) << log;
    } else if (log.find("Mail Sent to Node.") != std::string::npos) {
      ++served;
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(served, 1);
  // One record of N1, and its messages once.
  const std::string registry = dir.read("hub/NET/BBS.NET");
  EXPECT_EQ(registry.size(), registry_before.size() + NodeRecord::kSize);
  const std::map<std::string, int> subjects = general_subjects();
  for (int k : {1, 2}) {
    EXPECT_EQ(subjects.at(node_subject(1, "GENERAL", k)), 1);
  }
}

}  // namespace
}  // namespace kelvarn

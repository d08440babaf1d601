// Six nodes call one multi-node hub at the same moment: six door processes,
// each with its own BBS node directory and work directory, export from and
// import into the same message bases and update the same BBS.NET and
// NETWORK.LST. Afterwards nothing is lost or doubled and every file is sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange/zip_reader.h"
#include "netfiles/node_record.h"
#include "support/mbf.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/tools/hub_lines.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;
const auto code = testing::node_code;
const auto subject = [](int n, const std::string& c, int k) {
  return testing::node_subject(n, c, k);
};

constexpr int kNodes = 6;
constexpr int kRegistered = 3;  // N1 to N3 are in BBS.NET; the others enrol now
const std::vector<std::string> kConferences = {"GENERAL", "TECH"};
constexpr int kMessagesPerConference = 2;

std::string trimmed_upper(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class ConcurrentDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run_tool("kelvarn-net", {"sample-hub", dir.path()}).exit_code, 0);
    ASSERT_EQ(run_tool("kelvarn-net", {"global", hub("NET/GLOBAL.NET"), "--verify", "N"})
                  .exit_code,
              0);
    for (int n = 1; n <= kNodes; ++n) {
      if (n <= kRegistered) {
        const ToolRun added =
            run_tool("kelvarn-net",
                     {"node", hub("NET/BBS.NET"), "add", code(n), "--sysop",
                      "SYSOP OF " + code(n), "--conf", "GENERAL", "--conf", "TECH"});
        ASSERT_EQ(added.exit_code, 0) << added.err;
        // Known nodes are sent what the bases hold above message 1.
        for (const std::string& c : kConferences) {
          ASSERT_EQ(run_tool("kelvarn-net",
                             {"node", hub("NET/BBS.NET"), "pointer", code(n), c, "1"})
                        .exit_code,
                    0);
        }
      }
      lines.write_line(n, n, true);
      lines.write_node(n, kConferences, kMessagesPerConference);
    }
    for (const std::string& c : kConferences) {
      before_[c] = testing::split_messages(dir.read("hub/NET/" + c), 2).size();
    }
    registry_before_ = dir.read("hub/NET/BBS.NET").size() / NodeRecord::kSize;
  }

  std::string hub(const std::string& name) const { return lines.hub(name); }

  // The records of BBS.NET by code: how many, and the last one's pointers.
  struct Registered {
    int records = 0;
    std::map<std::string, double> pointers;
  };
  std::map<std::string, Registered> registry() const {
    const std::string bytes = dir.read("hub/NET/BBS.NET");
    std::map<std::string, Registered> found;
    for (std::size_t at = 0; at + NodeRecord::kSize <= bytes.size();
         at += NodeRecord::kSize) {
      NodeRecord r;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), NodeRecord::kSize,
                  r.bytes().begin());
      Registered& entry = found[r.bbs_code()];
      ++entry.records;
      for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
        if (!r.conference_name(i).empty()) {
          entry.pointers[r.conference_name(i)] = mbf_to_number(r.conference_pointer(i));
        }
      }
    }
    return found;
  }

  TempDir dir;
  testing::HubLines lines{dir};
  std::map<std::string, std::size_t> before_;
  // Subjects each node received, by conference.
  std::map<int, std::map<std::string, std::set<std::string>>> received;
  std::size_t registry_before_ = 0;
};

TEST_F(ConcurrentDoors, SixDoorsAtOnceLoseNothingDoubleNothingAndLeaveSoundFiles) {
  std::vector<ToolRun> runs(kNodes);
  std::vector<std::thread> callers;
  for (int n = 1; n <= kNodes; ++n) {
    callers.emplace_back([this, n, &runs] { runs[n - 1] = lines.call(n, n); });
  }
  for (std::thread& t : callers) t.join();

  for (int n = 1; n <= kNodes; ++n) {
    const std::string node = "node" + std::to_string(n);
    const ToolRun& r = runs[n - 1];
    EXPECT_EQ(r.exit_code, 0) << code(n) << ":\n"
                              << r.out << r.err
                              << dir.read(node + "/console" + std::to_string(n) + ".log");
    EXPECT_NE(r.out.find("door exit code: 0"), std::string::npos) << r.out;
    const std::string answer = lines.answer_dir(n, n) + "/" + code(n) + ".IN";
    ASSERT_TRUE(fs::exists(answer)) << code(n);
    const std::string got = dir.path(node + "/got");
    fs::create_directories(got);
    ASSERT_EQ(zip_extract(answer, got + "/", {}), 0);
    for (const std::string& c : kConferences) {
      const std::string file = got + "/" + c;
      const std::vector<std::string> sent =
          fs::exists(file) ? testing::split_messages(dir.read(node + "/got/" + c), 1)
                           : std::vector<std::string>{};
      // Whole messages, at least every one the base held above message 1.
      if (n <= kRegistered) {
        EXPECT_GE(sent.size() + 1, before_[c]) << code(n) << " " << c;
      }
      for (const std::string& m : sent) {
        EXPECT_EQ(m.size(), testing::header_blocks(m) * testing::kBlock) << code(n);
        received[n][c].insert(trimmed_upper(testing::header_text(m, 83, 25)));
      }
    }
  }

  // Every base: the messages it had and each node's once. No node's pointer
  // is past a message of another node that it was not sent: the doors import
  // each other's held packets, so such a message may come before or after a
  // node's own, and before or after its export.
  const std::map<std::string, Registered> registered = registry();
  for (const std::string& c : kConferences) {
    const ToolRun check = run_tool("kelvarn-net", {"check", hub("NET/" + c)});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const std::vector<std::string> messages =
        testing::split_messages(dir.read("hub/NET/" + c), 2);
    EXPECT_EQ(messages.size(), before_[c] + kNodes * kMessagesPerConference) << c;
    std::map<std::string, std::vector<double>> numbers;  // by subject
    for (const std::string& m : messages) {
      numbers[trimmed_upper(testing::header_text(m, 83, 25))].push_back(
          testing::header_number(m));
    }
    for (int n = 1; n <= kNodes; ++n) {
      for (int k = 1; k <= kMessagesPerConference; ++k) {
        ASSERT_EQ(numbers[subject(n, c, k)].size(), 1u) << subject(n, c, k);
      }
      const auto it = registered.find(code(n));
      ASSERT_NE(it, registered.end()) << code(n);
      const double pointer = it->second.pointers.at(c);
      // Due to the node: what came after its pointer as enrolled (.HST).
      NodeRecord enrolled;
      const std::string history = dir.read("hub/NET/" + code(n) + ".HST");
      ASSERT_EQ(history.size(), NodeRecord::kSize) << code(n);
      std::copy(history.begin(), history.end(), enrolled.bytes().begin());
      double due_after = 0;
      for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
        if (enrolled.conference_name(i) == c) {
          due_after = mbf_to_number(enrolled.conference_pointer(i));
        }
      }
      for (int other = 1; other <= kNodes; ++other) {
        for (int k = 1; other != n && k <= kMessagesPerConference; ++k) {
          const std::string s = subject(other, c, k);
          const double number = numbers[s].front();
          EXPECT_TRUE(number <= due_after || number > pointer ||
                      received[n][c].contains(s))
              << code(n) << "'s pointer " << pointer << " is past " << s << ", not sent";
        }
      }
    }
  }

  // BBS.NET: each node once, the three new ones appended.
  EXPECT_EQ(dir.read("hub/NET/BBS.NET").size() / NodeRecord::kSize,
            registry_before_ + (kNodes - kRegistered));
  for (const auto& [node_code, entry] : registered) {
    EXPECT_EQ(entry.records, 1) << node_code;
  }

  // NETWORK.LST: each node once.
  const std::string roster = dir.read("hub/ROSTER/NETWORK.LST");
  std::map<std::string, int> listed;
  for (std::size_t at = 0; at + 90 <= roster.size(); at += 90) {
    const auto length = static_cast<unsigned char>(roster[at + 9]);
    if (length > 0) ++listed[roster.substr(at + 10, std::min<std::size_t>(length, 8))];
  }
  for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(listed[code(n)], 1) << code(n);
}

}  // namespace
}  // namespace kelvarn

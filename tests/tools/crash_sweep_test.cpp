// A whole exchange (two conferences each way, a distributed file each way)
// with the door killed at each of its changes to the disk in turn, from the
// first to the last, the receive, the unpacking and the answer packet among
// them. After each kill one more exchange: the killed node again when it never
// had its answer (as a node whose call failed calls again with the same mail),
// else another node, once the sysop has cleared a LOCKED marker the killed
// door left. Then nothing the node sent is lost or doubled, nothing
// due to it is skipped, its waiting file is delivered or still waits, and
// every base is sound.
// Six kill points run at once: the whole sweep takes seconds.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange/zip_reader.h"
#include "netfiles/node_record.h"
#include "support/mbf.h"
#include "tests/common/message_files.h"
#include "tests/exchange/file_checks.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

const std::vector<std::string> kConferences = {"GENERAL", "TECH"};
// Every call of the platform that changes the disk.
constexpr char kDiskChanges[] = "write+ftruncate+rename+link+unlink+mkdir+rmdir";

std::string code(int node) {
  return "N" + std::to_string(node);
}
std::string subject(int node, const std::string& conference, int k) {
  return code(node) + " " + conference + " " + std::to_string(k);
}
std::string trimmed_upper(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void add_member(const std::string& archive, const std::string& name,
                const std::string& bytes) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE, &error);
  ASSERT_NE(zip, nullptr);
  zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
  ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(zip), 0);
}

// One hub with nodes N1 and N2, as every kill point starts from it.
class SweepHub {
 public:
  explicit SweepHub(const std::string& root) : root_(root) {}

  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string hub(const std::string& name) const { return path("hub/" + name); }

  void build() {
    ASSERT_EQ(run_tool("kelvarn-net", {"sample-hub", root_}).exit_code, 0);
    ASSERT_EQ(run_tool("kelvarn-net", {"global", hub("NET/GLOBAL.NET"), "--verify", "N",
                                       "--incoming-files", "Y"})
                  .exit_code,
              0);
    for (int n = 1; n <= 2; ++n) {
      ASSERT_EQ(run_tool("kelvarn-net", {"node", hub("NET/BBS.NET"), "add", code(n),
                                         "--sysop", "SYSOP OF " + code(n), "--conf",
                                         "GENERAL=1", "--conf", "TECH=1"})
                    .exit_code,
                0);
      write_node(n);
    }
    // A file waiting for N1 and N2 on the hub.
    fs::create_directories(hub("NET/SEND"));
    std::ofstream(hub("NET/SEND/OUT.TXT")) << "from the hub";
    std::ofstream(hub("NET/SEND/OUT.SND"), std::ios::binary)
        << testing::descriptor("OUT.TXT", {code(1), code(2)});
  }

  void write_node(int n) {
    const std::string node = path("node" + std::to_string(n));
    for (const std::string& c : kConferences) {
      for (int k = 1; k <= 2; ++k) {
        fs::create_directories(node + "/" + c);
        std::ofstream(node + "/" + c + "/0" + std::to_string(k) + ".TXT")
            << "From: SYSOP OF " + code(n) + "\nSubject: " + subject(n, c, k) +
                   "\n\nWritten on " + code(n) + " for " + c + ".\n";
      }
    }
    fs::create_directories(node + "/in");
    const ToolRun packed =
        run_tool("kelvarn-node",
                 {"pack", node, "--code", code(n), "--sysop", "SYSOP OF " + code(n),
                  "--accepts-files", "Y", "--conf", "GENERAL", "--conf", "TECH"});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    // A file the node distributes to the network, in its code.FIL.
    const std::string fil = node + "/" + code(n) + ".FIL";
    const std::string name = "F" + std::to_string(n) + ".TXT";
    add_member(fil, name, "from " + code(n));
    add_member(fil, "F" + std::to_string(n) + ".SND", testing::descriptor(name, {"ALL"}));
    std::ifstream in(fil, std::ios::binary);
    add_member(node + "/" + code(n) + ".OUT", code(n) + ".FIL",
               std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // One call of node n, the door armed with `fault` when given.
  ToolRun call(int n, const std::string& fault = "") const {
    const std::string node = path("node" + std::to_string(n));
    std::vector<std::pair<std::string, std::string>> env = {
        {"KELVARN_DRIVES", "C=" + hub("")}};
    if (!fault.empty()) env.push_back({"KELVARN_FAULT", fault});
    return run_tool("kelvarn-node",
                    {"call", node + "/" + code(n) + ".OUT", "--in", node + "/in",
                     "--door-dir", hub("PCB"), "--console", node + "/console.log",
                     "--timeout", "60", "--", std::string(KELVARN_BUILD_DIR) + "/kelvarn",
                     "NONE", "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\"},
                    "", env);
  }

  // Subjects of the messages node n has received in its answer packets.
  std::set<std::string> received(int n) const {
    std::set<std::string> subjects;
    const std::string node = path("node" + std::to_string(n));
    const std::string answer = node + "/in/" + code(n) + ".IN";
    if (!fs::exists(answer)) return subjects;
    const std::string got = node + "/got";
    fs::create_directories(got);
    zip_extract(answer, got + "/", {});
    for (const std::string& c : kConferences) {
      if (!fs::exists(got + "/" + c)) continue;
      std::ifstream in(got + "/" + c, std::ios::binary);
      for (const std::string& m : testing::split_messages(
               std::string(std::istreambuf_iterator<char>(in), {}), 1))
        subjects.insert(trimmed_upper(testing::header_text(m, 83, 25)));
    }
    return subjects;
  }

  // Whether node n's answer packet brought the distributed file `name`.
  bool file_received(int n, const std::string& name) const {
    const std::string node = path("node" + std::to_string(n));
    const std::string answer = node + "/in/" + code(n) + ".IN";
    if (!fs::exists(answer)) return false;
    const std::string files = node + "/files";
    fs::create_directories(files);
    zip_extract(answer, files + "/", {code(n) + ".FIL"});
    const std::string fil = files + "/" + code(n) + ".FIL";
    return fs::exists(fil) && testing::zip_listing(fil).find(name) != std::string::npos;
  }

  // Whether `name` waits in the file-send directory with its descriptor for `node`.
  bool file_waiting(const std::string& name, int node) const {
    const std::string stem = name.substr(0, name.find('.'));
    if (!fs::exists(hub("NET/SEND/" + name)) ||
        !fs::exists(hub("NET/SEND/" + stem + ".SND")))
      return false;
    const std::vector<std::string> slots =
        testing::slots_of(read("hub/NET/SEND/" + stem + ".SND"));
    return std::find(slots.begin(), slots.end(), code(node)) != slots.end();
  }

  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Node n's conference pointers in BBS.NET.
  std::map<std::string, double> pointers(int n) const {
    const std::string bytes = read("hub/NET/BBS.NET");
    std::map<std::string, double> found;
    for (std::size_t at = 0; at + NodeRecord::kSize <= bytes.size();
         at += NodeRecord::kSize) {
      NodeRecord r;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), NodeRecord::kSize,
                  r.bytes().begin());
      if (r.bbs_code() != code(n)) continue;
      for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
        if (!r.conference_name(i).empty())
          found[r.conference_name(i)] = mbf_to_number(r.conference_pointer(i));
      }
    }
    return found;
  }

  // Subject and number of every message of a base.
  std::multimap<std::string, double> messages(const std::string& conference) const {
    std::multimap<std::string, double> found;
    for (const std::string& m : testing::split_messages(read("hub/NET/" + conference), 2))
      found.emplace(trimmed_upper(testing::header_text(m, 83, 25)),
                    testing::header_number(m));
    return found;
  }

 private:
  std::string root_;
};

// What one kill point came to; empty problems when everything holds.
struct PointResult {
  bool killed = false;
  std::vector<std::string> problems;
};

PointResult run_point(const SweepHub& start, const std::string& setting, long point) {
  TempDir dir;
  fs::copy(start.path(""), dir.path(""), fs::copy_options::recursive);
  SweepHub hub(dir.path(""));
  PointResult result;
  auto problem = [&](const std::string& text) { result.problems.push_back(text); };

  const std::multimap<std::string, double> before_general = hub.messages("GENERAL");
  const std::multimap<std::string, double> before_tech = hub.messages("TECH");
  const ToolRun killed =
      hub.call(1, setting + kDiskChanges + ":" + std::to_string(point) + ":kill");
  result.killed = killed.out.find("door exit code: 137") != std::string::npos;
  if (!result.killed) return result;
  const bool answered =
      killed.out.find("answer packet received: yes") != std::string::npos;
  std::set<std::string> received_by_1 = hub.received(1);

  // A marker the killed door left is the sysop's to clear, as he is told.
  for (const std::string& c : kConferences)
    run_tool("kelvarn-net", {"unlock", hub.hub("NET/" + c), "--force"});
  // The next exchange: the killed node again when it never had its answer.
  const int next = answered ? 2 : 1;
  const ToolRun again = hub.call(next);
  if (again.out.find("door exit code: 0") == std::string::npos)
    problem("the next call of " + code(next) + " failed: " + again.out + again.err);
  if (next == 1) received_by_1 = hub.received(1);

  for (const std::string& c : kConferences) {
    const std::string base = hub.hub("NET/" + c);
    const ToolRun check = run_tool("kelvarn-net", {"check", base});
    if (check.exit_code != 0) problem(c + " fails check: " + check.out);
    const std::multimap<std::string, double> now = hub.messages(c);
    for (int n = 1; n <= next; ++n) {
      for (int k = 1; k <= 2; ++k) {
        const std::size_t count = now.count(subject(n, c, k));
        if (count != 1)
          problem(subject(n, c, k) + " is in the base " + std::to_string(count) +
                  " times");
      }
    }
    // Due to N1: every message the base held above its pointer of 1.
    const double pointer = hub.pointers(1)[c];
    for (const auto& [text, number] : c == "GENERAL" ? before_general : before_tech) {
      if (number > 1 && pointer >= number && !received_by_1.count(text))
        problem(c + " " + text + " (" + std::to_string(number) +
                ") neither received by N1 nor due: pointer " + std::to_string(pointer));
    }
  }
  // The hub's waiting file: delivered to N1 or still waiting for it.
  if (!hub.file_received(1, "OUT.TXT") && !hub.file_waiting("OUT.TXT", 1))
    problem("OUT.TXT neither delivered to N1 nor waiting for it");
  // What N1 distributes: taken in for N2 (or already delivered to it), once
  // N1's mail is in; the same for N2's, for N1, when N2 called.
  if (!hub.file_waiting("F1.TXT", 2) && !hub.file_received(2, "F1.TXT"))
    problem("F1.TXT from N1 neither waiting for N2 nor delivered to it");
  if (next == 2 && !hub.file_waiting("F2.TXT", 1))
    problem("F2.TXT from N2 not waiting for N1");
  return result;
}

// The door as it runs with the hold on the work directory's file system, and
// on another (the packet copied into the hold, not linked).
class CrashSweep : public ::testing::TestWithParam<const char*> {};

TEST_P(CrashSweep, AKillAtAnyChangeToTheDiskLosesAndDoublesNothing) {
  TempDir start_dir;
  SweepHub start(start_dir.path(""));
  start.build();
  if (HasFatalFailure()) return;
  const std::string setting = GetParam();

  std::atomic<long> next{1};
  std::atomic<long> end{1L << 30};  // the first point the door outlives
  std::atomic<int> killed_points{0};
  std::mutex lock;
  std::map<long, std::vector<std::string>> failures;
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w) {
    workers.emplace_back([&] {
      for (;;) {
        const long point = next++;
        if (point >= end) return;
        const PointResult r = run_point(start, setting, point);
        if (!r.killed) {
          for (long seen = end;
               point < seen && !end.compare_exchange_weak(seen, point);) {
          }
          continue;
        }
        ++killed_points;
        if (!r.problems.empty()) {
          const std::lock_guard<std::mutex> guard(lock);
          failures[point] = r.problems;
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_GT(killed_points.load(), 10);
  std::printf("crash sweep: %d kill points\n", killed_points.load());
  for (const auto& [point, problems] : failures) {
    if (point >= end) continue;
    for (const std::string& p : problems)
      ADD_FAILURE() << "killed at " << point << ": " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Hold, CrashSweep, ::testing::Values("", "link:1+:EXDEV,"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return *info.param == '\0' ? "Linked" : "Copied";
                         });

}  // namespace
}  // namespace kelvarn

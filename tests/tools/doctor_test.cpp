// kelvarn-net doctor on the sample hub, sound and broken in each way that
// would end a door's run early: one line naming the file and the fix per
// problem, exit code 1, and the same findings as JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/common/message_files.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

using Env = std::vector<std::pair<std::string, std::string>>;

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, not an
// error, so a case that then edits at a fixed offset throws std::out_of_range.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the whole content, creating the file if need be but not its directory. The temporary
// stream closes at the end of the statement, so the bytes are on disk before the next tool run.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A sample hub in its own temporary directory, which a test may damage freely. The constructor
// uses EXPECT because gtest's ASSERT macros return and cannot stand in a constructor; a failed
// setup is recorded and the test goes on.
struct Hub {
  TempDir dir;
  Hub() { EXPECT_EQ(run_tool("kelvarn-net", {"sample-hub", dir.path()}).exit_code, 0); }
  std::string net() const { return dir.path("hub/NET"); }
  // Drive C: is the hub directory itself, so C:\PCB is hub/PCB and C:\NET is hub/NET.
  std::string c() const { return "C=" + dir.path("hub"); }
  ToolRun doctor(const Env& env, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"doctor", "--bbs", "C:\\PCB"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(net());
    // The working mapping goes in first and the caller's entries after it; a case that sets
    // KELVARN_DRIVES again relies on the later entry winning.
    Env all = {{"KELVARN_DRIVES", c()}};
    all.insert(all.end(), env.begin(), env.end());
    return run_tool("kelvarn-net", args, "", all);
  }
};

// The baseline for the cases below: the hub is sound as created, so what they find comes from
// their own damage.
TEST(Doctor, TheSampleHubIsReady) {
  Hub hub;
  const ToolRun r = hub.doctor({});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("the hub is ready"), std::string::npos) << r.out;
}

TEST(Doctor, EachBrokenSetupIsOneLineWithItsFix) {
  struct Case {
    const char* what;
    // The hub is const because a case changes files on disk, not the object; changes to the
    // environment go through the second argument.
    std::function<void(const Hub&, Env&)> brk;
    std::string line;  // the start of the line, after the hub's directory
  };
  // remove_all takes single files as well as the WORK directory with its contents, and a path that
  // does not exist is no error.
  const auto remove = [](const std::string& path) { fs::remove_all(path); };
  const Case cases[] = {
      {"KELVARN_DRIVES unset",
       [](const Hub&, Env& env) {
         env.push_back({"KELVARN_DRIVES", ""});
       },
       "KELVARN_DRIVES: is not set: no DOS name of the network files leads anywhere; "
       "fix: "
       "export KELVARN_DRIVES="},
      {"KELVARN_DRIVES garbage",
       [](const Hub&, Env& env) {
         env.push_back({"KELVARN_DRIVES", "garbage"});
       },
       "KELVARN_DRIVES: \"garbage\" maps no drive; fix: write it as "
       "C=/srv/bbs/c;D=/mnt/d"},
      {"KELVARN_DRIVES pointing nowhere",
       [](const Hub&, Env& env) {
         env.push_back({"KELVARN_DRIVES", "C=/nonexistent/c"});
       },
       "KELVARN_DRIVES: drive C: is /nonexistent/c, which does not exist; fix: mkdir -p "
       "/nonexistent/c"},
      {"no GLOBAL.NET", [&](const Hub& h, Env&) { remove(h.net() + "/GLOBAL.NET"); },
       "@/hub/NET/GLOBAL.NET: does not exist: every run ends at once; fix: kelvarn-net "
       "global "},
      {"short GLOBAL.NET",
       [&](const Hub& h, Env&) {
         spit(h.net() + "/GLOBAL.NET", slurp(h.net() + "/GLOBAL.NET").substr(0, 100));
       },
       "@/hub/NET/GLOBAL.NET: 100 bytes is not one 498-byte network settings record"},
      {"no work directory", [&](const Hub& h, Env&) { remove(h.net() + "/WORK"); },
       "@/hub/NET/GLOBAL.NET: the work directory C:\\NET\\WORK\\ (@/hub/NET/WORK) does "
       "not "
       "exist; fix: mkdir -p @/hub/NET/WORK"},
      {"no CONF.NET", [&](const Hub& h, Env&) { remove(h.net() + "/CONF.NET"); },
       "@/hub/NET/CONF.NET: does not exist: every run ends after \"Opened.\"; fix: "
       "kelvarn-net conf"},
      {"no base", [&](const Hub& h, Env&) { remove(h.net() + "/TECH"); },
       "@/hub/NET/CONF.NET: the base of TECH @/hub/NET/TECH does not exist; fix: "
       "kelvarn-net newbase @/hub/NET/TECH"},
      {"no index", [&](const Hub& h, Env&) { remove(h.net() + "/TECH.NDX"); },
       "@/hub/NET/CONF.NET: the index of TECH @/hub/NET/TECH.NDX does not exist"},
      {"LOCKED base",
       [&](const Hub& h, Env&) {
         std::string b = slurp(h.net() + "/TECH");
         // Six bytes replace six at offsets 16 to 21, so the file keeps its length and what
         // follows stays in place.
         b.replace(16, 6, "LOCKED");
         spit(h.net() + "/TECH", b);
       },
       "@/hub/NET/TECH: is marked LOCKED; fix: when no door is running: kelvarn-net "
       "unlock "
       "@/hub/NET/TECH"},
      {"damaged base",
       [&](const Hub& h, Env&) {
         std::string b = slurp(h.net() + "/TECH");
         b.replace(8, 4, testing::mbf(5));  // the active count
         spit(h.net() + "/TECH", b);
       },
       "@/hub/NET/TECH: the header counts 5 active messages"},
      {"no BBS.NET", [&](const Hub& h, Env&) { remove(h.net() + "/BBS.NET"); },
       "@/hub/NET/BBS.NET: does not exist: every node is refused"},
      {"a node's conference not in CONF.NET",
       [&](const Hub& h, Env&) {
         // Only CONF.NET loses the conference. ALPHA's record in BBS.NET still names it, and that
         // mismatch is what doctor must report.
         EXPECT_EQ(
             run_tool("kelvarn-net", {"conf", h.net() + "/CONF.NET", "remove", "SYSOPS"})
                 .exit_code,
             0);
       },
       "@/hub/NET/BBS.NET: node ALPHA carries SYSOPS, which is not in CONF.NET; fix: "
       "kelvarn-net conf @/hub/NET/CONF.NET add SYSOPS --base PATH"},
      {"no USERS file", [&](const Hub& h, Env&) { remove(h.dir.path("hub/PCB/USERS")); },
       "@/hub/PCB/PCBOARD.DAT: the USERS file (line 29) @/hub/PCB/USERS does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new hub for each case, so that damage does not add up and the expected line has one cause.
    Hub hub;
    Env env;
    c.brk(hub, env);
    std::string line = c.line;
    // Each '@' becomes the temporary directory: with /tmp/x, "@/hub/NET/TECH" turns into
    // "/tmp/x/hub/NET/TECH". The search restarts at the front each time, so the loop ends only if
    // that path has no '@' of its own.
    for (std::size_t at; (at = line.find('@')) != std::string::npos;)
      line.replace(at, 1, hub.dir.path());

    const ToolRun r = hub.doctor(env);

    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // The newline put before both strings ties the match to the start of a line, the first line of
    // output included. The end stays open, so a case may give just the beginning of its line.
    EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the hub is ready"), std::string::npos);
    // A second run on the same broken hub: the JSON form must fail with the same exit code.
    const ToolRun json = hub.doctor(env, {"--json"});
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_NE(json.out.find("\"ok\": false"), std::string::npos) << json.out;
  }
}

// Held mail is listed, not counted as a problem: the next exchange takes it up.
TEST(Doctor, HeldMailIsListed) {
  Hub hub;
  fs::create_directories(hub.net() + "/HOLD/00000001");
  fs::create_directories(hub.net() + "/HOLD/CONF");
  // The listing is checked against this file: ALPHA comes from its name, and "packet" is the 6
  // bytes reported.
  spit(hub.net() + "/HOLD/00000001/ALPHA.OUT", "packet");
  spit(hub.net() + "/HOLD/CONF/RECIPES.001", std::string(128, ' '));

  const ToolRun r = hub.doctor({});

  // Exit code 0 although both items are listed, since held mail does not make the hub unsound.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("held packet of node ALPHA (6 bytes), not yet imported"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("held mail for conference RECIPES, which the hub lacks"),
            std::string::npos)
      << r.out;
}

TEST(Doctor, AWorkDirectoryThisUserCannotWriteIsNamed) {
  // Permission bits do not stop root from writing, so the directory would not be unwritable and
  // the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes every directory";
  Hub hub;
  fs::permissions(hub.net() + "/WORK", fs::perms::owner_read | fs::perms::owner_exec);
  const ToolRun r = hub.doctor({});
  // Write permission comes back right after the run, before any check, so that the directory's
  // contents can be deleted again.
  fs::permissions(hub.net() + "/WORK", fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("the work directory " + hub.net() + "/WORK cannot be written"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kelvarn

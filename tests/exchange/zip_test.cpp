/*
 * Packs and unpacks archives below a temporary hub and compares the results with Info-ZIP's own
 * tools, with directory listings and with the bytes that went in. The first tests cover plain
 * behaviour: which sources and members are taken, how names are changed or refused, and what is
 * returned. The later ones make the nth file operation fail, or kill a child process at it, and
 * raise n until a run gets through untouched. After each such stop the work directory must show
 * only whole files, and the same operation run again must succeed. Fault settings belong to the
 * process, so they are disarmed, or confined to a child, before the checks.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "exchange/work_directory.h"
#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/background_work.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/fault.h"
#include "platform/local_sink.h"
#include "tests/common/hub_files.h"
#include "tests/exchange/file_checks.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::listing;
using testing::shell;

// Gives each test its own hub directory, reached in two ways: hub.path and hub.write take names
// below the root, while the code under test gets DOS names such as C:\NET\WORK, which stand for
// the same files.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before reset_drives, so that the C: names in the tests lead into this hub and not into
    // that of an earlier test.
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    // Messages of the code under test collect here; tests search them for the reported cause and
    // print them when a result is unexpected.
    set_local_sink([this](std::string_view text) { console += text; });
  }
  void TearDown() override { unsetenv("KELVARN_DRIVES"); }
  std::string zip_members(const std::string& below_root) {
    return testing::zip_listing(hub.path(below_root));
  }

  testing::TempHub hub;
  std::string console;
};

TEST_F(ZipTest, WrittenArchivePassesInfoZipTestWithPlainDeflatedMembers) {
  std::string general;  // deflated in many pieces
  // Gives more than two million bytes of digits with little repetition, so that the member cannot
  // pass through in a single buffer.
  for (int i = 0; i < 400000; ++i) general += std::to_string(i * 7919L % 100003) + ' ';
  hub.write("NET/WORK/GENERAL", general);
  hub.write("NET/WORK/--------", "");
  hub.write("NET/WORK/ABC.FIL", "fil");
  hub.write("NET/WORK/ABC.OUT", "not packed");
  hub.write("ROSTER/network.lst", "roster");
  // The pattern "*." takes only names without an extension, here GENERAL and the empty file of
  // dashes. ABC.FIL gets in because it is named itself, and ABC.OUT stays out.
  EXPECT_EQ(
      zip_add("C:\\NET\\WORK\\ABC.IN",
              {"C:\\NET\\WORK\\*.", "C:\\NET\\WORK\\ABC.FIL", "C:\\ROSTER\\NETWORK.LST"}),
      0)
      << console;
  std::string archive = hub.path("NET/WORK/ABC.IN");
  EXPECT_NE(shell("unzip -t " + archive).find("No errors detected"), std::string::npos);
  // Members stand in the order of the sources, the matches of the wildcard first, and network.lst
  // is stored under its upper-case name.
  EXPECT_EQ(zip_members("NET/WORK/ABC.IN"), "--------\nGENERAL\nABC.FIL\nNETWORK.LST\n");
  EXPECT_NE(shell("unzip -v " + archive + " GENERAL").find("Defl"), std::string::npos);
  EXPECT_EQ(shell("unzip -p " + archive + " NETWORK.LST"), "roster");
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of megabytes.
  EXPECT_TRUE(shell("unzip -p " + archive + " GENERAL") == general);
}

TEST_F(ZipTest, AddingAgainReplacesTheMemberAndLeavesTheOthers) {
  hub.write("NET/SEND/DATA.TXT", "first");
  hub.write("NET/SEND/MORE.TXT", "more");
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\DATA.TXT"}), 0);
  hub.write("NET/SEND/DATA.TXT", "second");
  // The lower-case source must find the member stored as DATA.TXT; a comparison that minds case
  // would leave two members for one DOS file.
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\data.txt"}), 0);
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\MORE.TXT"}), 0);
  EXPECT_EQ(zip_members("NET/WORK/B.FIL"), "DATA.TXT\nMORE.TXT\n");
  EXPECT_EQ(shell("unzip -p " + hub.path("NET/WORK/B.FIL") + " DATA.TXT"), "second");
}

TEST_F(ZipTest, MissingSourcesFailButWhatExistsIsStored) {
  hub.write("NET/WORK/GENERAL", "g");
  // The result 1 reports the missing roster although the archive is written with GENERAL in it, so
  // a caller cannot take 1 to mean that no archive exists.
  EXPECT_EQ(
      zip_add("C:\\NET\\WORK\\A.IN", {"C:\\NET\\WORK\\*.", "C:\\ROSTER\\NETWORK.LST"}),
      1);
  EXPECT_EQ(zip_members("NET/WORK/A.IN"), "GENERAL\n");
  EXPECT_NE(console.find("NETWORK.LST"), std::string::npos);

  // With no source found at all, no empty archive is created either.
  EXPECT_EQ(zip_add("C:\\NET\\WORK\\NONE.IN", {"C:\\NET\\WORK\\*.XYZ"}), 1);
  EXPECT_FALSE(hub.exists("NET/WORK/NONE.IN"));
}

TEST_F(ZipTest, AWildcardDoesNotTakeInTheArchiveItself) {
  hub.write("NET/WORK/ONE.TXT", "1");
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\ALL.ZIP", {"C:\\NET\\WORK\\*.*"}), 0);
  // Only the second call puts the rule to the test: ALL.ZIP now exists and matches *.* itself, and
  // without the exclusion it would be packed into its own new copy.
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\ALL.ZIP", {"C:\\NET\\WORK\\*.*"}), 0);
  EXPECT_EQ(zip_members("NET/WORK/ALL.ZIP"), "ONE.TXT\n");
}

TEST_F(ZipTest, InfoZipArchiveIsReadWithDirectoriesDroppedAndNamesUpperCased) {
  fs::create_directories(hub.path("NODE/sub"));
  hub.write("NODE/sub/abc.inf", "inf");
  hub.write("NODE/ABC.USR", "usr");
  hub.write("NODE/GENERAL", "mail");
  hub.write("NODE/ABC.FIL", "fil");
  // Run from inside NODE, so the stored names are relative, such as sub/abc.inf, and the archive
  // also holds an entry for the directory.
  shell("cd " + hub.path("NODE") + " && zip -q -r " + hub.path("NET/WORK/ABC.OUT") +
        " .");
  // An older file of a member's name, which the unpacking has to replace.
  hub.write("NET/WORK/ABC.USR", "old");

  // A wanted name without a member is reported on the console but leaves the result 0, unlike a
  // missing source in zip_add, which gives 1.
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\",
                        {"ABC.INF", "abc.usr", "NETWORK.LST"}),
            0)
      << console;
  // GENERAL and ABC.FIL are in the archive too, but were not asked for and so must not appear.
  EXPECT_EQ(listing(hub.path("NET/WORK")),
            (std::vector<std::string>{"ABC.INF", "ABC.OUT", "ABC.USR"}));
  EXPECT_EQ(hub.read("NET/WORK/ABC.USR"), "usr");
  EXPECT_NE(console.find("no member NETWORK.LST"), std::string::npos);

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\", {"*.FIL"}), 0);
  EXPECT_EQ(hub.read("NET/WORK/ABC.FIL"), "fil");
  EXPECT_FALSE(hub.exists("NET/WORK/GENERAL"));

  // An empty list of names asks for every member.
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\", {}), 0);
  EXPECT_EQ(hub.read("NET/WORK/GENERAL"), "mail");
}

TEST(MemberFileName, OnlyPlainDosFileNamesPass) {
  // An empty expected name means the member is refused. Directories before a forward slash are
  // dropped, so work/abc.usr gives ABC.USR, but a ".." part, a leading slash, a backslash or a
  // drive letter refuses the whole name. So does anything that does not fit eight and three
  // characters: LONGNAME12 has ten before its dot.
  struct Case {
    const char* stored;
    const char* name;
  } cases[] = {
      {"ABC.INF", "ABC.INF"}, {"general", "GENERAL"}, {"work/abc.usr", "ABC.USR"},
      {"A&B", "A&B"},         {"..\\..\\X", ""},      {"../../X", ""},
      {"sub/../X", ""},       {"/etc/passwd", ""},    {"\\X.TXT", ""},
      {"C:X.TXT", ""},        {"$(touch X)", ""},     {"..", ""},
      {"LONGNAME12.TXT", ""}, {"A.B.C", ""},          {"A\nB", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(member_file_name(c.stored), c.name) << c.stored;
}

TEST_F(ZipTest, HostileMemberNamesCreateNothingOutsideTheDirectory) {
  std::string archive = hub.path("NET/WORK/EVIL.OUT");
  std::string outside = hub.path("OUTSIDE");
  int error = 0;
  // Built with libzip directly, because zip_add names its members after files on disk and could
  // not store names like these.
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE, &error);
  ASSERT_NE(zip, nullptr);
  for (std::string name :
       {std::string("..\\..\\X"), std::string("../../X"), outside, std::string("A&B"),
        std::string("$(touch X)"), std::string("sub/../../Y")}) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // it must live until then, which a string literal does.
    zip_source_t* src = zip_source_buffer(zip, "bad", 3, 0);
    // On success the archive takes over the source, so it is not freed here. ZIP_FL_ENC_RAW stores
    // the name's bytes as given.
    ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(zip), 0);
  // Taken after zip_close, which writes the archive, so that any difference later comes from the
  // unpacking.
  auto before = listing(hub.root());

  // Refused members are skipped with a message and do not make the unpacking fail; A&B is a valid
  // DOS name and is the only one written.
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\EVIL.OUT", "C:\\NET\\WORK\\", {}), 0);
  EXPECT_EQ(listing(hub.root()), before);
  EXPECT_EQ(listing(hub.path("NET")), (std::vector<std::string>{"SEND", "WORK"}));
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"A&B", "EVIL.OUT"}));
  EXPECT_NE(console.find("member skipped"), std::string::npos);
}

TEST_F(ZipTest, DamagedArchiveFailsWithoutLeavingAHalfFile) {
  std::string data;
  for (int i = 0; i < 50000; ++i) data += std::to_string(i * 7919);
  hub.write("NET/SEND/BIG.DAT", data);
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\BAD.OUT", {"C:\\NET\\SEND\\BIG.DAT"}), 0);
  std::string bytes = hub.read("NET/WORK/BAD.OUT");
  // The middle of an archive with one large member lies in its compressed data. The directory at
  // the end stays intact, so the archive still opens and the damage shows only while the member is
  // being read.
  bytes[bytes.size() / 2] ^= 0x55;
  hub.write("NET/WORK/BAD.OUT", bytes);

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\BAD.OUT", "C:\\NET\\WORK\\", {}), 1);
  // Neither BIG.DAT nor a partly written file under another name may remain.
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"BAD.OUT"}));

  hub.write("NET/WORK/NOTZIP.OUT", "plain text");
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\NOTZIP.OUT", "C:\\NET\\WORK\\", {}), 1);
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\MISSING.OUT", "C:\\NET\\WORK\\", {}), 1);
}

// The node's packet of the fault tests: a member of many reads, a small one
// that replaces an older file, and a third.
class ZipFaultTest : public ZipTest {
 protected:
  void SetUp() override {
    ZipTest::SetUp();
    // About 290000 digits, enough for several reads and writes, so that a fault can also strike in
    // the middle of a member.
    for (int i = 0; i < 60000; ++i)
      files_["GENERAL"] += std::to_string(i * 7919L % 100003);
    files_["TECH"] = "new tech";
    files_["ABC.USR"] = "users";
    fs::create_directories(hub.path("NODE"));
    for (const auto& [name, bytes] : files_) hub.write("NODE/" + name, bytes);
    // The packet lies in NET, beside the work directory, because fresh_work_directory deletes all
    // of WORK before each round.
    ASSERT_EQ(zip_add("C:\\NET\\ABC.OUT", {"C:\\NODE\\*.*"}), 0) << console;
  }

  // The work directory as a failed or killed unpacking found it.
  void fresh_work_directory() {
    fs::remove_all(hub.path("NET/WORK"));
    fs::create_directories(hub.path("NET/WORK"));
    hub.write("NET/WORK/TECH", "old tech");
    console.clear();
  }

  // Every file the door sees in the work directory is whole: the old TECH or a
  // member as packed. Anything else there is named so that the door's search
  // passes it by.
  void expect_only_whole_files(const std::string& what) {
    std::vector<DirEntry> seen;
    dir_search("C:\\NET\\WORK\\*.*", kAttrDirectory, seen);
    for (const DirEntry& entry : seen) {
      const std::string bytes = hub.read("NET/WORK/" + entry.name);
      // The count is checked first because operator[] on the map would add an empty entry for an
      // unknown name, and later loops over files_ would then expect that file.
      const bool whole = files_.count(entry.name) && bytes == files_[entry.name];
      EXPECT_TRUE(whole || (entry.name == "TECH" && bytes == "old tech"))
          << what << ": " << entry.name << " holds " << bytes.size() << " bytes";
    }
  }

  // What the next run does: unpack again, then find every member whole.
  void expect_next_unpacking_complete(const std::string& what) {
    EXPECT_EQ(zip_extract("C:\\NET\\ABC.OUT", "C:\\NET\\WORK\\", {}), 0) << what << "\n"
                                                                         << console;
    for (const auto& [name, bytes] : files_)
      EXPECT_TRUE(hub.read("NET/WORK/" + name) == bytes) << what << ": " << name;
    // What a killed run left under names the search passes by must go as well, hence the check
    // with listing, which sees the directory as it is.
    clear_directory("C:\\NET\\WORK\\");
    EXPECT_TRUE(listing(hub.path("NET/WORK")).empty()) << what;
  }

  // Runs `step` in a child armed with `setting`; true when the rule killed it.
  template <typename Step>
  bool killed_in_child(const std::string& setting, Step step) {
    // The child arms the faults in its own copy of memory, so the parent stays unarmed, while the
    // files the child leaves behind are there for the parent to check.
    const pid_t child = fork();
    if (child == 0) {
      arm_faults(setting);
      step();
      // Ends the child without running the destructors and exit handlers it inherited from the
      // test program.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // False means the step ran to its end because nth lies past its last counted call; the
    // callers' loops stop on that.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  std::map<std::string, std::string> files_;
};

TEST_F(ZipFaultTest, AnIoErrorAtAnyOpenReadOrRenameOfTheUnpackingLeavesOnlyWholeFiles) {
  for (const char* call : {"open", "read", "rename"}) {
    long failures = 0;
    // Goes through open:1:EIO, open:2:EIO and so on, one failing call a round, so no number of
    // calls is written down that a change in the code would make wrong.
    for (long nth = 1;; ++nth) {
      const std::string setting = std::string(call) + ":" + std::to_string(nth) + ":EIO";
      fresh_work_directory();
      ASSERT_TRUE(arm_faults(setting));
      const int result = zip_extract("C:\\NET\\ABC.OUT", "C:\\NET\\WORK\\", {});
      // Asked before disarming and before any further unpacking, so that the answer belongs to
      // this round.
      const bool fired = fault_fired();
      disarm_faults();
      // The unpacking made fewer than nth such calls, so it ran undisturbed and must succeed;
      // every call has then had its turn.
      if (!fired) {
        EXPECT_EQ(result, 0) << setting << "\n" << console;
        break;
      }
      ++failures;
      EXPECT_EQ(result, 1) << setting;
      EXPECT_NE(console.find("Input/output error"), std::string::npos) << setting << "\n"
                                                                       << console;
      // An error, unlike a kill, leaves the program time to tidy up, so names that the door's
      // search would pass over are not accepted here.
      for (const std::string& name : listing(hub.path("NET/WORK")))
        EXPECT_TRUE(is_dos_name(name)) << setting << ": " << name << " left behind";
      expect_only_whole_files(setting);
      expect_next_unpacking_complete(setting);
      if (HasFailure()) return;
    }
    // With no failure at all the loop would end in its first round and prove nothing.
    EXPECT_GE(failures, 1) << call;
  }
}

// Both ways of unpacking: member after member, and written on a thread of its
// own beside a main line that goes on writing (as the door's send does), then
// put in place.
TEST_F(ZipFaultTest,
       AKillAtAnyWriteOrRenameOfTheUnpackingLeavesNothingTheNextRunTripsOn) {
  const std::function<void()> ways[] = {
      [] { zip_extract("C:\\NET\\ABC.OUT", "C:\\NET\\WORK\\", {}); },
      [this] {
        StagedExtraction staged("C:\\NET\\ABC.OUT", "C:\\NET\\WORK\\");
        {
          // The inner block ends the background work before place() is called, so members are put
          // in place only after the writing.
          BackgroundWork work([&] { staged.write(); });
          hub.write("NET/OTHER", "the main line's own write");
        }
        staged.place();
      }};
  for (const auto& unpack : ways) {
    long kills = 0;
    for (long nth = 1;; ++nth) {
      // Writes and renames share one count, so nth moves through both in the order in which they
      // happen.
      const std::string setting = "write+rename:" + std::to_string(nth) + ":kill";
      fresh_work_directory();
      if (!killed_in_child(setting, unpack)) break;
      ++kills;
      expect_only_whole_files(setting);
      expect_next_unpacking_complete(setting);
      if (HasFailure()) return;
    }
    EXPECT_GE(kills, 6);  // GENERAL's writes and a rename per member
  }
}

// An unpacking in two steps: written, the door's searches find nothing new
// (the old TECH as it was); placed, the directory holds what zip_extract gives
// and nothing beside it. Stopped, or never placed, it leaves nothing behind.
TEST_F(ZipFaultTest, AStagedUnpackingShowsItsMembersOnlyOncePlaced) {
  const char* archive = "C:\\NET\\ABC.OUT";
  const char* work = "C:\\NET\\WORK\\";
  fresh_work_directory();
  {
    StagedExtraction staged(archive, work);
    staged.write();
    std::vector<DirEntry> seen;
    dir_search("C:\\NET\\WORK\\*.*", kAttrDirectory, seen);
    // The members are on disk by now, but under names that the search passes by.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "TECH");
    EXPECT_EQ(hub.read("NET/WORK/TECH"), "old tech");
    EXPECT_EQ(staged.place(), 0) << console;
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) {
    names.push_back(name);
    EXPECT_EQ(hub.read("NET/WORK/" + name), bytes) << name;
  }
  // The map keeps its names sorted, as the listing is, so equality also rules out leftovers of the
  // writing.
  EXPECT_EQ(listing(hub.path("NET/WORK")), names);

  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    fresh_work_directory();
    {
      StagedExtraction staged(archive, work);
      if (way == 0) staged.write();  // and never placed
      if (way == 1) {
        staged.stop();
        staged.write();
      }
      // stop() may arrive before, during or after the writing, and the outcome must be the same.
      // Being declared later, writing is destroyed before staged, which its lambda refers to.
      if (way == 2) {
        BackgroundWork writing([&] { staged.write(); });
        staged.stop();
      }
    }
    // Checked after the block, since the destructor of staged clears away what was written and
    // never placed.
    EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{"TECH"});
    EXPECT_EQ(hub.read("NET/WORK/TECH"), "old tech");
  }
}

// The answer packet on a full disk: nothing under its name (or the packet as it
// was), nothing left beside it, and the next packing makes it whole.
TEST_F(ZipFaultTest, NoSpaceAtTheFirstWriteOfThePacketFailsItCleanly) {
  for (const char* setting : {"write:1:ENOSPC", "write:1+:ENOSPC"}) {
    // Each setting is tried with no packet there and with one that holds TECH already, since
    // adding must not harm the packet it starts from.
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(setting) + (existing ? ", added to" : ", new"));
      fs::remove_all(hub.path("NET/WORK"));
      fs::create_directories(hub.path("NET/WORK"));
      if (existing) {
        ASSERT_EQ(zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\TECH"}), 0);
      }
      const std::vector<std::string> before = listing(hub.path("NET/WORK"));
      const std::string old = existing ? hub.read("NET/WORK/ABC.IN") : "";
      console.clear();
      ASSERT_TRUE(arm_faults(setting));
      EXPECT_EQ(zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\*.*"}), 1);
      // Must come before the packing further down, which has to find the disk writable again.
      disarm_faults();
      EXPECT_NE(console.find("No space left on device"), std::string::npos) << console;
      EXPECT_EQ(listing(hub.path("NET/WORK")), before);
      if (existing) {
        EXPECT_TRUE(hub.read("NET/WORK/ABC.IN") == old);
      }
      EXPECT_EQ(zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\*.*"}), 0) << console;
      EXPECT_NE(
          shell("unzip -t " + hub.path("NET/WORK/ABC.IN")).find("No errors detected"),
          std::string::npos);
    }
  }
}

TEST_F(ZipFaultTest, AKillAtAnyWriteOrRenameOfThePackingLeavesTheOldPacketOrNone) {
  long kills = 0;
  for (long nth = 1;; ++nth) {
    const std::string setting = "write+rename:" + std::to_string(nth) + ":kill";
    fs::remove_all(hub.path("NET/WORK"));
    fs::create_directories(hub.path("NET/WORK"));
    // Made anew each round in the unarmed parent, so the child always starts from a whole packet
    // with one member.
    ASSERT_EQ(zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\TECH"}), 0);
    const std::string old = hub.read("NET/WORK/ABC.IN");
    if (!killed_in_child(setting,
                         [] { zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\*.*"}); }))
      break;
    ++kills;
    EXPECT_TRUE(hub.read("NET/WORK/ABC.IN") == old) << setting;
    std::vector<DirEntry> seen;
    dir_search("C:\\NET\\WORK\\*.*", 0, seen);
    EXPECT_EQ(seen.size(), 1u) << setting;
    EXPECT_EQ(zip_add("C:\\NET\\WORK\\ABC.IN", {"C:\\NODE\\*.*"}), 0) << console;
    // TECH was in the old packet and keeps its place when replaced; the other two are added behind
    // it.
    EXPECT_EQ(zip_members("NET/WORK/ABC.IN"), "TECH\nABC.USR\nGENERAL\n") << setting;
    clear_directory("C:\\NET\\WORK\\");
    EXPECT_TRUE(listing(hub.path("NET/WORK")).empty()) << setting;
    if (HasFailure()) return;
  }
  EXPECT_GE(kills, 3);
}

}  // namespace
}  // namespace kelvarn

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "tests/common/hub_files.h"
#include "tests/exchange/file_checks.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::listing;
using testing::shell;

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    set_local_sink([this](std::string_view text) { console += text; });
  }
  void TearDown() override {
    reset_local_sink();
    unsetenv("KELVARN_DRIVES");
    reset_drives();
  }
  std::string zip_members(const std::string& below_root) {
    return testing::zip_listing(hub.path(below_root));
  }

  testing::TempHub hub;
  std::string console;
};

TEST_F(ZipTest, WrittenArchivePassesInfoZipTestWithPlainDeflatedMembers) {
  std::string general;  // deflated in many pieces
  for (int i = 0; i < 400000; ++i) general += std::to_string(i * 7919L % 100003) + ' ';
  hub.write("NET/WORK/GENERAL", general);
  hub.write("NET/WORK/--------", "");
  hub.write("NET/WORK/ABC.FIL", "fil");
  hub.write("NET/WORK/ABC.OUT", "not packed");
  hub.write("ROSTER/network.lst", "roster");
  EXPECT_EQ(
      zip_add("C:\\NET\\WORK\\ABC.IN",
              {"C:\\NET\\WORK\\*.", "C:\\NET\\WORK\\ABC.FIL", "C:\\ROSTER\\NETWORK.LST"}),
      0)
      << console;
  std::string archive = hub.path("NET/WORK/ABC.IN");
  EXPECT_NE(shell("unzip -t " + archive).find("No errors detected"), std::string::npos);
  EXPECT_EQ(zip_members("NET/WORK/ABC.IN"), "--------\nGENERAL\nABC.FIL\nNETWORK.LST\n");
  EXPECT_NE(shell("unzip -v " + archive + " GENERAL").find("Defl"), std::string::npos);
  EXPECT_EQ(shell("unzip -p " + archive + " NETWORK.LST"), "roster");
  EXPECT_TRUE(shell("unzip -p " + archive + " GENERAL") == general);
}

TEST_F(ZipTest, AddingAgainReplacesTheMemberAndLeavesTheOthers) {
  hub.write("NET/SEND/DATA.TXT", "first");
  hub.write("NET/SEND/MORE.TXT", "more");
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\DATA.TXT"}), 0);
  hub.write("NET/SEND/DATA.TXT", "second");
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\data.txt"}), 0);
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\B.FIL", {"C:\\NET\\SEND\\MORE.TXT"}), 0);
  EXPECT_EQ(zip_members("NET/WORK/B.FIL"), "DATA.TXT\nMORE.TXT\n");
  EXPECT_EQ(shell("unzip -p " + hub.path("NET/WORK/B.FIL") + " DATA.TXT"), "second");
}

TEST_F(ZipTest, MissingSourcesFailButWhatExistsIsStored) {
  hub.write("NET/WORK/GENERAL", "g");
  EXPECT_EQ(
      zip_add("C:\\NET\\WORK\\A.IN", {"C:\\NET\\WORK\\*.", "C:\\ROSTER\\NETWORK.LST"}),
      1);
  EXPECT_EQ(zip_members("NET/WORK/A.IN"), "GENERAL\n");
  EXPECT_NE(console.find("NETWORK.LST"), std::string::npos);

  EXPECT_EQ(zip_add("C:\\NET\\WORK\\NONE.IN", {"C:\\NET\\WORK\\*.XYZ"}), 1);
  EXPECT_FALSE(hub.exists("NET/WORK/NONE.IN"));
}

TEST_F(ZipTest, AWildcardDoesNotTakeInTheArchiveItself) {
  hub.write("NET/WORK/ONE.TXT", "1");
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\ALL.ZIP", {"C:\\NET\\WORK\\*.*"}), 0);
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\ALL.ZIP", {"C:\\NET\\WORK\\*.*"}), 0);
  EXPECT_EQ(zip_members("NET/WORK/ALL.ZIP"), "ONE.TXT\n");
}

TEST_F(ZipTest, InfoZipArchiveIsReadWithDirectoriesDroppedAndNamesUpperCased) {
  fs::create_directories(hub.path("NODE/sub"));
  hub.write("NODE/sub/abc.inf", "inf");
  hub.write("NODE/ABC.USR", "usr");
  hub.write("NODE/GENERAL", "mail");
  hub.write("NODE/ABC.FIL", "fil");
  shell("cd " + hub.path("NODE") + " && zip -q -r " + hub.path("NET/WORK/ABC.OUT") +
        " .");
  hub.write("NET/WORK/ABC.USR", "old");

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\",
                        {"ABC.INF", "abc.usr", "NETWORK.LST"}),
            0)
      << console;
  EXPECT_EQ(listing(hub.path("NET/WORK")),
            (std::vector<std::string>{"ABC.INF", "ABC.OUT", "ABC.USR"}));
  EXPECT_EQ(hub.read("NET/WORK/ABC.USR"), "usr");
  EXPECT_NE(console.find("no member NETWORK.LST"), std::string::npos);

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\", {"*.FIL"}), 0);
  EXPECT_EQ(hub.read("NET/WORK/ABC.FIL"), "fil");
  EXPECT_FALSE(hub.exists("NET/WORK/GENERAL"));

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\", {}), 0);
  EXPECT_EQ(hub.read("NET/WORK/GENERAL"), "mail");
}

TEST(MemberFileName, OnlyPlainDosFileNamesPass) {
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
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE, &error);
  ASSERT_NE(zip, nullptr);
  for (std::string name :
       {std::string("..\\..\\X"), std::string("../../X"), outside, std::string("A&B"),
        std::string("$(touch X)"), std::string("sub/../../Y")}) {
    zip_source_t* src = zip_source_buffer(zip, "bad", 3, 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(zip), 0);
  auto before = listing(hub.root());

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
  bytes[bytes.size() / 2] ^= 0x55;
  hub.write("NET/WORK/BAD.OUT", bytes);

  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\BAD.OUT", "C:\\NET\\WORK\\", {}), 1);
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"BAD.OUT"}));

  hub.write("NET/WORK/NOTZIP.OUT", "plain text");
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\NOTZIP.OUT", "C:\\NET\\WORK\\", {}), 1);
  EXPECT_EQ(zip_extract("C:\\NET\\WORK\\MISSING.OUT", "C:\\NET\\WORK\\", {}), 1);
}

}  // namespace
}  // namespace kelvarn

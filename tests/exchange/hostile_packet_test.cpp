// Packets built to exhaust the hub: a million tiny members, a member whose
// stated size is 2 GB, names that repeat. The built-in PKUNZIP must refuse what
// it cannot hold before it writes anything, and leave whole files only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "tests/common/hub_files.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/raw_zip.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::listing;

using testing::member;
using testing::raw_zip;
using testing::RawMember;

// The bytes this process has handed to write() so far.
std::uint64_t bytes_written() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

class HostilePacket : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    set_local_sink([this](std::string_view text) { console += text; });
    hub.write("NET/WORK/KEEP", "there before");
  }
  void TearDown() override { unsetenv("KELVARN_DRIVES"); }
  int unpack(const std::string& archive) {
    hub.write("NET/ABC.OUT", archive);
    return zip_extract("C:\\NET\\ABC.OUT", "C:\\NET\\WORK", {});
  }

  testing::TempHub hub;
  std::string console;
};

TEST_F(HostilePacket, RepeatedNamesLeaveOneWholeFile) {
  EXPECT_EQ(unpack(raw_zip({member("GEN", "first"), member("gen", "second one"),
                            member("dir/GEN", "third"), member("KEEP", "replaced")})),
            0);
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"GEN", "KEEP"}));
  const std::string gen = hub.read("NET/WORK/GEN");
  EXPECT_TRUE(gen == "first" || gen == "second one" || gen == "third") << gen;
  // The work directory belongs to the run: a member there replaces a file.
  EXPECT_EQ(hub.read("NET/WORK/KEEP"), "replaced");
}

TEST_F(HostilePacket, AMemberStatedAt2GbIsRefusedBeforeExtracting) {
  RawMember huge = member("GEN", std::string(4096, 'x'));
  huge.stated_size = std::uint64_t{1} << 31;
  EXPECT_NE(unpack(raw_zip({member("ABC.INF", "inf"), huge})), 0);
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"ABC.INF", "KEEP"}));
  EXPECT_NE(console.find("GEN"), std::string::npos) << console;
  EXPECT_NE(console.find("2147483648"), std::string::npos) << console;
  EXPECT_EQ(console.find("cannot extract"), std::string::npos) << console;
}

TEST_F(HostilePacket, AMemberYieldingMoreThanItStatesLeavesNoFile) {
  // 64 MB of zeros deflated to some 64 KB, its headers then made to state 1000
  // bytes: a bomb that a check of the stated size alone lets through.
  hub.write("GEN", std::string(64 << 20, '\0'));
  ASSERT_EQ(zip_add("C:\\BOMB.ZIP", {"C:\\GEN"}), 0);
  std::string bomb = hub.read("BOMB.ZIP");
  const std::string stated("\xE8\x03\0\0", 4);  // 1000
  bomb.replace(22, 4, stated);                  // the local header
  const std::size_t central = bomb.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bomb.replace(central + 24, 4, stated);
  // Stored, 4 MB that state 1000: the same lie without the compression.
  RawMember stored = member("GEN", std::string(4 << 20, 's'));
  stored.stated_size = 1000;
  for (const std::string& archive : {bomb, raw_zip({stored})}) {
    const std::uint64_t before = bytes_written();
    EXPECT_NE(unpack(archive), 0);
    // Writing stops at the stated size: the rest never reaches the disk.
    EXPECT_LT(bytes_written() - before - archive.size(), 1u << 16);
    EXPECT_NE(console.find("GEN not extracted"), std::string::npos) << console;
    EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{"KEEP"});
    console.clear();
  }
}

TEST_F(HostilePacket, AMillionTinyMembersAreRefusedBeforeAnyIsWritten) {
  std::vector<RawMember> members;
  members.reserve(1000000);
  char name[16];
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(name, sizeof name, "M%07d", i);
    members.push_back(member(name, ""));
  }
  EXPECT_NE(unpack(raw_zip(members)), 0);
  EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(hub.read("NET/WORK/KEEP"), "there before");
  EXPECT_NE(console.find("1000000"), std::string::npos) << console;
}

}  // namespace
}  // namespace kelvarn

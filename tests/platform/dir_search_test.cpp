/*
 * Checks how DOS directory searches see host files. The fixture maps a temporary directory as
 * drive C; tests put files there under host names and search for them under DOS names. names()
 * serves the tests that only compare names, while those that need sizes, host paths or error codes
 * call dir_search() directly. The device-name, wildcard and valid-name rules are checked on plain
 * strings, with no files.
 */
#include "platform/dir_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

using DirSearch = MappedHub;

std::vector<std::string> names(std::string_view pattern, uint8_t attributes = 0) {
  std::vector<DirEntry> found;
  EXPECT_EQ(dir_search(pattern, attributes, found), 0);
  std::vector<std::string> out;
  for (const DirEntry& e : found) out.push_back(e.name);
  return out;
}

TEST_F(DirSearch, UpperCaseNamesAndDosWildcards) {
  hub.write("NET/WORK/nodelist", "12345");
  hub.write("NET/WORK/node1.out", "");
  hub.write("NET/WORK/HUB.IN", "");
  // This name and the next do not fit 8.3, so none of the searches below may return them.
  hub.write("NET/WORK/a long name.txt", "");
  hub.write("NET/WORK/toolongname.out", "");
  mkdir(hub.path("NET/WORK/SUB").c_str(), 0755);
  using V = std::vector<std::string>;
  EXPECT_EQ(names("C:\\NET\\WORK\\*.*"), (V{"HUB.IN", "NODE1.OUT", "NODELIST"}));
  // "*." asks for an empty extension, whereas "*.*" also takes names without one.
  EXPECT_EQ(names("C:\\NET\\WORK\\*."), (V{"NODELIST"}));
  EXPECT_EQ(names("C:\\NET\\WORK\\*.out"), (V{"NODE1.OUT"}));
  EXPECT_EQ(names("C:\\NET\\WORK\\NODE?.*"), (V{"NODE1.OUT"}));
  // The attribute adds directories to the ordinary files; it does not select directories alone.
  EXPECT_EQ(names("C:\\NET\\WORK\\*.*", kAttrDirectory),
            (V{"HUB.IN", "NODE1.OUT", "NODELIST", "SUB"}));
  std::vector<DirEntry> found;
  ASSERT_EQ(dir_search("C:\\NET\\WORK\\NODELIST", 0, found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5u);
  // The entry's name is in upper case, but host_path keeps the spelling on disk, which a
  // case-sensitive file system needs.
  EXPECT_EQ(found[0].host_path, hub.path("NET/WORK/nodelist"));
}

TEST_F(DirSearch, SizesBeyondFourGigabytesAreWhole) {
  // Sparse: 4 GiB + 1 takes no room on the disk.
  hub.write("NET/WORK/BIG.OUT", "");
  // A size cut to 32 bits would come back as 1.
  ASSERT_EQ(truncate(hub.path("NET/WORK/BIG.OUT").c_str(), (off_t{1} << 32) + 1), 0);
  std::vector<DirEntry> found;
  ASSERT_EQ(dir_search("C:\\NET\\WORK\\BIG.OUT", 0, found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, (uint64_t{1} << 32) + 1);
}

TEST(DeviceName, DosDevicesInAnyCaseWithAnyExtension) {
  // Only the part before the dot decides, in any case, and a port needs a single digit from 1:
  // COM, COM10 and LPT0 are ordinary names.
  for (const char* name : {"NUL", "nul.out", "CON", "Prn.Txt", "AUX", "COM1", "com9.OUT",
                           "LPT1", "lpt3.inf"})
    EXPECT_TRUE(is_device_name(name)) << name;
  for (const char* name : {"NULL", "CONF.NET", "COM", "COM10", "LPT0", "ABC.OUT", "XNUL"})
    EXPECT_FALSE(is_device_name(name)) << name;
}

TEST_F(DirSearch, MissingDirectoryIsDirNotFound) {
  std::vector<DirEntry> found;
  EXPECT_EQ(dir_search("C:\\NOPE\\*.*", 0, found), kDosPathNotFound);
  EXPECT_EQ(dir_search("Q:\\*.*", 0, found), kDosPathNotFound);
}

TEST_F(DirSearch, AllFilesIncludesNonDosNames) {
  hub.write("NET/WORK/a long name.txt", "");
  hub.write("NET/WORK/X.OUT", "");
  std::vector<std::string> all;
  ASSERT_EQ(dir_all_files("C:\\NET\\WORK\\", all), 0);
  // The order is by byte value, so "X" comes before "a".
  EXPECT_EQ(all, (std::vector<std::string>{hub.path("NET/WORK/X.OUT"),
                                           hub.path("NET/WORK/a long name.txt")}));
}

// Name and extension are matched separately. Whatever follows a star within its part is ignored,
// so N*E.* takes NXYZ.A although it has no E. "?.OUT" refuses AB.OUT because the second position
// must be blank.
TEST(DosWildcard, EightThreeRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "A", true},
      {"*.*", "A.B", true},
      {"*.", "A", true},
      {"*.", "A.B", false},
      {"*", "A", true},
      {"*", "A.B", false},
      {"*.OUT", "node1.out", true},
      {"*.OUT", "NODE1.OU", false},
      {"?.OUT", "AB.OUT", false},
      {"N*E.*", "NXYZ.A", true},
      {"NODE1.OUT", "NODE1.OUT", true},
      {"A?C", "ABC", true},
      {"A??", "A", true},  // "?" matches the blank padding too
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match)
        << c.pattern << " " << c.name;
}

TEST(DosWildcard, ValidNames) {
  // 12345678.123 fills both parts; one character more in either, as in 123456789 or A.1234, is
  // refused.
  for (const char* good : {"A", "NODE1.OUT", "12345678.123", "$DOOR.BAT", "node_1.x"})
    EXPECT_TRUE(is_dos_name(good)) << good;
  for (const char* bad :
       {"", ".", "..", "123456789", "A.1234", "A.B.C", "A B", ".hidden", "A+B", "NAME."})
    EXPECT_FALSE(is_dos_name(bad)) << bad;
}

}  // namespace
}  // namespace kelvarn::testing

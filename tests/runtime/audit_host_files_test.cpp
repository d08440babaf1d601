#include "runtime/dos_text.h"

#include <filesystem>

#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

using AuditHostFiles = RuntimeTest;

// A system directory deep in the host's tree gives names of PCBOARD.DAT,
// $DOOR.BAT or a display file well past 79 characters: the text files must
// open and create the file named, never one named by a cut-off prefix.
TEST_F(AuditHostFiles, LongTextFileNamesNameTheirFile) {
  const std::string deep = std::string(40, 'D') + "/" + std::string(40, 'E');
  const std::string dos_deep = std::string(40, 'D') + "\\" + std::string(40, 'E');
  std::filesystem::create_directories(hub.path(deep));
  hub.write(deep + "/PCBOARD.DAT", "first line\r\n");

  DosText in;
  assign_dos_text(in, "C:\\" + dos_deep + "\\PCBOARD.DAT");
  ASSERT_EQ(text_open_read(in), 0);
  std::string line;
  text_read_line(in, line);
  text_close(in);
  EXPECT_EQ(line, "first line");

  DosText out;
  assign_dos_text(out, "C:\\" + dos_deep + "\\$DOOR.BAT");
  ASSERT_EQ(text_create(out), 0);
  text_write_line(out, "%1");
  text_close(out);
  EXPECT_EQ(hub.read(deep + "/$DOOR.BAT"), "%1\r\n");
  EXPECT_FALSE(hub.exists(deep + "/$DOOR.B"));
}

}  // namespace
}  // namespace kelvarn::testing

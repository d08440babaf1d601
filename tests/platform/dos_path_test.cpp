/*
 * Checks how host_name() turns a DOS name into a host path, a device flag or a DOS error, along
 * with the drive lookups it goes with. The fixture maps a temporary directory as drive C, so
 * expected paths are that root plus the spelling found on disk. The working directory and
 * KELVARN_LPT1 belong to the whole process, so tests that change them undo it at their end.
 */
#include "platform/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/file_handle.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

using DosPath = MappedHub;

TEST_F(DosPath, DriveLetterMapsToItsRootEitherCase) {
  EXPECT_EQ(host_name("C:\\NET\\BBS.NET").path, hub.path("NET/BBS.NET"));
  EXPECT_EQ(host_name("c:/NET/BBS.NET").path, hub.path("NET/BBS.NET"));
  EXPECT_EQ(host_name("C:\\").path, hub.root());
  EXPECT_EQ(drive_root('c'), hub.root());
}

TEST_F(DosPath, UnmappedDriveIsDirNotFound) {
  EXPECT_EQ(host_name("Q:\\NET\\BBS.NET").error, kDosPathNotFound);
  // File calls return the DOS error negated, which keeps it apart from a handle, zero or above.
  EXPECT_EQ(file_open("Q:\\NET\\BBS.NET", kAccessRead), -kDosPathNotFound);
  EXPECT_EQ(file_create("Q:\\X"), -kDosPathNotFound);
}

TEST_F(DosPath, ComponentsFoundCaseInsensitivelyExactFirst) {
  mkdir(hub.path("NET/inbox").c_str(), 0755);
  hub.write("NET/inbox/node1.out", "lower");
  hub.write("NET/a.txt", "lower");
  hub.write("NET/A.TXT", "upper");
  EXPECT_EQ(host_name("C:\\NET\\INBOX\\NODE1.OUT").path, hub.path("NET/inbox/node1.out"));
  EXPECT_EQ(host_name("C:\\NET\\INBOX\\NEW.OUT").path, hub.path("NET/inbox/NEW.OUT"));
  // Both spellings exist, so a search that ignored case from the start could pick the wrong file.
  EXPECT_EQ(host_name("C:\\NET\\a.txt").path, hub.path("NET/a.txt"));
  EXPECT_EQ(host_name("C:\\NET\\A.TXT").path, hub.path("NET/A.TXT"));
  // A name that does not exist yet is used as written.
  EXPECT_EQ(host_name("C:\\net\\NEW.DAT").path, hub.path("NET/NEW.DAT"));
  // A missing directory is no error at this stage; the rest of the name is kept as written.
  EXPECT_EQ(host_name("C:\\NOPE\\NEW.DAT").path, hub.path("NOPE/NEW.DAT"));
}

TEST_F(DosPath, RootedAndRelativeNamesFollowTheCurrentDirectory) {
  hub.write("PCB/USERS", "u");
  hub.write("NET/WORK/X.DAT", "x");
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(hub.path("NET").c_str()), 0);
  // The drive is worked out from the working directory; "/" lies under no mapped root and gives 0.
  EXPECT_EQ(current_drive(), 'C');
  // A leading backslash starts at the root of the current drive, so PCB is found from inside NET;
  // without it the name starts at the working directory.
  std::string rooted = host_name("\\PCB\\USERS").path;
  std::string relative = host_name("work\\x.dat").path;
  ASSERT_EQ(chdir("/"), 0);
  char outside = current_drive();
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(rooted, hub.path("PCB/USERS"));
  EXPECT_EQ(relative, hub.path("NET/WORK/X.DAT"));
  EXPECT_EQ(outside, 0);
}

TEST_F(DosPath, HostPathWithJoinedBackslashName) {
  hub.write("NET/BBS.NET", "b");
  EXPECT_EQ(host_name(hub.path("NET") + "\\bbs.net").path, hub.path("NET/BBS.NET"));
}

TEST_F(DosPath, PrinterIsTheFileItsSettingNames) {
  unsetenv("KELVARN_LPT1");
  EXPECT_EQ(host_name("LPT1").error, kDosFileNotFound);
  setenv("KELVARN_LPT1", hub.path("printer.txt").c_str(), 1);
  // Each open must continue at the end of the file. Writing from the start without truncating
  // would leave "two ", not "one two".
  for (const char* text : {"one ", "two"}) {
    int h = file_open("LPT1", kAccessWrite);
    ASSERT_GE(h, 0);
    file_write(h, text, strlen(text));
    file_close(h);
  }
  unsetenv("KELVARN_LPT1");
  EXPECT_EQ(hub.read("printer.txt"), "one two");
}

TEST_F(DosPath, DeviceNamesOfDosAreFilesExceptThePrinterAlone) {
  setenv("KELVARN_LPT1", hub.path("printer.txt").c_str(), 1);
  for (const char* name :
       {"C:\\NET\\WORK\\NUL.OUT", "C:\\NET\\WORK\\lpt1.out", "C:\\NET\\WORK\\LPT1",
        "C:\\NET\\WORK\\CON", "NUL", "lpt1.txt", "COM1"}) {
    const HostName host = host_name(name);
    EXPECT_FALSE(host.device) << name;
    EXPECT_EQ(host.error, 0) << name;
    EXPECT_NE(host.path, hub.path("printer.txt")) << name;
  }
  // Only the bare name, in any case and with or without the colon, is the printer; a directory or
  // an extension makes it a file.
  for (const char* name : {"LPT1", "lpt1", "LPT1:"}) {
    EXPECT_TRUE(host_name(name).device) << name;
    EXPECT_EQ(host_name(name).path, hub.path("printer.txt")) << name;
  }
  unsetenv("KELVARN_LPT1");
}

TEST_F(DosPath, DotDotStopsAtTheRootOfTheDrive) {
  EXPECT_EQ(host_name("C:\\..\\..\\NET").path, hub.path("NET"));
  // Two of the three ".." climb from WORK to the root and the third has no effect; otherwise the
  // path would leave the mapped directory.
  EXPECT_EQ(host_name("C:\\NET\\WORK\\..\\..\\..\\PCB\\USERS").path,
            hub.path("PCB/USERS"));
  EXPECT_EQ(host_name("C:\\NET\\..\\PCB").path, hub.path("PCB"));
}

}  // namespace
}  // namespace kelvarn::testing

/*
 * Checks copy_file and move_file on real files: whole contents at awkward sizes, missing paths, a
 * file copied onto itself, a disk that fills up and a move that must fall back to copying. Both
 * report success as a bool, and the rule behind the failure cases is that the source survives
 * them.
 */
#include "support/file_copy.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

using FileCopy = MappedHub;

// i * 7 alone repeats every 256 bytes, and 61440 is a multiple of 256, so swapped or repeated
// stretches of that length would look right. i / 251 breaks this up: byte 0 is 0, byte 61440 is
// 244.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST_F(FileCopy, CopiesWholeFilesOfEverySize) {
  // One below, exactly at and one above 61440, then a size that needs a short third stretch.
  for (size_t size : {size_t{0}, size_t{1}, size_t{61439}, size_t{61440}, size_t{61441},
                      size_t{2 * 61440 + 17}}) {
    hub.write("NET/SRC.DAT", pattern(size));
    EXPECT_TRUE(copy_file("C:\\NET\\SRC.DAT", "C:\\NET\\SEND\\DST.DAT")) << size;
    EXPECT_EQ(hub.read("NET/SEND/DST.DAT"), pattern(size)) << size;
  }
  EXPECT_EQ(console, "");
}

TEST_F(FileCopy, MissingSourceOrDestinationDirectory) {
  EXPECT_FALSE(copy_file("C:\\NET\\NONE.DAT", "C:\\NET\\DST.DAT"));
  EXPECT_EQ(console, "");
  hub.write("NET/SRC.DAT", "x");
  EXPECT_FALSE(copy_file("C:\\NET\\SRC.DAT", "C:\\NONE\\DST.DAT"));
  EXPECT_EQ(console, "DOS error [dir not found] on C:\\NONE\\DST.DAT\r\n");
}

TEST_F(FileCopy, OntoItselfKeepsTheFile) {
  hub.write("NET/SRC.DAT", "precious");
  // DOS names ignore case, so this is the same file. Creating the destination first would empty
  // the source before it was read.
  EXPECT_FALSE(copy_file("C:\\NET\\SRC.DAT", "C:\\net\\src.dat"));
  EXPECT_FALSE(move_file("C:\\NET\\SRC.DAT", "C:\\NET\\SRC.DAT"));
  EXPECT_EQ(hub.read("NET/SRC.DAT"), "precious");
}

// In a child process with a file size limit: the destination's disk fills.
// The copy is removed and the line written; a move keeps its source.
void copy_onto_a_full_disk(const TempHub& hub) {
  // By default this signal kills the process; ignored, the write past the limit fails and
  // copy_file can react.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {100000, 100000};
  setrlimit(RLIMIT_FSIZE, &limit);
  // The death test matches what the child writes to descriptor 2, so the error lines are sent
  // there.
  set_local_sink([](std::string_view t) { (void)!write(2, t.data(), t.size()); });
  bool copied = copy_file("C:\\NET\\BIG.DAT", "C:\\NET\\SEND\\BIG.DAT");
  hub.write("NET/SEND/BIG.DAT", "old");  // refuses the rename: the move copies
  bool moved = move_file("C:\\NET\\BIG.DAT", "C:\\NET\\SEND\\BIG.DAT");
  bool kept = !copied && !moved && !hub.exists("NET/SEND/BIG.DAT") &&
              hub.read("NET/BIG.DAT") == pattern(200000);
  // Leaves without running destructors or exit handlers in the child; the exit code carries the
  // result to the parent.
  _exit(kept ? 0 : 1);
}

TEST_F(FileCopy, DiskFull) {
  // Written before the child sets its limit, since 200000 bytes would not fit under 100000.
  hub.write("NET/BIG.DAT", pattern(200000));
  EXPECT_EXIT(copy_onto_a_full_disk(hub), ::testing::ExitedWithCode(0),
              "^\aDISK FULL!  Copying to C:\\\\NET\\\\SEND\\\\BIG.DAT\r\n"
              "\aDISK FULL!  Copying to C:\\\\NET\\\\SEND\\\\BIG.DAT\r\n$");
}

TEST_F(FileCopy, MoveRenamesOrCopiesAndDeletes) {
  hub.write("NET/WORK/A.FIL", "a");
  EXPECT_TRUE(move_file("C:\\NET\\WORK\\A.FIL", "C:\\NET\\SEND\\A.FIL"));
  EXPECT_EQ(hub.read("NET/SEND/A.FIL"), "a");
  EXPECT_FALSE(hub.exists("NET/WORK/A.FIL"));
  // An existing destination refuses the rename: copied over, then deleted.
  hub.write("NET/WORK/A.FIL", "newer");
  EXPECT_TRUE(move_file("C:\\NET\\WORK\\A.FIL", "C:\\NET\\SEND\\A.FIL"));
  EXPECT_EQ(hub.read("NET/SEND/A.FIL"), "newer");
  EXPECT_FALSE(hub.exists("NET/WORK/A.FIL"));
  // A missing directory: nothing moves, the source stays.
  hub.write("NET/WORK/B.FIL", "b");
  EXPECT_FALSE(move_file("C:\\NET\\WORK\\B.FIL", "C:\\NONE\\B.FIL"));
  EXPECT_EQ(hub.read("NET/WORK/B.FIL"), "b");
}

}  // namespace
}  // namespace kelvarn::testing

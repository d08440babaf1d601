/*
 * Exercises the file services on real files below a temporary directory mapped as drive C. Calls
 * return a handle, count, position or zero on success and a negated DOS error on failure, so the
 * sign tells which it is. Results are then checked from the host side through the hub, not only
 * through the calls under test. Creating must spare data that another hard link still names, and
 * renaming must not replace a file.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

using FileHandle = MappedHub;

// Several errno values share one DOS code: EACCES, EPERM, EROFS and EISDIR all become 5, so a
// caller cannot tell them apart.
TEST(DosErrorCodes, FromErrno) {
  struct Case {
    int err;
    int code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},       {ENFILE, 4},
               {EACCES, 5}, {EPERM, 5},   {EROFS, 5},        {EISDIR, 5},
               {EBADF, 6},  {EXDEV, 17},  {EWOULDBLOCK, 32}, {ENOSPC, 39}};
  for (const Case& c : cases) EXPECT_EQ(dos_error_from_errno(c.err), c.code) << c.err;
}

TEST_F(FileHandle, MissingFileOrMissingDirectory) {
  EXPECT_EQ(file_open("C:\\NET\\NONE.DAT", kAccessRead), -kDosFileNotFound);
  // The host gives ENOENT here as well, which maps to 2, so the missing directory has to be
  // recognised separately to get 3.
  EXPECT_EQ(file_open("C:\\NONE\\NONE.DAT", kAccessRead), -kDosPathNotFound);
  // The host itself would allow a directory to be opened for reading.
  EXPECT_EQ(file_open("C:\\NET", kAccessRead), -kDosAccessDenied);
  EXPECT_EQ(file_delete("C:\\NET\\NONE.DAT"), -kDosFileNotFound);
  EXPECT_EQ(file_delete("C:\\NET"), -kDosAccessDenied);
}

TEST_F(FileHandle, CreateWriteSeekRead) {
  hub.write("NET/OLD.DAT", "old contents");
  int h = file_create("C:\\NET\\OLD.DAT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_write(h, "abcdef", 6), 6);
  EXPECT_EQ(file_seek(h, 2, kSeekStart), 2);
  char buf[8] = {};
  // Eight bytes are asked for at position 2 of 6, so a short count of 4 comes back, not an error.
  EXPECT_EQ(file_read(h, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(file_seek(h, -1, kSeekEnd), 5);
  // 5 + 10 = 15 is past the end, which is allowed; without a write there the file stays at six
  // bytes.
  EXPECT_EQ(file_seek(h, 10, kSeekCurrent), 15);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(hub.read("NET/OLD.DAT"), "abcdef");
  EXPECT_EQ(file_read(h, buf, 1), -kDosInvalidHandle);
}

TEST_F(FileHandle, CreateEmptiesAnExistingFileAndDatesItNow) {
  // Also one empty already, which is not truncated again.
  for (const char* contents : {"old contents", ""}) {
    SCOPED_TRACE(contents);
    hub.write("NET/OLD.DAT", contents);
    const std::string path = hub.path("NET/OLD.DAT");
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    const int h = file_create("C:\\NET\\OLD.DAT");
    ASSERT_GE(h, 0);
    EXPECT_EQ(file_close(h), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // An already empty file gets no truncation to renew its date, so creating must set the
    // modification time itself. A minute of slack allows for a slow run.
    EXPECT_GT(st.st_mtim.tv_sec, time(nullptr) - 60);
    // The access time must keep its old value, so only the modification time may be set.
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  }
}

TEST_F(FileHandle, CreateNeverEmptiesAFileUnderItsOtherNames) {
  hub.write("NET/HOLD.TMP", "held packet");
  // Both names now lead to the same data, so truncating through WORK.OUT would empty HOLD.TMP too.
  ASSERT_EQ(::link(hub.path("NET/HOLD.TMP").c_str(), hub.path("NET/WORK.OUT").c_str()),
            0);
  // Where the name cannot be taken from the file, nothing is emptied.
  ASSERT_TRUE(arm_faults("unlink:1:EACCES"));
  EXPECT_EQ(file_create("C:\\NET\\WORK.OUT"), -kDosAccessDenied);
  disarm_faults();
  EXPECT_EQ(hub.read("NET/HOLD.TMP"), "held packet");

  // With unlink working again, WORK.OUT is detached from the shared data and becomes a new file of
  // its own.
  const int h = file_create("C:\\NET\\WORK.OUT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_write(h, "new", 3), 3);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(hub.read("NET/WORK.OUT"), "new");
  EXPECT_EQ(hub.read("NET/HOLD.TMP"), "held packet");
}

TEST_F(FileHandle, OpenOrCreateNeverTruncates) {
  // What another door wrote into the file it created a moment earlier stays.
  hub.write("NET/NETWORK.LST", "written by another door");
  int h = file_open_or_create("C:\\NET\\NETWORK.LST");
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(hub.read("NET/NETWORK.LST"), "written by another door");

  h = file_open_or_create("C:\\NET\\NEW.LST");
  ASSERT_GE(h, 0);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_TRUE(hub.exists("NET/NEW.LST"));
  EXPECT_EQ(hub.read("NET/NEW.LST"), "");
}

TEST_F(FileHandle, RenameNeverReplaces) {
  hub.write("NET/A.DAT", "a");
  hub.write("NET/B.DAT", "b");
  // A plain host rename would silently replace B.DAT, so an existing target has to be refused.
  EXPECT_EQ(file_rename("C:\\NET\\A.DAT", "C:\\NET\\B.DAT"), -kDosAccessDenied);
  EXPECT_EQ(file_rename("C:\\NET\\A.DAT", "C:\\NONE\\A.DAT"), -kDosPathNotFound);
  EXPECT_EQ(file_rename("C:\\NET\\NONE.DAT", "C:\\NET\\C.DAT"), -kDosFileNotFound);
  EXPECT_EQ(file_rename("C:\\NET\\A.DAT", "C:\\NET\\C.DAT"), 0);
  // The refused renames must have left both files as they were, or these contents would differ.
  EXPECT_EQ(hub.read("NET/B.DAT"), "b");
  EXPECT_EQ(hub.read("NET/C.DAT"), "a");
  EXPECT_FALSE(hub.exists("NET/A.DAT"));
}

}  // namespace
}  // namespace kelvarn::testing

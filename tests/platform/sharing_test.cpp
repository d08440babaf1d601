/*
 * Checks share_probe(), file_open() and file_create() against a second process that has the file
 * open or locked. The parent forks an OtherProcess, goes on once the child has reported its hold,
 * makes its calls, and uses release() before it looks at the file again. Bytes on two pipes mark
 * each step, so the order does not depend on timing.
 */
#include "platform/sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/file_handle.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

// A second door process: it takes the file the way `hold` says, reports on
// the pipe, and lets go when the parent writes to it.
class OtherProcess {
 public:
  template <typename Hold>
  explicit OtherProcess(Hold hold) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) ADD_FAILURE() << "pipe";
    // The hold is taken after the fork, so the descriptor and a lock on it belong to the child
    // alone and its close() ends them.
    pid_ = fork();
    if (pid_ == 0) {
      int fd = hold();
      char c = fd >= 0 ? 'y' : 'n';
      (void)!write(to_parent_[1], &c, 1);
      (void)!read(to_child_[0], &c, 1);
      close(fd);
      (void)!write(to_parent_[1], &c, 1);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(to_parent_[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
  }
  void release() {
    char c = 'x';
    EXPECT_EQ(write(to_child_[1], &c, 1), 1);
    // The child sends this byte after its close(), so the hold is gone once the read returns.
    EXPECT_EQ(read(to_parent_[0], &c, 1), 1);
  }
  ~OtherProcess() {
    int status;
    // The child stays in its read() until release() writes to it, so release() has to come before
    // this wait.
    waitpid(pid_, &status, 0);
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]}) close(fd);
  }

 private:
  pid_t pid_ = -1;
  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
};

using Sharing = MappedHub;

TEST_F(Sharing, ProbeFailsWhileAnotherProcessHoldsTheFileOpen) {
  hub.write("NET/BBS.NET", "registry");
  EXPECT_EQ(share_probe("C:\\NET\\BBS.NET"), 0);
  OtherProcess other([] { return file_open("C:\\NET\\BBS.NET", kAccessReadWrite); });
  EXPECT_EQ(share_probe("C:\\NET\\BBS.NET"), kDosSharingViolation);
  // Deny-none opens go on side by side.
  int mine = file_open("C:\\NET\\BBS.NET", kAccessRead);
  EXPECT_GE(mine, 0);
  file_close(mine);
  other.release();
  EXPECT_EQ(share_probe("C:\\NET\\BBS.NET"), 0);
}

TEST_F(Sharing, OpenRefusedDuringAnExclusiveHold) {
  hub.write("NET/CONF.NET", "table");
  std::string path = hub.path("NET/CONF.NET");
  OtherProcess other([&] {
    int fd = open(path.c_str(), O_RDWR);
    return flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -1;
  });
  // The handle calls return the error negated, since values from 0 up are handles; share_probe()
  // returns it positive.
  EXPECT_EQ(file_open("C:\\NET\\CONF.NET", kAccessRead), -kDosSharingViolation);
  EXPECT_EQ(file_create("C:\\NET\\CONF.NET"), -kDosSharingViolation);
  other.release();
  EXPECT_EQ(hub.read("NET/CONF.NET"), "table");  // the refused create truncated nothing
}

TEST_F(Sharing, ProbeOfAMissingFileIsNotFound) {
  EXPECT_EQ(share_probe("C:\\NET\\NONE.NET"), kDosFileNotFound);
}

}  // namespace
}  // namespace kelvarn::testing

#include "platform/fault.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/background_work.h"
#include "platform/dos_error.h"
#include "platform/file_handle.h"
#include "platform/os.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

class Fault : public MappedHub {
 protected:
  void TearDown() override {
    unsetenv("KELVARN_FAULT");
    unsetenv("KELVARN_KILL_AT_WRITE");
    MappedHub::TearDown();
  }

  // Writes one byte at a time to C:\PCB\OUT in a child armed by `arm`; how
  // many bytes reached the file and whether the child was killed.
  template <typename Arm>
  std::pair<std::size_t, bool> child_writes(int writes, Arm arm) {
    const pid_t child = fork();
    if (child == 0) {
      arm();
      const int handle = file_create("C:\\PCB\\OUT");
      for (int i = 0; i < writes; ++i) file_write(handle, "x", 1);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return {hub.read("PCB/OUT").size(), killed};
  }
};

TEST_F(Fault, TheShortFormKillsTheProcessJustBeforeTheArmedWrite) {
  struct Case {
    const char* variable;  // KELVARN_KILL_AT_WRITE, or nullptr: unset
    std::size_t written;
    bool killed;
  };
  const Case cases[] = {
      {"3", 2, true},   {"1", 0, true},   {"6", 5, false}, {"0", 5, false},
      {"-2", 5, false}, {"2x", 5, false}, {"", 5, false},  {nullptr, 5, false},
  };
  for (const Case& c : cases) {
    const auto [written, killed] = child_writes(5, [&] {
      if (c.variable) setenv("KELVARN_KILL_AT_WRITE", c.variable, 1);
      arm_faults_from_environment();
    });
    const std::string name = c.variable ? c.variable : "(unset)";
    EXPECT_EQ(written, c.written) << name;
    EXPECT_EQ(killed, c.killed) << name;
  }
}

TEST_F(Fault, AKillRuleCountsFromWhenItIsArmed) {
  EXPECT_EQ(child_writes(4, [] { arm_faults("write:2:kill"); }),
            std::make_pair(1ul, true));
  EXPECT_EQ(child_writes(4,
                         [] {
                           arm_faults("write:1:kill");
                           disarm_faults();
                         }),
            std::make_pair(4ul, false));
  // Names joined by "+" share one count: the open is call 1, the writes 2, 3...
  EXPECT_EQ(child_writes(4, [] { arm_faults("open+write:3:kill"); }),
            std::make_pair(1ul, true));
}

// Which of six one-byte writes fail, and with which DOS error, under a setting.
TEST_F(Fault, AnErrnoRuleFailsTheNthCallOrEveryCallFromIt) {
  struct Case {
    const char* setting;
    std::vector<long> results;  // of the six file_write calls
  };
  const long full = 0;  // a full disk is a short count, not an error
  const long io = -dos_error_from_errno(EIO);
  const long denied = -dos_error_from_errno(EACCES);
  const Case cases[] = {
      {"write:2:EIO", {1, io, 1, 1, 1, 1}},
      {"write:4+:ENOSPC", {1, 1, 1, full, full, full}},
      {"write:1:EACCES,write:3:EIO", {denied, 1, io, 1, 1, 1}},
      {"read:1:EIO", {1, 1, 1, 1, 1, 1}},
      {"", {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const int handle = file_create("C:\\PCB\\OUT");
    ASSERT_GE(handle, 0);
    std::string why;
    ASSERT_TRUE(arm_faults(c.setting, &why)) << why;
    std::vector<long> results;
    for (int i = 0; i < 6; ++i) results.push_back(file_write(handle, "x", 1));
    disarm_faults();
    file_close(handle);
    EXPECT_EQ(results, c.results);
  }
}

// Background work that writes late (it sleeps first) beside a main line that
// writes at once: armed, the seam counts the background's writes before the
// main line's later ones, in every run; so the 4th write is the main line's
// first. Unarmed, nothing waits.
TEST_F(Fault, BackgroundWritesAreCountedBeforeTheStartersLaterOnes) {
  const int handle = file_create("C:\\PCB\\OUT");
  ASSERT_GE(handle, 0);
  const long io = -dos_error_from_errno(EIO);
  for (int run = 0; run < 5; ++run) {
    ASSERT_TRUE(arm_faults("write:4:EIO"));
    std::vector<long> background, main_line;
    {
      BackgroundWork work([&] {
        usleep(20000);
        for (int i = 0; i < 3; ++i) background.push_back(file_write(handle, "b", 1));
      });
      for (int i = 0; i < 3; ++i) main_line.push_back(file_write(handle, "m", 1));
    }
    disarm_faults();
    EXPECT_EQ(background, (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(main_line, (std::vector<long>{io, 1, 1}));
  }
  // Unarmed, the main line's writes do not wait for the background's.
  std::vector<long> order;
  {
    BackgroundWork work([&] {
      usleep(200000);
      order.push_back(2);
    });
    file_write(handle, "m", 1);
    order.push_back(1);
  }
  file_close(handle);
  EXPECT_EQ(order, (std::vector<long>{1, 2}));
}

TEST_F(Fault, AMalformedSettingArmsNothingAndSaysWhy) {
  struct Case {
    const char* setting;
    const char* reason;  // a part of the reason given
  };
  const Case cases[] = {
      {"write", "names:N:action"},
      {"write:0:EIO", "no call number"},
      {"write:x:kill", "no call number"},
      {"wirte:1:EIO", "no system call named \"wirte\""},
      {"write+:1:EIO", "no system call named \"\""},
      {"write:1:EFOO", "neither kill nor an errno name"},
      {"write:1:EIO,open", "names:N:action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string why;
    EXPECT_FALSE(arm_faults(c.setting, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // The sound rule before the bad one is not left armed either.
    const int handle = file_create("C:\\PCB\\OUT");
    EXPECT_EQ(file_write(handle, "x", 1), 1);
    file_close(handle);
  }
}

TEST_F(Fault, AProgramStartedWithAMalformedSettingStopsAtOnce) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("KELVARN_FAULT", "write:1:ENOSUCH", 1);
    arm_faults_from_environment();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A replaced entry serves every call of the file services until it is put back.
int short_reads = 0;
ssize_t short_read(int fd, void* buf, size_t count) {
  ++short_reads;
  using Read = ssize_t (*)(int, void*, size_t);
  return reinterpret_cast<Read>(os_system_call("read"))(fd, buf, count > 2 ? 2 : count);
}

TEST_F(Fault, AReplacedEntryServesTheCallsUntilItIsPutBack) {
  hub.write("PCB/IN", "abcdef");
  EXPECT_FALSE(os_replace("raed", &short_read));
  ASSERT_TRUE(os_replace("read", &short_read));
  char buf[6];
  const int handle = file_open("C:\\PCB\\IN", kAccessRead);
  EXPECT_EQ(file_read(handle, buf, 6), 6);  // the file services read on: 2 + 2 + 2
  EXPECT_EQ(short_reads, 3);
  os_restore_calls();
  file_seek(handle, 0, kSeekStart);
  EXPECT_EQ(os::read(handle, buf, 6), 6);
  file_close(handle);
  for (int i = 0; os_call_name(i); ++i) EXPECT_EQ(os_call_index(os_call_name(i)), i);
}

}  // namespace
}  // namespace kelvarn::testing

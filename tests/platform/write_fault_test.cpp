/*
 * Checks that an armed write fault kills the process with SIGKILL in place of the chosen write.
 * Each trial runs in a forked child, which arms the fault, creates a file and writes single bytes.
 * The parent survives to count the bytes in the file and to read from the wait status how the
 * child ended.
 */
#include "platform/write_fault.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_handle.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

class WriteFault : public MappedHub {
 protected:
  void TearDown() override {
    // Zero disarms, so a count left set in this process cannot strike a later write of the test
    // run.
    arm_write_fault(0);
    MappedHub::TearDown();
  }

  // Writes one byte at a time to C:\PCB\OUT in a child armed by `arm`; how
  // many bytes reached the file and whether the child was killed.
  template <typename Arm>
  std::pair<std::size_t, bool> child_writes(int writes, Arm arm) {
    const pid_t child = fork();
    if (child == 0) {
      // Arming comes before the create, yet the count covers writes alone: with 3 armed, two bytes
      // still reach the file.
      arm();
      const int handle = file_create("C:\\PCB\\OUT");
      for (int i = 0; i < writes; ++i) file_write(handle, "x", 1);
      // _exit() ends the child here, without the fixture's teardown or the rest of the parent's
      // test.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return {hub.read("PCB/OUT").size(), killed};
  }
};

TEST_F(WriteFault, TheArmedWriteKillsTheProcessBeforeItHappens) {
  struct Case {
    const char* variable;  // KELVARN_KILL_AT_WRITE, or nullptr: unset
    std::size_t written;
    bool killed;
  };
  // With five writes, "3" lets two through and dies at the third, while "6" is never reached.
  // Zero, negative, empty or unset values arm nothing, and neither does "2x", whose leading digit
  // is not taken alone.
  const Case cases[] = {
      {"3", 2, true},   {"1", 0, true},   {"6", 5, false}, {"0", 5, false},
      {"-2", 5, false}, {"2x", 5, false}, {"", 5, false},  {nullptr, 5, false},
  };
  for (const Case& c : cases) {
    const auto [written, killed] = child_writes(5, [&] {
      if (c.variable) {
        setenv("KELVARN_KILL_AT_WRITE", c.variable, 1);
      } else {
        unsetenv("KELVARN_KILL_AT_WRITE");
      }
      arm_write_fault_from_environment();
    });
    const std::string name = c.variable ? c.variable : "(unset)";
    EXPECT_EQ(written, c.written) << name;
    EXPECT_EQ(killed, c.killed) << name;
  }
}

TEST_F(WriteFault, ArmingCountsFromNowAndZeroDisarms) {
  EXPECT_EQ(child_writes(4, [] { arm_write_fault(2); }), std::make_pair(1ul, true));
  EXPECT_EQ(child_writes(4,
                         [] {
                           arm_write_fault(1);
                           arm_write_fault(0);
                         }),
            std::make_pair(4ul, false));
}

}  // namespace
}  // namespace kelvarn::testing

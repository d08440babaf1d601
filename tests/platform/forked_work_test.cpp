// Work in a copy of the process: what it hands back, a copy that dies, and
// what of the process it must not keep.
#include "platform/forked_work.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/fault.h"
#include "platform/os.h"

namespace kelvarn {
namespace {

TEST(ForkedWork, HandsBackWhatItsWorkGaveEvenPastAPipesBuffer) {
  const std::string big(1 << 20, 'x');
  ForkedWork copy([&big] { return big + "end"; });
  ASSERT_TRUE(copy.started());
  EXPECT_EQ(copy.result(), big + "end");
}

TEST(ForkedWork, ACopyThatDiesGivesNothing) {
  ForkedWork killed([]() -> std::string {
    ::raise(SIGKILL);
    return "never";
  });
  EXPECT_EQ(killed.result(), std::nullopt);
  ForkedWork failed([]() -> std::string { throw std::runtime_error("no"); });
  EXPECT_EQ(failed.result(), std::nullopt);
}

// The process's descriptors (a line, a lock) are not the copy's, nor are its
// standard outputs, and no fault rule armed in the process fires in the copy.
TEST(ForkedWork, TheCopyKeepsNothingOfTheProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("kelvarn-forked-" + std::to_string(getpid())))
                               .string();
  ASSERT_TRUE(arm_faults("write:1+:EIO"));
  ForkedWork copy([&] {
    std::string seen;
    seen += ::fcntl(fds[1], F_GETFD) == -1 ? "closed" : "open";
    struct stat out, null;
    seen += ::fstat(1, &out) == 0 && ::stat("/dev/null", &null) == 0 &&
                    out.st_rdev == null.st_rdev
                ? " nowhere"
                : " somewhere";
    const int fd = os::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    seen += fd >= 0 && os::write(fd, "x", 1) == 1 ? " written" : " failed";
    return seen;
  });
  disarm_faults();
  EXPECT_EQ(copy.result(), "closed nowhere written");
  // The write end is the process's alone: closing it ends the pipe.
  ::close(fds[1]);
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);
  ::close(fds[0]);
  std::filesystem::remove(file);
}

TEST(ForkedWork, ACopyStillAtWorkIsKilledWithItsWork) {
  const auto start = std::chrono::steady_clock::now();
  {
    ForkedWork copy([] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return std::string("late");
    });
    ASSERT_TRUE(copy.started());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A process that dies, even by SIGKILL, takes its copy with it: the copy must
// not hold the run's files or its work directory after the run.
TEST(ForkedWork, TheCopyDiesWithTheProcess) {
  const std::string told = (std::filesystem::temp_directory_path() /
                            ("kelvarn-copy-" + std::to_string(getpid())))
                               .string();
  std::filesystem::remove(told);
  const pid_t process = ::fork();
  if (process == 0) {
    ForkedWork copy([&told] {
      std::ofstream(told + ".part") << ::getpid();
      std::filesystem::rename(told + ".part", told);
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return std::string();
    });
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(0);
  }
  pid_t copy = 0;
  for (int waited = 0; waited < 500 && copy == 0; ++waited) {
    std::ifstream(told) >> copy;
    if (copy == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(copy, 0);
  ::kill(process, SIGKILL);
  ::waitpid(process, nullptr, 0);
  // Gone, or a zombie waiting for whoever inherited it.
  const auto running = [copy] {
    std::ifstream stat("/proc/" + std::to_string(copy) + "/stat");
    std::string pid, comm, state;
    return static_cast<bool>(stat >> pid >> comm >> state) && state != "Z";
  };
  for (int waited = 0; waited < 500 && running(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running());
  std::filesystem::remove(told);
}

}  // namespace
}  // namespace kelvarn

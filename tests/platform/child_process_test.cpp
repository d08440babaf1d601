/*
 * Starts real child programs and checks what comes back: exit codes, DOS error numbers for failed
 * starts, signal state, arguments, inherited descriptors and process groups. Most tests go through
 * run(), which fills a ChildLaunch, waits for the result and can gather stderr in a string. The
 * last one drives a ChildProcess step by step, because it has to look at the child while it still
 * runs. Some of the shell scripts read /proc/self, so these tests need Linux.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kelvarn {
namespace {

ChildResult run(std::vector<std::string> argv, std::string* err = nullptr,
                const std::string& dir = "") {
  ChildLaunch child;
  child.argv = std::move(argv);
  child.directory = dir;
  if (err) child.on_stderr = [err](std::string_view text) { *err += text; };
  return run_child(child);
}

TEST(RunChild, ReportsExitCodesSignalsAndWhatCouldNotStart) {
  EXPECT_EQ(run({"/bin/sh", "-c", "exit 0"}).exit_code, 0);
  EXPECT_EQ(run({"/bin/sh", "-c", "exit 3"}).exit_code, 3);
  // Death by a signal is reported as a shell does it, 128 plus the signal number: 137 here.
  EXPECT_EQ(run({"/bin/sh", "-c", "kill -9 $$"}).exit_code, 128 + 9);
  ChildResult missing = run({"/nonexistent/program"});
  EXPECT_EQ(missing.dos_error, 2);
  // /bin/true exists, so the 3 can only come from the missing directory; a missing program gives
  // 2.
  EXPECT_EQ(run({"/bin/true"}, nullptr, "/nonexistent/dir").dos_error, 3);
  EXPECT_EQ(run({}).dos_error, 2);
}

// Whatever the door does with SIGPIPE, a program starts with it in its
// default disposition and nothing blocked.
TEST(RunChild, StartsWithDefaultSignalsAndNothingBlocked) {
  sigset_t pipe_signal, mask_before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // A blocked signal and an ignored one both survive fork and exec, so without a reset in the
  // start the child would show them.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &mask_before);
  auto* const disposition_before = std::signal(SIGPIPE, SIG_IGN);
  std::string err;
  const ChildResult r =
      run({"/bin/sh", "-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status >&2"}, &err);
  // The start leaves the caller's own mask as it was.
  sigset_t mask_after;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
  EXPECT_TRUE(sigismember(&mask_after, SIGPIPE));
  EXPECT_FALSE(sigismember(&mask_after, SIGUSR1));
  // Restored before the first ASSERT, which would return early and leave SIGPIPE ignored for later
  // tests.
  std::signal(SIGPIPE, disposition_before);
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  ASSERT_EQ(r.exit_code, 0) << err;
  for (const char* field : {"SigBlk:", "SigIgn:"}) {
    const std::size_t at = err.find(field);
    ASSERT_NE(at, std::string::npos) << err;
    // Both labels are seven characters long, so at + 7 is where the hex mask begins. Signal n is
    // bit n - 1: SIGPIPE, 13, is 0x1000.
    const unsigned long long bits = std::stoull(err.substr(at + 7), nullptr, 16);
    EXPECT_EQ(bits & (1ULL << (SIGPIPE - 1)), 0U) << field << " " << err;
  }
}

TEST(RunChild, WordsReachTheProgramAsTheyAreAndItsErrorsComeBack) {
  std::string err;
  ChildResult r =
      run({"/bin/sh", "-c", "printf '%s|' \"$@\" >&2", "sh", "$(touch X)", "a;b", "*"},
          &err, "/");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(err, "$(touch X)|a;b|*|");
}

TEST(RunChild, TheChildInheritsNoOtherDescriptor) {
  int fd = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 3);
  std::string err;
  run({"/bin/sh", "-c",
       "test -e /proc/self/fd/" + std::to_string(fd) + " && echo open >&2"},
      &err);
  close(fd);
  EXPECT_EQ(err, "");
}

TEST(ChildProcess, RunsWithItsVariablesAndIsEndedWithItsWholeGroup) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  setenv("KELVARN_CHILD_TEST", "ours", 1);
  ChildLaunch launch;
  // A grandchild that outlives the child keeps the pipe open until the group dies.
  launch.argv = {"/bin/sh", "-c", "echo \"$KELVARN_CHILD_TEST\"; sleep 30 & wait"};
  launch.environment = {{"KELVARN_CHILD_TEST", "theirs"}};
  launch.stdout_fd = out[1];
  launch.own_process_group = true;
  ChildProcess child;
  ASSERT_EQ(child.start(launch), 0);
  // This process must drop its own write end, or the last read could never see end of file.
  close(out[1]);
  std::string said;
  char buf[64];
  ssize_t n;
  // A pipe may deliver the line in pieces, so read until the newline is there.
  while (said.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
    said.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(said, "theirs\n");
  EXPECT_FALSE(child.ended());
  child.kill(SIGKILL);
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  EXPECT_TRUE(child.ended());
  // Had only the shell died, the sleep would still hold the write end and this read would block.
  EXPECT_EQ(read(out[0], buf, sizeof buf), 0);  // the sleeper is gone too
  close(out[0]);
  unsetenv("KELVARN_CHILD_TEST");
  launch.argv = {"/nonexistent/program"};
  EXPECT_EQ(child.start(launch), 2);
}

}  // namespace
}  // namespace kelvarn

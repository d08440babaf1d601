#include "exchange/work_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "exchange/file_locked.h"
#include "netfiles/exchange_run.h"
#include "platform/local_sink.h"
#include "runtime/door_state.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

TEST(ClearDirectory, DeletesEveryFileAndLeavesSubdirectories) {
  testing::TempHub hub;
  hub.write("NET/WORK/NODE1.OUT", "packet");
  hub.write("NET/WORK/not a dos name.text", "x");
  // Device names of DOS are ordinary files here, cleared like the rest.
  for (const char* device : {"NUL.OUT", "lpt1.out", "CON", "aux.txt", "COM1.OUT", "LPT1"})
    hub.write(std::string("NET/WORK/") + device, "x");
  fs::create_directories(hub.path("NET/WORK/SUB"));
  hub.write("NET/WORK/SUB/INNER.TXT", "x");

  clear_directory(hub.path("NET/WORK") + "\\");

  EXPECT_FALSE(hub.exists("NET/WORK/NODE1.OUT"));
  EXPECT_FALSE(hub.exists("NET/WORK/not a dos name.text"));
  EXPECT_EQ(std::distance(fs::directory_iterator(hub.path("NET/WORK")), {}), 1);
  EXPECT_TRUE(hub.exists("NET/WORK/SUB/INNER.TXT"));
}

TEST(ClearDirectory, AnEmptyNameNeverClearsTheCurrentDirectory) {
  testing::TempHub hub;
  hub.write("PCB/KEEP.TXT", "x");
  const fs::path before = fs::current_path();
  fs::current_path(hub.path("PCB"));
  clear_directory("");
  fs::current_path(before);
  EXPECT_TRUE(hub.exists("PCB/KEEP.TXT"));
}

TEST(EnsureBackslash, AppendsOnlyWhenMissing) {
  for (auto [in, out] :
       {std::pair{"C:\\NET", "C:\\NET\\"}, {"C:\\NET\\", "C:\\NET\\"}, {"", "\\"}}) {
    std::string path = in;
    ensure_backslash(path);
    EXPECT_EQ(path, out);
  }
}

class FileLocked : public ::testing::Test {
 protected:
  void SetUp() override { hub.write("NET/BBS.NET", "registry"); }
  testing::TempHub hub;
};

// There is no line in these tests, so the carrier is always missing.
TEST_F(FileLocked, MissingCarrierEndsTheRunBeforeTheAnswerPacketIsSent) {
  EXPECT_EXIT(
      {
        set_local_sink([](std::string_view) {});
        file_locked(hub.path("NET/BBS.NET"));
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FileLocked, AfterTheSendAMissingCarrierNoLongerEndsTheRun) {
  // The node hangs up as soon as it has its answer packet; its own mail is
  // still to be imported and the registry record still to be written.
  // (In a child: ending the run would end the test program with exit code 0.)
  exchange_run().transmission_flag = true;
  EXPECT_EXIT(
      {
        set_local_sink([](std::string_view) {});
        std::exit(file_locked(hub.path("NET/BBS.NET")) ? 2 : 3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace kelvarn

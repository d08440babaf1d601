#include "platform/run_claim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/os.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn {
namespace {

using RunClaimTest = testing::MappedHub;

std::string removed_at_lock;  // host path the lock below removes first
int flock_after_removal(int fd, int operation) {
  if (!removed_at_lock.empty()) std::filesystem::remove(removed_at_lock);
  using Flock = int (*)(int, int);
  return reinterpret_cast<Flock>(os_system_call("flock"))(fd, operation);
}

TEST_F(RunClaimTest, ADirectoryIsClaimedByOneHolderAndNotOnceItIsGone) {
  std::filesystem::create_directories(hub.path("NET/HOLD/00000001"));
  RunClaim first, second;
  EXPECT_EQ(first.take_directory("C:\\NET\\HOLD\\00000001\\"), 0);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(second.take_directory("C:\\NET\\HOLD\\00000001"), kDosSharingViolation);
  first.release();
  EXPECT_EQ(second.take_directory("C:\\NET\\HOLD\\00000001"), 0);
  second.release();

  // Removed by whoever held it just before the lock was taken: a directory
  // made again under the name would be another one.
  removed_at_lock = hub.path("NET/HOLD/00000001");
  ASSERT_TRUE(os_replace("flock", &flock_after_removal));
  RunClaim late;
  EXPECT_EQ(late.take_directory("C:\\NET\\HOLD\\00000001"), kDosPathNotFound);
  EXPECT_FALSE(late.held());
  os_restore_calls();
  removed_at_lock.clear();
}

}  // namespace
}  // namespace kelvarn

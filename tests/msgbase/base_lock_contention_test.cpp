// Door processes taking one base's lock at the same time: the marker's test
// and set are one step among them, so only one holds the base at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "msgbase/base_lock.h"
#include "platform/local_sink.h"
#include "tests/common/mail_setup.h"
#include "tests/common/process_crowd.h"

namespace kelvarn {
namespace {

TEST(BaseLockContention, OnlyOneProcessAtATimeHoldsTheBase) {
  testing::MailSetup setup;
  setup.write_base("GENERAL", {});
  setup.write("COUNT", "0");
  constexpr int kProcesses = 6;
  constexpr int kRounds = 25;
  const int done = testing::run_in_processes(kProcesses, [&](int) {
    set_local_sink([](std::string_view) {});
    set_base_lock_pause([] { usleep(500); });
    for (int round = 0; round < kRounds; ++round) {
      OpenBase base;
      if (!lock_message_base(setup.path("GENERAL"), base)) _exit(1);
      // A read-modify-write that only the holder of the base may do.
      const int count = std::stoi(setup.read("COUNT"));
      usleep(100);
      setup.write("COUNT", std::to_string(count + 1));
      unlock_message_base(base);
    }
  });
  EXPECT_EQ(done, kProcesses);
  EXPECT_EQ(setup.read("COUNT"), std::to_string(kProcesses * kRounds));
  EXPECT_EQ(setup.read("GENERAL").substr(16, 6), "      ");
}

}  // namespace
}  // namespace kelvarn

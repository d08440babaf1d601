// The main of every test program. Each test starts and ends with the process
// state as the program starts (platform/process_state.h), so no module's state
// leaks from one test into the next; a fixture sets up only what it needs.
#include <gtest/gtest.h>

#include "platform/process_state.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    kelvarn::reset_process_state();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { kelvarn::reset_process_state(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
  return RUN_ALL_TESTS();
}

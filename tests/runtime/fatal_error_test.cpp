#include "runtime/fatal_error.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "devices/keyboard.h"
#include "platform/fatal.h"
#include "platform/local_sink.h"
#include "runtime/door_state.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

TEST(RuntimeErrorText, CodeAndLocationInTwoHexGroups) {
  EXPECT_EQ(runtime_error_text(11, 0x0001A2F4), "Runtime error: 11 PC=0001:A2F4");
  EXPECT_EQ(runtime_error_text(1, 0), "Runtime error: 1 PC=0000:0000");
}

// Starts the fatal path in a child as a run of the door would, in `dir`.
void prepare_fatal_child(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(1);
  set_local_sink([](std::string_view) {});
  reset_door_state();
  door_state().program_name = "TEST";
  door_state().mode_letter = 'C';  // no $DOOR.BAT
  // The sysop is there: no 15-second wait. Output on the way takes waiting
  // keys into the type-ahead, so there are enough of them for it.
  for (int i = 0; i < 64; ++i) keyboard_push(13, 0);
  install_exit_handler();
}

TEST(ExitHandler, EveryRuntimeErrorEndsWith99AndAJournalEntry) {
  testing::TempHub hub;
  const std::string dir = hub.path("PCB");
  EXPECT_EXIT(
      {
        prepare_fatal_child(dir);
        // Off the test's own thread, where nothing catches it.
        std::thread([] { throw std::runtime_error("not caught"); }).join();
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EXIT(
      {
        prepare_fatal_child(dir);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(99), "");
  EXPECT_EXIT(
      {
        prepare_fatal_child(dir);
        fatal("dos_getmem: can't allocate 17850 bytes.");
      },
      ::testing::ExitedWithCode(99), "");

  // Each entry is appended: a header line, then the message after one blank.
  const std::string journal = hub.read("PCB/$door.err");
  const std::string header =
      R"(\d\d-\d\d-\d\d \d\d:\d\d TEST Kelvarn door runtime 4\.6 \(Linux\)\r\n)";
  EXPECT_TRUE(std::regex_match(
      journal,
      std::regex(header + R"( Runtime error: 1 PC=[0-9A-F]{4}:[0-9A-F]{4}\r\n)" + header +
                 R"( Runtime error: 11 PC=[0-9A-F]{4}:[0-9A-F]{4}\r\n)" + header +
                 R"( dos_getmem: can't allocate 17850 bytes\.\r\n)")))
      << journal;
}

}  // namespace
}  // namespace kelvarn

/*
 * Checks the LOCKED marker that door processes and other programs use to share a message base. The
 * marker is six bytes at offset 16 of the file's first 128-byte block, and the tests read it back
 * from disk, where others would see it. Locking waits while the marker stands and calls a
 * replaceable pause between looks; most tests put a function there that clears the marker or gives
 * up, so that waiting takes no real time. Unlocking blanks the field only for a base that this
 * process has locked.
 */
#include "msgbase/base_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/local_sink.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

// Thrown from the pause to get out of a wait that has no end of its own.
struct GaveUp : std::runtime_error {
  GaveUp() : std::runtime_error("gave up waiting") {}
};

class BaseLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    header = testing::base_header(60, 1, 60, 7);
    // Makes four blocks: the base header, the message's header and two of text.
    hub.write("NET/GENERAL",
              header + testing::message_bytes({.number = 60, .body_blocks = 2}));
  }
  void TearDown() override {
    // Also runs after tests that never got the lock; unlocking then changes nothing.
    unlock_message_base(base);
    rec_close(base.file);
  }
  std::string path() const { return hub.path("NET/GENERAL"); }
  std::string block1() const { return hub.read("NET/GENERAL").substr(0, 128); }
  void set_lock_field(std::string_view text) {
    std::string bytes = hub.read("NET/GENERAL");
    bytes.replace(16, text.size(), text);
    hub.write("NET/GENERAL", bytes);
  }
  static std::string with_lock_field(std::string block, std::string_view field) {
    return block.replace(16, 6, field);
  }

  testing::TempHub hub;
  std::string header;
  OpenBase base;
};

TEST_F(BaseLockTest, LockAndUnlockChangeOnlyTheLockField) {
  ASSERT_TRUE(lock_message_base(path(), base));
  // Records count from 0, so the file stands just behind the header block.
  EXPECT_EQ(rec_position(base.file), 1u);
  EXPECT_EQ(block1(), with_lock_field(header, "LOCKED"));  // on disk at once
  EXPECT_TRUE(base.header.locked());
  unlock_message_base(base);
  EXPECT_EQ(block1(), with_lock_field(header, "      "));
  EXPECT_EQ(hub.read("NET/GENERAL").size(), 4u * 128);
}

TEST_F(BaseLockTest, HeaderUpdateBetweenLockAndUnlockKeepsUnnamedBytes) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    header = testing::base_header(seed, 1, seed, seed);
    hub.write("NET/GENERAL", header);
    ASSERT_TRUE(lock_message_base(path(), base));
    base.header.set_high_message_number(number_to_mbf(seed + 5));
    base.header.set_low_message_number(number_to_mbf(1));
    base.header.set_active_message_count(number_to_mbf(seed + 5));
    rec_seek(base.file, 0);
    // The header in memory carries the marker too, so writing the whole block back does not
    // release the base early.
    rec_write(base.file, base.header.bytes().data());
    rec_flush(base.file);
    unlock_message_base(base);
    std::string expected = header;
    const std::string numbers = testing::index_bytes({seed + 5.0, 1.0, seed + 5.0});
    // The three numbers take four bytes each. For seed 3 they become 8, 1 and 8, and bytes 12 to
    // 127 must come back as they were.
    expected.replace(0, 12, numbers);
    EXPECT_EQ(block1(), expected) << "seed " << seed;
  }
}

TEST_F(BaseLockTest, OnlyTheExactUpperCaseWordLocks) {
  for (std::string_view field : {"locked", "Locked", "LOCKE "}) {
    set_lock_field(field);
    // Were one of these taken for the marker, the call would wait instead of returning.
    ASSERT_TRUE(lock_message_base(path(), base)) << field;
    unlock_message_base(base);
  }
  // Shifted by one byte: " LOCKED" from offset 16 reads " LOCKE".
  set_lock_field(" LOCKED");
  ASSERT_TRUE(lock_message_base(path(), base));
  unlock_message_base(base);
  // The seven bytes fill offsets 16 to 22; unlocking blanks 16 to 21, so the D at 22 stays.
  EXPECT_EQ(block1().substr(16, 7), "      D");
}

TEST_F(BaseLockTest, MarkerOfAnotherProgramIsWaitedForUntilItClears) {
  set_lock_field("LOCKED");
  int pauses = 0;
  set_base_lock_pause([&] {
    // The first two pauses leave the marker standing; after the third the next look finds the
    // field blank and takes the lock.
    if (++pauses == 3) set_lock_field("      ");  // the other program is done
  });
  ASSERT_TRUE(lock_message_base(path(), base));
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(block1(), with_lock_field(header, "LOCKED"));
}

TEST_F(BaseLockTest, MarkerNeverClearedIsWaitedForAndNeverClearedByTheDoor) {
  set_lock_field("LOCKED");
  int pauses = 0;
  set_base_lock_pause([&] {
    if (++pauses == 50) throw GaveUp();
  });
  EXPECT_THROW(lock_message_base(path(), base), GaveUp);
  EXPECT_FALSE(base.locked);
  unlock_message_base(base);  // not ours: nothing happens
  EXPECT_EQ(block1(), with_lock_field(header, "LOCKED"));
}

TEST_F(BaseLockTest, TheWaitNamesTheBaseAndTheRemedyOnceOnTheLocalConsole) {
  set_lock_field("LOCKED");
  std::string console;
  set_local_sink([&](std::string_view text) { console += text; });
  int pauses = 0;
  set_base_lock_pause([&] {
    if (++pauses == 3) set_lock_field("      ");
  });
  EXPECT_TRUE(lock_message_base(path(), base));
  // The sink refers to the local string, so it is removed before that string goes out of scope.
  reset_local_sink();
  const std::string line = path() +
                           " is marked LOCKED; the door waits until it is free. When no "
                           "program uses the base, kelvarn-net unlock clears the marker.";
  ASSERT_NE(console.find(line), std::string::npos) << console;
  // The second search starts one character past the first match; finding nothing shows that three
  // pauses gave one message.
  EXPECT_EQ(console.find(line, console.find(line) + 1), std::string::npos) << console;
}

TEST_F(BaseLockTest, OtherProcessReleasingTheMarkerIsSeenAfterTheRealPause) {
  set_lock_field("LOCKED");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    set_lock_field("      ");
    // Leaves the child without running the fixture's teardown on the shared files.
    _exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(lock_message_base(path(), base));
  const auto waited = std::chrono::steady_clock::now() - start;
  waitpid(child, nullptr, 0);
  // The marker clears after 500 ms, but the lock looks again only when its pause is over, so
  // nearly five seconds go by.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
}

TEST_F(BaseLockTest, UnusableBaseIsLeftAlone) {
  // An empty file has no header block to mark and must not be given one; a missing base must not
  // be created by the attempt.
  hub.write("NET/EMPTY", "");
  EXPECT_FALSE(lock_message_base(hub.path("NET/EMPTY"), base));
  EXPECT_EQ(hub.read("NET/EMPTY"), "");
  EXPECT_FALSE(lock_message_base(hub.path("NET/MISSING"), base));
  EXPECT_FALSE(hub.exists("NET/MISSING"));
  EXPECT_FALSE(base.locked);
}

}  // namespace
}  // namespace kelvarn

/*
 * Runs recover_base on bases as a broken-off import could leave them, and compares the message
 * file byte for byte. Index entries are block numbers, counted from 1 with the base header as
 * block 1, and 0 is an empty entry. Blocks behind the last indexed message are cut and counts
 * below the index are raised, with a note for each change. Where the index cannot be relied on, no
 * block is cut.
 */
#include "msgbase/base_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/mail_setup.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

using testing::Message;

// The message takes one header block and body_blocks of text, so message(2, 2) fills three blocks.
Message message(double number, int body_blocks = 1) {
  Message m;
  m.number = number;
  m.text = "Message " + std::to_string(static_cast<int>(number));
  m.body_blocks = body_blocks;
  return m;
}

TEST(BaseRecovery, WhatADeadImportLeftIsCutOrRaisedAndNothingElseChanges) {
  // Messages 1 (blocks 2-3) and 2 (blocks 4-6) are indexed.
  const std::string two =
      testing::message_bytes(message(1)) + testing::message_bytes(message(2, 2));
  // Two blocks, 256 bytes. With the first 200 bytes of another copy behind it, 456 bytes are left
  // to cut. In the case with entry 5, that number points into the text of message 2, so the orphan
  // stays and the file keeps eight blocks.
  const std::string orphan = testing::message_bytes(message(3));
  struct Case {
    const char* what;
    std::string header;  // high, low, active
    std::string body;    // blocks 2 on
    std::vector<double> index;
    std::size_t blocks_after;  // of the message file
    std::string header_after;  // its first 12 bytes
    std::vector<std::string> notes;
  } cases[] = {
      {"sound",
       testing::base_header(2, 1, 2),
       two,
       {2, 4, 0},
       6,
       testing::mbf(2) + testing::mbf(1) + testing::mbf(2),
       {}},
      {"blocks no entry locates",
       testing::base_header(2, 1, 2),
       two + orphan + orphan.substr(0, 200),
       {2, 4, 0},
       6,
       testing::mbf(2) + testing::mbf(1) + testing::mbf(2),
       {"cut 456 bytes after block 6 that no index entry locates"}},
      {"counts below the index",
       testing::base_header(0, 0, 0),
       two,
       {2, 4, 0},
       6,
       testing::mbf(2) + testing::mbf(1) + testing::mbf(2),
       {"high message number 0 raised to 2", "active message count 0 raised to 2",
        "low message number set to 1"}},
      {"counts above the index stay",
       testing::base_header(9, 1, 5),
       two,
       {2, 4},
       6,
       testing::mbf(9) + testing::mbf(1) + testing::mbf(5),
       {}},
      {"an entry locating no header",
       testing::base_header(2, 1, 2),
       two + orphan,
       {2, 5},
       8,
       testing::mbf(2) + testing::mbf(1) + testing::mbf(2),
       {"an index entry locates no message header; no block was cut"}},
      {"empty index",
       testing::base_header(0, 0, 0),
       orphan,
       {0, 0},
       1,
       testing::mbf(0) + testing::mbf(0) + testing::mbf(0),
       {"cut 256 bytes after block 1 that no index entry locates"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MailSetup setup;
    setup.write("BASE", c.header + c.body);
    setup.write("BASE.NDX", testing::index_bytes(c.index));
    const BaseRecovery recovery = recover_base(setup.path("BASE"));
    EXPECT_EQ(recovery.error, "");
    EXPECT_EQ(recovery.notes, c.notes);
    const std::string after = setup.read("BASE");
    EXPECT_EQ(after.size(), c.blocks_after * testing::kBlock);
    EXPECT_EQ(after.substr(0, 12), c.header_after);
    // Beyond the three counts the header block must not change.
    EXPECT_EQ(after.substr(12, testing::kBlock - 12), c.header.substr(12));
    // What remains of the body is its unchanged beginning: recovery shortens the file but moves
    // nothing.
    EXPECT_EQ(after.substr(testing::kBlock),
              c.body.substr(0, after.size() - testing::kBlock));
  }
}

// The same bytes with an index of zeros would be cut down to the header block. A missing index
// must therefore give an error and not count as an empty one, or the message would be lost.
TEST(BaseRecovery, ABaseWithoutItsIndexIsLeftAlone) {
  testing::MailSetup setup;
  const std::string bytes =
      testing::base_header(0, 0, 0) + testing::message_bytes(message(1));
  setup.write("BASE", bytes);
  EXPECT_NE(recover_base(setup.path("BASE")).error, "");
  EXPECT_EQ(setup.read("BASE"), bytes);
}

}  // namespace
}  // namespace kelvarn

// Conference message files whose block counts lie: the import takes in every
// whole message before the damage, never reads past the file or loops, keeps
// what the base held, and logs what it imported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/identify.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "runtime/door_state.h"
#include "tests/common/hub_files.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::header_number;
using testing::kBlock;
using testing::MailSetup;
using testing::Message;

// The number 500 + seed is far from what the base will assign, so a message that kept its own
// number would show: seed 1 arrives as 501 and has to be stored as 3.
Message incoming(int seed, int body_blocks = 1) {
  Message m;
  m.number = 500 + seed;
  m.text = "Incoming " + std::to_string(seed);
  m.body_blocks = body_blocks;
  m.seed = static_cast<unsigned>(seed);
  return m;
}

// A message whose header states `count` blocks, followed by `present` body
// blocks (what is really there).
std::string lying(int seed, int count, int present) {
  std::string bytes = testing::message_bytes(incoming(seed, present));
  // Byte 9 of the header is the block count, header included. Only this byte changes, so the file
  // still holds present + 1 blocks whatever is stated.
  bytes[9] = static_cast<char>(count);
  return bytes;
}

TEST(HostileImport, BlockCountsThatLieLoseNothingAndEndCleanly) {
  // In the last case each block is filled with ':', whose code 58 reads as a count of 58 blocks in
  // a file of three.
  struct Case {
    const char* what;
    std::string file;
    // The base already holds 1 and 2, so the first message taken in gets 3.
    std::vector<double> numbers;  // of the messages imported, in order
  } cases[] = {
      {"a count past the end of the file",
       testing::message_bytes(incoming(1)) + lying(2, 200, 3),
       {3}},
      {"255 blocks stated, 10 there", lying(1, 255, 9), {}},
      {"a count of 0 is stepped over",
       lying(1, 0, 1) + testing::message_bytes(incoming(2)),
       {3}},
      {"a count of 1 is stepped over",
       lying(1, 1, 1) + testing::message_bytes(incoming(2)),
       {3}},
      {"a count of 255 that is true",
       testing::message_bytes(incoming(1, 254)) + testing::message_bytes(incoming(2)),
       {3, 4}},
      {"a file of headers with nothing after them", std::string(kBlock * 3, ':'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MailSetup setup;
    ConferenceEntry entry;
    entry.set_name("GENERAL");
    entry.set_base_path(setup.path("GENERAL"));
    entry.set_exchange_flag('Y');
    conference_table().append(entry);
    caller_state().code = "N1";
    registry_state().pending.set_conference_name(1, "GENERAL");
    door_state().board.caller_log_path = setup.path("CALLER");
    Message one, two;
    one.number = 1;
    two.number = 2;
    two.text = "Second";
    setup.write_base("GENERAL", {one, two});
    const std::string before = setup.read("GENERAL");
    setup.write("W/GENERAL", c.file);
    setup.write("BBS.NET", "");

    merge_incoming_mail();

    const std::string after = setup.read("GENERAL");
    // Guards the substr calls below, which throw when the start lies past the end of the string.
    ASSERT_GE(after.size(), before.size());
    // The first block is left out because its counts change on import; everything after it must
    // still be there byte for byte.
    EXPECT_EQ(after.substr(kBlock, before.size() - kBlock), before.substr(kBlock));
    // Blocks count from 1: an old base of 5 blocks has its first new message at block 6.
    const std::vector<std::string> added =
        testing::split_messages(after, before.size() / kBlock + 1);
    std::vector<double> numbers;
    for (const std::string& m : added) numbers.push_back(header_number(m));
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(testing::mbf_value(after.substr(8, 4)), 2.0 + c.numbers.size());
    // The log entry is expected even when nothing came in, with a count of 0.
    EXPECT_EQ(setup.read("CALLER").substr(0, 64),
              testing::log_entry("      Messages Imported from GENERAL   = " +
                                 std::to_string(c.numbers.size())));
    // A damaged file is deleted too, even when no message could be taken from it.
    EXPECT_FALSE(setup.exists("W/GENERAL"));
  }
}

}  // namespace
}  // namespace kelvarn

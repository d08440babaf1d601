#include "msgbase/message_index.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/local_sink.h"
#include "runtime/door_state.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

class MessageIndexTest : public ::testing::Test {
 protected:
  void TearDown() override { release_message_index(index); }
  std::string base() const { return hub.path("NET/GENERAL"); }

  testing::TempHub hub;
  MessageIndex index;
};

TEST_F(MessageIndexTest, LastUsedEntrySkipsTrailingEmptyEntries) {
  struct Case {
    std::vector<double> entries;
    std::size_t last_used;
    std::uint32_t record;  // of the last used entry
  };
  const Case cases[] = {
      {{2, 5, 9, 0, 0}, 3, 8},
      {{2, 5, -9, 0},
       3,
       8},                  // a negative entry is used and located by its absolute value
      {{2, 0.5, 0}, 1, 1},  // no whole-number part: empty
      {{0, 0}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    hub.write("NET/GENERAL.NDX", testing::index_bytes(c.entries));
    ASSERT_TRUE(load_message_index(base(), index));
    EXPECT_EQ(index.entry_count(), c.entries.size());
    EXPECT_EQ(last_used_index_entry(index), c.last_used);
    if (c.last_used > 0) {
      EXPECT_EQ(index_entry_record(index.entry(c.last_used)), c.record);
    }
    release_message_index(index);
  }
}

TEST_F(MessageIndexTest, ZeroExponentEntryIsEmptyWhateverItsOtherBytes) {
  hub.write("NET/GENERAL.NDX",
            testing::index_bytes({2}) + std::string("\xFF\xFF\xFF\x00", 4));
  ASSERT_TRUE(load_message_index(base(), index));
  EXPECT_EQ(last_used_index_entry(index), 1u);
}

TEST(IndexEntryRecord, ADamagedEntryNamesNoRecord) {
  // Exponent 0xFF: about 2^127, far past any record number.
  const MbfSingle huge = {0x00, 0x00, 0x00, 0xFF};
  EXPECT_EQ(index_entry_record(huge), 0xFFFFFFFFu);
  EXPECT_EQ(index_entry_record(number_to_mbf(16777215)), 16777214u);
}

// A large index is read from its end back to its last used entry (which may
// lie many reads before the end), and written back from the first change.
TEST_F(MessageIndexTest, LargeIndexIsReadFromItsEndAndGrowsByWholeEntries) {
  struct Case {
    std::size_t used, empty;  // entries, in this order
  };
  for (const Case c : {Case{20000, 0}, Case{20000, 30000}, Case{0, 70000}}) {
    SCOPED_TRACE(std::to_string(c.used) + " used, " + std::to_string(c.empty) + " empty");
    std::string bytes;
    for (std::size_t k = 1; k <= c.used; ++k)
      bytes += testing::index_bytes({2.0 + 3 * double(k - 1)});
    bytes += std::string(4 * c.empty, '\0');
    bytes += "\x01\x02";  // stray bytes that make no entry
    hub.write("NET/GENERAL.NDX", bytes);
    ASSERT_TRUE(load_message_index(base(), index));
    const std::size_t count = c.used + c.empty;
    ASSERT_EQ(index.entry_count(), count);
    EXPECT_EQ(last_used_index_entry(index), c.used);
    EXPECT_LE(index.first_held(), std::max<std::size_t>(c.used, 1));
    if (c.used > 0) {
      EXPECT_GT(index.first_held(), 1u);  // the start of a large index is not read
      EXPECT_EQ(index_entry_record(index.entry(c.used)), 2u + 3 * (c.used - 1) - 1);
    }
    // As an import does: the next entry after the last used, and one further.
    index.set_entry(c.used + 1, number_to_mbf(60000));
    index.set_entry(count + 3, number_to_mbf(70000));
    EXPECT_EQ(index.entry_count(), count + 3);
    EXPECT_TRUE(save_message_index(index));
    release_message_index(index);

    std::string expected = bytes.substr(0, 4 * count);
    expected.resize(4 * (count + 3), '\0');
    expected.replace(4 * c.used, 4, testing::index_bytes({60000}));
    expected.replace(4 * (count + 2), 4, testing::index_bytes({70000}));
    const std::string saved = hub.read("NET/GENERAL.NDX");
    ASSERT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected);
  }
}

TEST_F(MessageIndexTest, MissingIndexIsReportedAndLeavesNothingOpen) {
  door_state().board.caller_log_path = hub.path("PCB/CALLER");
  clock_set({.year = 2026, .month = 12, .day = 22, .hour = 2, .minute = 1}, true);
  std::string local;
  set_local_sink([&](std::string_view text) { local += text; });
  EXPECT_FALSE(load_message_index(base(), index));
  EXPECT_FALSE(index.loaded());
  EXPECT_EQ(index.entry_count(), 0u);
  EXPECT_NE(local.find("DOS error [file not found] on " + base() + ".NDX"),
            std::string::npos)
      << local;
  EXPECT_FALSE(save_message_index(index));
  const std::string log = hub.read("PCB/CALLER");
  // A name longer than one entry holds goes on in the next, broken after a
  // separator (with the hub in /tmp/kelvarn-hub-XXXXXX).
  EXPECT_EQ(
      log, testing::log_entry("      12-22-26 02:01 Unable to Open " + hub.root() + "/") +
               testing::log_entry(std::string(21, ' ') + "NET/GENERAL.NDX"));
}

}  // namespace
}  // namespace kelvarn

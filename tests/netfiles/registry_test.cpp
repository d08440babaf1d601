/*
 * Writes BBS.NET files in a temporary hub, then scans, updates and lists them through the registry
 * functions. An update stores the record in registry_state().pending, so the tests fill that
 * before calling it; a scan leaves the record it found in registry_state().registry_copy. The
 * clock is fixed because an update stamps the stored record with the current date. Results are
 * mostly checked by comparing whole records byte for byte.
 */
#include "netfiles/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netfiles/shared_file_wait.h"
#include "platform/clock.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

std::string record_bytes(const NodeRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes().data()), NodeRecord::kSize);
}

// The fill comes first, as it covers the whole record and would wipe out the code and date.
// Different fill values tell apart records that share a code.
NodeRecord node(std::string_view code, std::uint8_t fill) {
  NodeRecord r;
  r.bytes().fill(fill);
  r.set_bbs_code(code);
  r.set_last_sent("01-02-89");
  return r;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stamped date becomes "12-31-89", which differs from the "01-02-89" that node() sets, so
    // a missing stamp shows.
    clock_set({.year = 1989, .month = 12, .day = 31, .hour = 23, .minute = 59}, true);
  }
  void TearDown() override {}
  void write_registry(const std::vector<NodeRecord>& records) {
    std::string bytes;
    for (const NodeRecord& r : records) bytes += record_bytes(r);
    hub.write("NET/BBS.NET", bytes);
  }
  // Records count from 0 here, while the position a scan reports counts from 1: position 2 is
  // stored(1).
  std::string stored(std::size_t record) const {
    return hub.read("NET/BBS.NET").substr(record * NodeRecord::kSize, NodeRecord::kSize);
  }
  // The division drops a partial record at the end of the file.
  std::size_t stored_count() const {
    return hub.read("NET/BBS.NET").size() / NodeRecord::kSize;
  }
  std::string net() const { return hub.path("NET") + "/"; }

  testing::TempHub hub;
};

TEST_F(RegistryTest, ScanStopsAtTheFirstRecordOfTheCode) {
  const std::vector<NodeRecord> records = {node("ALPHA", 1), node("BETA", 2),
                                           node("GAMMA", 3), node("BETA", 4)};
  write_registry(records);
  RecordFile file;
  RegistryScan scan = scan_registry(file, net(), "BETA");
  rec_close(file);
  EXPECT_TRUE(scan.opened);
  EXPECT_TRUE(scan.found);
  EXPECT_EQ(scan.position, 2u);
  // The fill value proves which record was found: the first BETA holds 2, the later one 4.
  EXPECT_EQ(record_bytes(registry_state().registry_copy), record_bytes(records[1]));

  scan = scan_registry(file, net(), "beta");  // codes compare byte for byte
  rec_close(file);
  EXPECT_TRUE(scan.opened);
  EXPECT_FALSE(scan.found);

  hub.remove("NET/BBS.NET");
  scan = scan_registry(file, net(), "BETA");
  rec_close(file);
  EXPECT_FALSE(scan.opened);
  EXPECT_FALSE(scan.found);
}

TEST_F(RegistryTest, UpdateRewritesTheFirstRecordOfTheCodeInPlace) {
  const std::vector<NodeRecord> records = {node("ALPHA", 1), node("BETA", 2),
                                           node("GAMMA", 3), node("BETA", 4)};
  write_registry(records);
  NodeRecord& pending = registry_state().pending;
  pending = node("BETA", 9);
  pending.set_conference_name(1, "GENERAL");
  pending.set_conference_pointer(1, number_to_mbf(480));
  std::vector<std::string> waited;
  set_shared_file_probe([&](std::string_view name) {
    waited.emplace_back(name);
    // Reports the file as free at once, so exactly one probe is expected.
    return false;
  });

  ASSERT_TRUE(update_registry(net(), "BETA"));
  EXPECT_EQ(waited, std::vector<std::string>{net() + "BBS.NET"});
  ASSERT_EQ(stored_count(), 4u);
  // Taken from pending after the update, then given the new date, the one field in which the
  // stored record may differ.
  NodeRecord expected = pending;
  expected.set_last_sent("12-31-89");
  EXPECT_EQ(stored(1), record_bytes(expected));
  // The length byte is a separate literal because a hex escape runs on through following digits
  // and would swallow the "12" of the date.
  EXPECT_EQ(stored(1).substr(97, 9), std::string("\x08") + "12-31-89");
  EXPECT_EQ(stored(0), record_bytes(records[0]));
  EXPECT_EQ(stored(2), record_bytes(records[2]));
  EXPECT_EQ(stored(3), record_bytes(records[3]));
  EXPECT_EQ(pending.last_sent(), "01-02-89");  // only the copy on disk carries the date
}

TEST_F(RegistryTest, UpdateAppendsACallerWithoutARecordThenRewritesIt) {
  write_registry({node("ALPHA", 1)});
  hub.write("NET/BBS.NET", hub.read("NET/BBS.NET") + "stray");  // a partial record
  registry_state().pending = node("NEWNODE", 5);
  ASSERT_TRUE(update_registry(net(), "NEWNODE"));
  ASSERT_TRUE(update_registry(net(), "NEWNODE"));
  // The first update appends over the five stray bytes, keeping records aligned to the record
  // size; the second finds that record and adds nothing.
  EXPECT_EQ(hub.read("NET/BBS.NET").size(), 2 * NodeRecord::kSize);
  NodeRecord expected = node("NEWNODE", 5);
  expected.set_last_sent("12-31-89");
  EXPECT_EQ(stored(1), record_bytes(expected));
}

TEST_F(RegistryTest, UpdateWithoutARegistryCreatesNothing) {
  registry_state().pending = node("NEWNODE", 5);
  EXPECT_FALSE(update_registry(net(), "NEWNODE"));
  EXPECT_FALSE(hub.exists("NET/BBS.NET"));
}

TEST_F(RegistryTest, OtherNodesAreTheFirstFiftyInFileOrder) {
  std::vector<NodeRecord> records;
  // HUB lands before N1 and CALLER before N30. Both are passed over without using a slot, so slot
  // 29 holds N30 and the list ends at N50, with ten nodes left out.
  for (int i = 1; i <= 60; ++i) {
    if (i == 1) records.push_back(node("HUB", 0));
    if (i == 30) records.push_back(node("CALLER", 0));
    records.push_back(node("N" + std::to_string(i), 0));
  }
  write_registry(records);
  NodeSlots slots;
  slots.fill("OLD");
  EXPECT_EQ(list_other_nodes(net(), "HUB", "CALLER", slots), 50u);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(slots[i - 1], "N" + std::to_string(i));

  write_registry({node("CALLER", 0), node("HUB", 0)});
  slots.fill("OLD");
  EXPECT_EQ(list_other_nodes(net(), "HUB", "CALLER", slots), 0u);
  // Slots past the returned count are not cleared, so a caller must go by the count and not by the
  // slot contents.
  for (const std::string& slot : slots) EXPECT_EQ(slot, "OLD");
}

}  // namespace
}  // namespace kelvarn

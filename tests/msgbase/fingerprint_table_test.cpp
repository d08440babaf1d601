/*
 * Tests the table that pairs fingerprints with message numbers, and the scan that fills it from a
 * base. Entries keep the order of their appends and are counted from 1, which leaves 0 free to
 * mean not found; where a value repeats, its first entry is the answer. Searches by number have to
 * stay right through later appends and a clear, whatever order the numbers come in. The last test
 * writes a small base and checks which messages get an entry.
 */
#include "msgbase/fingerprint_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

// Padded to 25 bytes, the width of a name field in a message header.
const std::string kSysop = "HUB SYSOP                ";

TEST(FingerprintTable, SearchesAnswerTheFirstMatchFromEntryOne) {
  FingerprintTable table;
  table.append(0x1111, number_to_mbf(5));
  table.append(0x2222, number_to_mbf(6));
  table.append(0x1111, number_to_mbf(7));
  table.append(0x3333, number_to_mbf(6));
  EXPECT_EQ(table.find_fingerprint(0x1111), 1u);
  EXPECT_EQ(table.find_fingerprint(0x3333), 4u);
  EXPECT_EQ(table.find_fingerprint(0x4444), 0u);
  EXPECT_EQ(table.find_message_number(6), 2u);
  EXPECT_EQ(table.find_message_number(8), 0u);
  EXPECT_EQ(table.entry(3).message_number(), number_to_mbf(7));
  // Two bytes of fingerprint, then the number as MBF. 7 is 0.875 * 2^3: the exponent byte is 0x80
  // + 3 = 0x83, and the mantissa .111 with its leading 1 replaced by the sign bit 0 gives 0x60.
  EXPECT_EQ(table.entry(3).bytes(),
            (std::array<std::uint8_t, 6>{0x11, 0x11, 0, 0, 0x60, 0x83}));
  table.clear();
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.find_fingerprint(0x1111), 0u);
}

// The search by number takes in the entries appended since the last search:
// appends before, between and after searches, and after a clear, are all found,
// and a number appended again stays with its first entry.
TEST(FingerprintTable, SearchesByNumberSeeEveryAppend) {
  FingerprintTable table;
  table.append(0x1111, number_to_mbf(5));
  EXPECT_EQ(table.find_message_number(5), 1u);
  EXPECT_EQ(table.find_message_number(6), 0u);
  // The search just before found no 6; that miss must not outlast this append.
  table.append(0x2222, number_to_mbf(6));
  table.append(0x3333, number_to_mbf(5));
  EXPECT_EQ(table.find_message_number(6), 2u);
  EXPECT_EQ(table.find_message_number(5), 1u);
  table.append(0x4444, number_to_mbf(7));
  EXPECT_EQ(table.find_message_number(7), 4u);
  table.clear();
  EXPECT_EQ(table.find_message_number(5), 0u);
  // The numbers return in the opposite order. Positions kept from before the clear (5 at 1, 6 at
  // 2) would give wrong answers.
  table.append(0x5555, number_to_mbf(6));
  table.append(0x6666, number_to_mbf(5));
  EXPECT_EQ(table.find_message_number(5), 2u);
  EXPECT_EQ(table.find_message_number(6), 1u);
}

// Numbers that rise from entry to entry are found by guessing from their
// spread, others through the index: both give the first entry of the number,
// as a look through the entries from the first does.
TEST(FingerprintTable, NumbersInOrderOrNotAnswerAsALookFromTheFirst) {
  struct Case {
    const char* label;
    std::vector<double> numbers;
  };
  std::vector<double> dense, gaps, skewed, fractions, turning;
  for (int n = 1; n <= 5000; ++n) dense.push_back(n);
  for (int n = 1; n <= 5000; ++n) gaps.push_back(n * 3 + (n % 7 == 0 ? 1 : 0));
  // 1 to 2989, then a jump to 2.99e9 and up. A guess that assumes even spacing puts 2000 next to
  // the first entry, far from its place.
  for (int n = 1; n <= 3000; ++n) skewed.push_back(n < 2990 ? n : 1e6 * n);
  for (int n = 1; n <= 400; ++n) fractions.push_back(n / 8.0);
  turning = dense;
  turning.push_back(17);  // the first out of order
  for (int n = 6000; n <= 6100; ++n) turning.push_back(n);
  const Case cases[] = {
      {"one", {7}},
      {"two", {2, 9}},
      {"dense", dense},
      {"with gaps", gaps},
      {"a few far above the rest", skewed},
      {"fractions", fractions},
      {"out of order from one on", turning},
      {"falling", {9, 8, 7, 3}},
      {"repeated", {4, 4, 5}},
      {"0 then -0", {0, -0.0, 1}},
  };
  for (const Case& c : cases) {
    FingerprintTable table;
    for (double n : c.numbers) table.append(0x1111, number_to_mbf(n));
    std::vector<double> sought = c.numbers;
    // Besides the numbers themselves, values just above and below each are sought, so that gaps,
    // misses and both ends are tried too.
    for (double n : c.numbers) {
      sought.push_back(n + 0.5);
      sought.push_back(n - 1);
    }
    sought.push_back(-5);
    sought.push_back(1e9);
    for (double n : sought) {
      // The reference answer: the first entry with an equal number, or 0.
      std::size_t first = 0;
      for (std::size_t i = 1; i <= table.count() && first == 0; ++i)
        if (mbf_to_number(table.entry(i).message_number()) ==
            mbf_to_number(number_to_mbf(n)))
          first = i;
      // The value sought goes through MBF as the entries did, since its 24-bit mantissa rounds
      // large numbers: 3e9 + 0.5 turns back into 3e9.
      ASSERT_EQ(table.find_message_number(mbf_to_number(number_to_mbf(n))), first)
          << c.label << ", number " << n;
    }
  }
}

TEST(FingerprintTable, NumbersCompareAsNumbersNotAsBytes) {
  FingerprintTable table;
  // An exponent byte of 0 makes an MBF number 0 whatever its other bytes are. The search has to
  // match it, and the entry keeps the bytes as given.
  table.append(0x1111, MbfSingle{0x12, 0x34, 0x56, 0x00});  // reads 0
  EXPECT_EQ(table.find_message_number(0), 1u);
  EXPECT_EQ(table.entry(1).message_number(), (MbfSingle{0x12, 0x34, 0x56, 0x00}));
}

TEST(FingerprintTable, HoldsFarMoreThanTheOldBlock) {
  FingerprintTable table;
  for (std::uint32_t n = 1; n <= 100000; ++n)
    table.append(static_cast<Fingerprint>(n * 7), number_to_mbf(n));
  EXPECT_EQ(table.count(), 100000u);
  EXPECT_EQ(table.find_message_number(100000), 100000u);
  EXPECT_EQ(table.find_fingerprint(7), 1u);  // 65536 * 7 + 7 wraps onto it later
}

TEST(BuildBaseFingerprints, OneEntryPerActiveMessageWithABody) {
  using testing::Message;
  using testing::message_bytes;
  const std::string first = message_bytes({.number = 1, .body_blocks = 2, .seed = 1});
  std::string header_only = message_bytes({.number = 2, .seed = 2}).substr(0, 128);
  // The count has to match the missing body. With 2 the scan would step over the next message's
  // header and take its body for a header.
  header_only[9] = 1;
  const std::string inactive = message_bytes({.number = 3, .active = 0, .seed = 3});
  std::string no_count =
      message_bytes({.number = 4, .active = 0, .seed = 4}).substr(0, 128);
  // A step of 0 blocks would never get past this header; finding the fifth message shows that the
  // scan moves on by one.
  no_count[9] = 0;  // counts as one block
  const std::string fifth = message_bytes({.number = 5, .body_blocks = 3, .seed = 5});
  std::string no_colon = message_bytes({.number = 6, .seed = 6});
  no_colon[20] = ' ';  // not tested by this scan
  testing::TempHub hub;
  hub.write("NET/GENERAL", testing::base_header(9, 1, 5) + first + header_only +
                               inactive + no_count + fifth + no_colon);

  RecordFile base;
  rec_open(base, hub.path("NET/GENERAL"), 250, 128);
  MessageBuffer buffer;
  FingerprintTable table;
  table.append(0xFFFF, number_to_mbf(99));  // cleared first
  build_base_fingerprints(base, buffer, table, kSysop);
  rec_close(base);

  // Left out are the message without a body and the two inactive ones. An uncleared table would
  // hold a fourth entry.
  ASSERT_EQ(table.count(), 3u);
  const std::string* const expected[] = {&first, &fifth, &no_colon};
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(mbf_to_number(table.entry(i).message_number()),
              testing::header_number(*expected[i - 1]));
    EXPECT_EQ(table.entry(i).fingerprint(), testing::fingerprint_of(*expected[i - 1]))
        << "entry " << i;
  }
}

}  // namespace
}  // namespace kelvarn

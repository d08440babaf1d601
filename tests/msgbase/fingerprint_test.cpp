/*
 * Checks which differences between two copies of a message leave its fingerprint unchanged and
 * which give it a new one. The usual path runs from fill_message, which builds one fixed message,
 * through fingerprint_of, which alters it, normalises its header and only then takes the
 * fingerprint. The remaining tests call the building blocks directly: upcasing raw bytes, putting
 * the sysop's name in place of a sender called SYSOP, and the fingerprint of a single padded name.
 */
#include "msgbase/fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/message_buffer.h"
#include "support/mbf.h"

namespace kelvarn {
namespace {

const std::string kSysop = "HUB SYSOP                ";  // the sysop name buffer

void fill_message(MessageBuffer& m) {
  // Only the header block needs clearing; the loop at the end overwrites blocks 2 and 3
  // completely.
  std::memset(m.block(1), 0, kBlockSize);
  const MessageHeader h = m.header();
  h.set_status(' ');
  h.set_message_number(number_to_mbf(57));
  h.set_reference_number(number_to_mbf(12));
  // The count includes the header, so 3 stands for block 1 plus the two body blocks filled below.
  h.set_block_count(3);
  h.set_date("12-05-89");
  h.set_time("14:30");
  h.set_to_name("John Doe");
  h.set_from_name("Mary Roe");
  h.set_subject("Hello there");
  h.set_active_flag(kActiveMessage);
  for (std::size_t k = 2; k <= 3; ++k)
    for (std::size_t i = 0; i < kBlockSize; ++i)
      m.block(k)[i] = static_cast<std::uint8_t>('A' + (i + k) % 26);
}

// The change goes in before normalise_header, so a difference in case alone is folded away again.
// Normalising rewrites the header in place, hence a newly filled buffer on each call.
Fingerprint fingerprint_of(const std::function<void(MessageBuffer&)>& change) {
  MessageBuffer m;
  fill_message(m);
  change(m);
  normalise_header(m.header(), kSysop);
  return message_fingerprint(m);
}

TEST(UpcaseBytes, OnlyLowerCaseLettersChange) {
  // '`' and '{' are the direct neighbours of 'a' and 'z', and 0xE1 is 'a' with its high bit set,
  // so a range test that is off by one or ignores that bit fails here.
  std::uint8_t bytes[] = {'a', 'z', 'A', '{', '`', '0', 0xE1, 0x7F};
  upcase_bytes(bytes, sizeof bytes);
  const std::uint8_t expected[] = {'A', 'Z', 'A', '{', '`', '0', 0xE1, 0x7F};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
}

// Every byte value, in every place of runs longer and shorter than the eight
// bytes taken at a time: only 'a' to 'z' change, each to its capital.
TEST(UpcaseBytes, EveryByteValueInEveryPlace) {
  for (const std::size_t length : {1u, 7u, 8u, 9u, 38u, 50u}) {
    for (unsigned value = 0; value < 256; ++value) {
      for (std::size_t at = 0; at < length; ++at) {
        // Lower-case filler must turn into 'M' everywhere, which shows up a value that spills into
        // its neighbours when several bytes are handled at once.
        std::vector<std::uint8_t> bytes(length, 'm');
        bytes[at] = static_cast<std::uint8_t>(value);
        upcase_bytes(bytes.data(), bytes.size());
        const bool lower = value >= 'a' && value <= 'z';
        ASSERT_EQ(bytes[at], lower ? value - 32 : value) << value << " at " << at;
        for (std::size_t k = 0; k < length; ++k)
          if (k != at) {
            ASSERT_EQ(bytes[k], 'M') << value << " at " << at;
          }
      }
    }
  }
}

TEST(NormaliseHeader, ReplacesOnlyTheUpperCaseSysopWord) {
  MessageBuffer m;
  fill_message(m);
  const MessageHeader h = m.header();
  // Only the exact capitals are replaced. The comparison therefore has to come before upcasing, or
  // "Sysop" in the to name would match as well.
  h.set_from_name("SYSOP");
  h.set_to_name("Sysop");
  const std::uint8_t before_48 = h.bytes()[48];
  normalise_header(h, "Jo Sysop");
  EXPECT_EQ(h.from_name(), "JO SYSOP                 ");
  EXPECT_EQ(h.to_name(), "SYSOP                    ");
  EXPECT_EQ(h.subject(), "HELLO THERE              ");
  EXPECT_EQ(h.date(), "12-05-89");
  EXPECT_EQ(h.bytes()[48], before_48);
}

TEST(MessageFingerprint, SameAcrossCaseNumbersAndStatus) {
  const Fingerprint original = fingerprint_of([](MessageBuffer&) {});
  const std::function<void(MessageBuffer&)> same[] = {
      [](MessageBuffer& m) { m.header().set_to_name("JOHN DOE"); },
      [](MessageBuffer& m) { m.header().set_from_name("mary roe"); },
      [](MessageBuffer& m) { m.header().set_subject("HELLO THERE"); },
      [](MessageBuffer& m) { m.header().set_message_number(number_to_mbf(9999)); },
      [](MessageBuffer& m) { m.header().set_reference_number(number_to_mbf(0)); },
      [](MessageBuffer& m) { m.header().set_status('*'); },
      [](MessageBuffer& m) { m.header().set_block_count(2); },
      [](MessageBuffer& m) { m.header().set_active_flag(0); },
      [](MessageBuffer& m) { m.header().bytes()[50] ^= 0xFF; },   // uninterpreted
      [](MessageBuffer& m) { m.header().bytes()[125] ^= 0xFF; },  // uninterpreted
      [](MessageBuffer& m) { m.block(3)[0] ^= 0xFF; },            // a later body block
  };
  for (std::size_t i = 0; i < std::size(same); ++i)
    EXPECT_EQ(fingerprint_of(same[i]), original) << "change " << i;
}

TEST(MessageFingerprint, DiffersForAnyChangedByteOfTheFirstBodyBlock) {
  const Fingerprint original = fingerprint_of([](MessageBuffer&) {});
  // Flipping one bit always changes a CRC, so the inequality is certain for each byte and not
  // merely likely.
  for (std::size_t i = 0; i < kBlockSize; ++i)
    EXPECT_NE(fingerprint_of([i](MessageBuffer& m) { m.block(2)[i] ^= 0x01; }), original)
        << "body byte " << i;
  EXPECT_NE(fingerprint_of([](MessageBuffer& m) { m.header().set_date("12-06-89"); }),
            original);
  EXPECT_NE(fingerprint_of([](MessageBuffer& m) { m.header().set_to_name("John Dee"); }),
            original);
}

TEST(NameFingerprint, CoversExactly25BlankPaddedBytes) {
  const std::string padded = "JOHN DOE                 ";
  EXPECT_EQ(name_fingerprint("JOHN DOE"), name_fingerprint(padded));
  // The name already fills 25 bytes, so "trailing" begins at the 26th and is ignored.
  EXPECT_EQ(name_fingerprint(padded + "trailing"), name_fingerprint(padded));
  // A sysop name configured in mixed case cannot match a normalised to name.
  EXPECT_NE(name_fingerprint("Jo Sysop"), name_fingerprint("JO SYSOP"));
}

}  // namespace
}  // namespace kelvarn

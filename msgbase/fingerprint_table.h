// The FingerprintTable: the fingerprints of one conference's messages with
// their message numbers, in the order they were added (entry 1 first). Every
// search answers with the first matching entry from entry 1 upward; the table
// keeps hashed indexes (and, for numbers that rise from entry to entry, the
// numbers in order), so a search costs about the same for 10 entries or
// 100,000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "msgbase/fingerprint.h"
#include "msgbase/first_index.h"
#include "msgbase/message_buffer.h"
#include "support/mbf.h"
#include "support/record_file.h"

namespace kelvarn {

// One entry as its 6 bytes: the fingerprint (unsigned 16-bit, little-endian)
// and the 4 bytes of the message's number copied unchanged.
class FingerprintEntry {
 public:
  static constexpr std::size_t kSize = 6;

  FingerprintEntry(Fingerprint fingerprint, const MbfSingle& message_number);

  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
  Fingerprint fingerprint() const;
  MbfSingle message_number() const;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

class FingerprintTable {
 public:
  void clear();
  std::size_t count() const { return entries_.size(); }
  // Entry i, 1 <= i <= count().
  const FingerprintEntry& entry(std::size_t i) const { return entries_[i - 1]; }

  void append(Fingerprint fingerprint, const MbfSingle& message_number);

  // The first entry with this fingerprint; 0 when there is none.
  std::size_t find_fingerprint(Fingerprint fingerprint) const;
  // The first entry whose message number equals `number` as a number (so
  // differently encoded equal values match); 0 when there is none.
  std::size_t find_message_number(double number) const;

 private:
  std::vector<FingerprintEntry> entries_;
  // Both hashed indexes take the entries in at the first search after they were
  // appended, not at append: a table that is never searched one way (export
  // searches by number alone) never pays for that index, whose slots, spread
  // over far more memory than the cache holds, would cost a miss an entry.
  //
  // The first entry of each fingerprint, 0 for none; as many slots as
  // fingerprints, taken at the first search.
  mutable std::vector<std::uint32_t> first_by_fingerprint_;
  mutable std::size_t fingerprints_indexed_ = 0;  // entries 1 to this are in it
  // The entries' numbers while each is above the one before, as a base numbers
  // its messages: a number is then found by a guess from their spread (a probe
  // or two where they run without large gaps), and no index is kept. The first
  // number out of order drops them for first_by_number_.
  std::vector<double> ascending_numbers_;
  bool ascending_ = true;
  std::size_t find_ascending(double number) const;
  // Keyed by the bits of the number.
  mutable FirstIndex first_by_number_;
  mutable std::size_t numbers_indexed_ = 0;  // entries 1 to this are in it
};

// Empties `table` and adds one entry per message of the open base `base` as
// the base walk finds it (base_walk.h), normalised as export and import see it.
void build_base_fingerprints(RecordFile& base, MessageBuffer& buffer,
                             FingerprintTable& table, std::string_view sysop_name_buffer);

}  // namespace kelvarn

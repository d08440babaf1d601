/*
 * Keeps fingerprints and message numbers in the order of appending and answers searches with
 * 1-based entry numbers, 0 meaning no match. Appending stores the entry and, while numbers rise,
 * its number as a double; the hashed indexes catch up inside the searches, which therefore change
 * mutable state although they are const. Number searches use the sorted list until one number
 * fails to rise, and the hashed index from then on.
 */
#include "msgbase/fingerprint_table.h"

#include "msgbase/base_walk.h"

#include <algorithm>
#include <cstring>

namespace kelvarn {

namespace {

// Equal numbers give equal keys: -0 is 0.
std::uint64_t number_key(double number) {
  if (number == 0) number = 0;
  std::uint64_t key;
  std::memcpy(&key, &number, sizeof key);
  return key;
}

}  // namespace

FingerprintEntry::FingerprintEntry(Fingerprint fingerprint,
                                   const MbfSingle& message_number) {
  bytes_[0] = static_cast<std::uint8_t>(fingerprint & 0xFF);
  bytes_[1] = static_cast<std::uint8_t>(fingerprint >> 8);
  std::copy(message_number.begin(), message_number.end(), bytes_.begin() + 2);
}

Fingerprint FingerprintEntry::fingerprint() const {
  return static_cast<Fingerprint>(bytes_[0] | (bytes_[1] << 8));
}

MbfSingle FingerprintEntry::message_number() const {
  return mbf_at(bytes_.data() + 2);
}

void FingerprintTable::clear() {
  entries_.clear();
  first_by_fingerprint_.clear();
  // The counter has to go back with its index: left at its old value, it would keep that many new
  // entries from ever being indexed.
  fingerprints_indexed_ = 0;
  ascending_numbers_.clear();
  ascending_ = true;
  first_by_number_.clear();
  numbers_indexed_ = 0;
}

void FingerprintTable::append(Fingerprint fingerprint, const MbfSingle& message_number) {
  entries_.emplace_back(fingerprint, message_number);
  if (!ascending_) return;
  const double number = mbf_to_number(message_number);
  // Strictly above, so a repeated number ends the order too: after 5, 7 another 7 drops the list.
  // Until clear() it is not rebuilt.
  if (ascending_numbers_.empty() || number > ascending_numbers_.back()) {
    ascending_numbers_.push_back(number);
  } else {
    ascending_ = false;
    std::vector<double>().swap(ascending_numbers_);
  }
}

std::size_t FingerprintTable::find_fingerprint(Fingerprint fingerprint) const {
  if (first_by_fingerprint_.empty()) first_by_fingerprint_.resize(1u << 16, 0);
  for (; fingerprints_indexed_ < entries_.size(); ++fingerprints_indexed_) {
    std::uint32_t& first =
        first_by_fingerprint_[entries_[fingerprints_indexed_].fingerprint()];
    // A slot already filled stays, so the earliest entry wins when fingerprints repeat.
    if (first == 0) first = static_cast<std::uint32_t>(fingerprints_indexed_ + 1);
  }
  return first_by_fingerprint_[fingerprint];
}

std::size_t FingerprintTable::find_ascending(double number) const {
  const std::vector<double>& numbers = ascending_numbers_;
  std::size_t low = 0, high = numbers.size();  // where it can be: [low, high)
  // A few guesses where the number would stand if the numbers between low
  // and high were evenly spread; then halving what is left, so that a base
  // with large gaps costs no more than a binary search.
  for (int guess = 0; guess < 3 && high - low > 2; ++guess) {
    const double first = numbers[low], last = numbers[high - 1];
    // Narrowing can leave the number in a gap outside the range, which proves it absent. Past this
    // test share lies between 0 and 1, and last is above first because the numbers rise strictly.
    if (!(number >= first && number <= last)) return 0;
    const double share = (number - first) / (last - first);
    const std::size_t at = std::min(
        high - 1,
        low + static_cast<std::size_t>(share * static_cast<double>(high - 1 - low)));
    // Looking for 40 in 10, 20, 30, 40, 50 gives share 0.75 and at 3, a hit at once, returned as
    // entry 4.
    if (numbers[at] == number) return at + 1;
    if (numbers[at] < number) {
      low = at + 1;
    } else {
      high = at;
    }
  }
  const auto end = numbers.begin() + static_cast<std::ptrdiff_t>(high);
  const auto found =
      std::lower_bound(numbers.begin() + static_cast<std::ptrdiff_t>(low), end, number);
  return found != end && *found == number
             ? static_cast<std::size_t>(found - numbers.begin()) + 1
             : 0;
}

std::size_t FingerprintTable::find_message_number(double number) const {
  if (ascending_) return find_ascending(number);
  // Nothing was indexed while the numbers rose, so the first search after the order broke takes in
  // every entry from entry 1. insert refuses a key it already has, which keeps the first entry of
  // a number.
  for (; numbers_indexed_ < entries_.size(); ++numbers_indexed_) {
    const FingerprintEntry& added = entries_[numbers_indexed_];
    first_by_number_.insert(number_key(mbf_to_number(added.message_number())),
                            static_cast<std::uint32_t>(numbers_indexed_ + 1));
  }
  return first_by_number_.find(number_key(number));
}

void build_base_fingerprints(RecordFile& base, MessageBuffer& buffer,
                             FingerprintTable& table,
                             std::string_view sysop_name_buffer) {
  table.clear();
  walk_base_messages(base, buffer, sysop_name_buffer, 1,
                     [&table](const MessageBuffer& message, std::uint32_t) {
                       // Entries follow the order of the walk, so a search finds the message the
                       // walk reached first.
                       table.append(message_fingerprint(message),
                                    message.header().message_number());
                     });
}

}  // namespace kelvarn

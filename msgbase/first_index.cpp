#include "msgbase/first_index.h"

#include <algorithm>

namespace kelvarn {

namespace {

constexpr std::size_t kFirstSlots = 1024;
// Far enough for a slot to arrive from memory while the keys before it go in.
constexpr std::size_t kFetchAhead = 16;

}  // namespace

void FirstIndex::clear() {
  slots_.clear();
  shift_ = 64;
  used_ = 0;
}

std::size_t FirstIndex::home(std::uint64_t key) const {
  // Fibonacci hashing of the key folded on itself, so that keys differing
  // only in their low bits (or only in their high bits) spread alike.
  key ^= key >> 32;
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

bool FirstIndex::insert(std::uint64_t key, std::uint32_t entry) {
  if (4 * (used_ + 1) > 3 * slots_.size())
    rehash(slots_.empty() ? kFirstSlots : 2 * slots_.size());
  for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.entry == 0) {
      slot.key = key;
      slot.entry = entry;
      ++used_;
      return true;
    }
    if (slot.key == key) return false;
  }
}

std::uint32_t FirstIndex::find(std::uint64_t key) const {
  if (slots_.empty()) return 0;
  for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return 0;
    if (slot.key == key) return slot.entry;
  }
}

void FirstIndex::prefetch(std::uint64_t key) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)]);
}

void FirstIndex::insert_each(std::span<const std::uint64_t> keys, std::uint32_t entry) {
  reserve(used_ + keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kFetchAhead < keys.size()) prefetch(keys[i + kFetchAhead]);
    insert(keys[i], entry);
  }
}

void FirstIndex::reserve(std::size_t keys) {
  std::size_t slots = std::max(kFirstSlots, slots_.size());
  while (4 * keys > 3 * slots) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void FirstIndex::rehash(std::size_t slots) {
  std::vector<Slot> old(slots);
  old.swap(slots_);
  shift_ = 64;
  for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
  used_ = 0;
  for (const Slot& slot : old)
    if (slot.entry != 0) insert(slot.key, slot.entry);
}

}  // namespace kelvarn

// FirstIndex: for 64-bit keys, the number of the first entry that had each. An
// open-addressed table that doubles at three quarters full: a lookup touches
// one or two cache lines, and adding costs no allocation, however many keys
// a base holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvarn {

class FirstIndex {
 public:
  void clear();
  std::size_t size() const { return used_; }

  // Gives `key` the entry `entry` (greater than 0) unless it has one already.
  // True when the key is new.
  bool insert(std::uint64_t key, std::uint32_t entry);
  // Makes room for `keys` keys in all, so that adding up to them does not
  // double the table again and again on the way.
  void reserve(std::size_t keys);
  // As insert of each key in turn, all with `entry`. The slots of the keys a
  // few places on are fetched while the earlier ones go in: in a table larger
  // than the cache, key after key would otherwise wait on memory.
  void insert_each(std::span<const std::uint64_t> keys, std::uint32_t entry);
  // The key's entry; 0 when it has none.
  std::uint32_t find(std::uint64_t key) const;
  // Starts fetching the key's slot from memory, for a key inserted or found a
  // while later. A table that grows in between fetches its slots again.
  void prefetch(std::uint64_t key) const;

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t entry = 0;  // 0: the slot is free
  };

  std::size_t home(std::uint64_t key) const;
  void rehash(std::size_t slots);

  std::vector<Slot> slots_;  // a power of two of them, or none
  int shift_ = 64;           // 64 - log2 of the number of slots
  std::size_t used_ = 0;
};

}  // namespace kelvarn

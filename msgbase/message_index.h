// The MessageIndex: a base's ".NDX" file, a sequence of 4-byte MbfSingle entries
// (entry k, counted from 1, at offset 4 * (k - 1)). An entry whose whole-number
// part is 0 marks no message; any other entry's absolute value is the block
// number (the BaseHeader being block 1) of a message's header. An import uses
// the file's end alone: the last used entry and what follows it. So the file
// is read from its last used entry on (the whole file when none is used), and
// a base of a million messages costs what a small one does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/mbf.h"

namespace kelvarn {

class MessageIndex {
 public:
  static constexpr std::size_t kEntrySize = 4;

  // Base path + ".NDX".
  const std::string& name() const { return name_; }
  bool loaded() const { return handle_ >= 0; }
  std::size_t entry_count() const { return (held_from_ + bytes_.size()) / kEntrySize; }
  // The first entry read (1 when the file was read whole): the last used one,
  // or an earlier one.
  std::size_t first_held() const { return held_from_ / kEntrySize + 1; }

  // Entry k, first_held() <= k <= entry_count().
  MbfSingle entry(std::size_t k) const;
  // Writes entry k, k >= first_held(); an entry past the end grows the index
  // by whole zero entries up to k (trailing bytes that make no whole entry are
  // overwritten).
  void set_entry(std::size_t k, const MbfSingle& value);

 private:
  friend bool load_message_index(std::string_view base_path, MessageIndex& index);
  friend bool save_message_index(MessageIndex& index);
  friend void release_message_index(MessageIndex& index);

  std::string name_;
  int handle_ = -1;
  std::size_t held_from_ = 0;        // the file's offset of bytes_[0], a whole entry's
  std::vector<std::uint8_t> bytes_;  // the file from there, and the entries added
  std::size_t changed_from_ = 0;     // of bytes_: those before are as in the file
};

// Opens base path + ".NDX" for reading and writing and reads it from its last
// used entry on. When it cannot be opened or read: the DOS error line on the
// local console, a caller-log line naming the file, nothing left open, and
// false.
bool load_message_index(std::string_view base_path, MessageIndex& index);

// The last entry whose whole-number part is not 0 (a negative entry counts as
// used); 0 when every entry is empty or there is none.
std::size_t last_used_index_entry(const MessageIndex& index);

// The record number (the BaseHeader being record 0) of the header that `entry`
// locates: the absolute value of its whole-number part, less 1. The entry must
// be used.
std::uint32_t index_entry_record(const MbfSingle& entry);

// Writes the index's entries back from the first one changed since it was
// loaded. A write that fails or comes out short is logged with the file's
// name, and the answer is false.
bool save_message_index(MessageIndex& index);

// Gives the buffer back and closes the file.
void release_message_index(MessageIndex& index);

}  // namespace kelvarn

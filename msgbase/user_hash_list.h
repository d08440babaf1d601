// The UserHashList: the calling node's list of users, code.USR in the work
// directory, a plain sequence of unsigned 16-bit little-endian name
// fingerprints with no header (a trailing odd byte is not an entry). Export
// compares the name fingerprint of a message's to name with it. Only which
// fingerprints occur matters, so the list is a set of the 65,536 possible
// values: its memory stays the same however long the node's file is.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/fingerprint.h"

namespace kelvarn {

class UserHashList {
 public:
  void clear();
  // A list is present when code.USR held at least one entry.
  bool present() const { return count_ != 0; }
  // Entries read, repeats included.
  std::size_t count() const { return count_; }
  void append(Fingerprint fingerprint);
  // Whether any entry equals the fingerprint.
  bool contains(Fingerprint fingerprint) const;

 private:
  std::size_t count_ = 0;
  std::bitset<1u << 16> members_;
};

// The run's list, loaded once before the export phase.
UserHashList& node_user_list();
void reset_node_user_list();

// Empties `list`, then fills it from work directory + code + ".USR" when that
// file exists. Answers whether a list is present.
bool load_user_hash_list(std::string_view work_directory, std::string_view code,
                         UserHashList& list);

}  // namespace kelvarn

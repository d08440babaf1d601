// The UserHashList: the calling node's list of users, code.USR in the work
// directory, a plain sequence of unsigned 16-bit little-endian name
// fingerprints with no header (a trailing odd byte is not an entry). Export
// compares the name fingerprint of a message's to name with it. The list grows
// with the file; a lookup is hashed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "msgbase/fingerprint.h"

namespace kelvarn {

class UserHashList {
 public:
  void clear();
  // A list is present when code.USR held at least one entry.
  bool present() const { return !entries_.empty(); }
  std::size_t count() const { return entries_.size(); }
  // Entry i, 1 <= i <= count().
  Fingerprint entry(std::size_t i) const { return entries_[i - 1]; }
  void append(Fingerprint fingerprint);
  // Whether any entry equals the fingerprint.
  bool contains(Fingerprint fingerprint) const;

 private:
  std::vector<Fingerprint> entries_;
  std::unordered_set<Fingerprint> members_;
};

// The run's list, loaded once before the export phase.
UserHashList& node_user_list();
void reset_node_user_list();

// Empties `list`, then fills it from work directory + code + ".USR" when that
// file exists. Answers whether a list is present.
bool load_user_hash_list(std::string_view work_directory, std::string_view code,
                         UserHashList& list);

}  // namespace kelvarn

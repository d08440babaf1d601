// The messages a base holds, known by the exact bytes their fingerprint covers
// (from name and subject, date, time and to name, the first body block, all as
// normalised). The 16-bit fingerprint is what the network carries, but in a
// base of a few thousand messages distinct messages share fingerprints; import
// drops a message as a duplicate only when these bytes match one already there.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/fingerprint_table.h"
#include "msgbase/first_index.h"
#include "msgbase/message_buffer.h"
#include "support/record_file.h"

namespace kelvarn {

class MessageContents {
 public:
  void clear() { digests_.clear(); }
  std::size_t count() const { return digests_.size(); }
  // Adds the message in `message` (header normalised, first body block in
  // block 2). False when the base holds it already: a duplicate.
  bool add(const MessageBuffer& message);

 private:
  // 64 bits of the covered bytes: two different messages agreeing here is far
  // less likely than a disk error.
  static std::uint64_t digest(const MessageBuffer& message);
  friend void collect_base_messages(RecordFile&, MessageBuffer&, FingerprintTable&,
                                    MessageContents&, std::string_view);

  FirstIndex digests_;  // every digest with entry 1
};

// Fills `table` as build_base_fingerprints does (every active message with a
// body block, in file order, following the block counts from block 2 on) and
// `contents` with the same messages, in one pass over the base.
void collect_base_messages(RecordFile& base, MessageBuffer& buffer,
                           FingerprintTable& table, MessageContents& contents,
                           std::string_view sysop_name_buffer);

}  // namespace kelvarn

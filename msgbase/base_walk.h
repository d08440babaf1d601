// The walk through a message base that finds its messages: from a header
// block, the next header is as many blocks on as its block count says (a count
// of 0 counts as 1). Import's duplicate test and reply links, and the catalog
// of a base, know a base's messages as this walk finds them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "msgbase/message_buffer.h"
#include "support/record_file.h"

namespace kelvarn {

// An inactive message claiming more blocks than the host ever writes is not
// trusted by the export's scan to be a message: it looks at its next block
// instead.
inline constexpr std::uint8_t kLongestInactiveSkip = 70;

struct WalkEnd {
  // Where the next header would be: past the end of the base when its last
  // message runs over the end, at the last header when its body block is
  // missing.
  std::uint32_t next = 1;
  // Every header of two or more blocks carries the ':' mark, and no inactive one
  // claims more than kLongestInactiveSkip blocks: the export's scan, which
  // steps block by block past anything else, finds the same messages.
  bool regular = true;
};

// Walks `base` from the header at record `from`: each active message with a
// body block is read into `buffer` (header and block 2), normalised with
// `sysop_name_buffer` (as export and import see it) and handed to `each` with
// the record of its header.
WalkEnd walk_base_messages(
    RecordFile& base, MessageBuffer& buffer, std::string_view sysop_name_buffer,
    std::uint32_t from,
    const std::function<void(const MessageBuffer&, std::uint32_t header_record)>& each);

}  // namespace kelvarn

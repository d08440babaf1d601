/*
 * Steps from header to header, reusing one buffer for each message, so `each` must copy whatever
 * it wants to keep.
 */
#include "msgbase/base_walk.h"

#include <algorithm>

#include "msgbase/fingerprint.h"

namespace kelvarn {

WalkEnd walk_base_messages(
    RecordFile& base, MessageBuffer& buffer, std::string_view sysop_name_buffer,
    std::uint32_t from,
    const std::function<void(const MessageBuffer&, std::uint32_t header_record)>& each) {
  WalkEnd end;
  end.next = from;
  rec_seek(base, from);
  const MessageHeader header = buffer.header();
  for (;;) {
    rec_read(base, buffer.block(1));
    if (rec_status()) break;
    const std::uint32_t next = rec_position(base);
    const std::uint8_t blocks = header.block_count();
    if (blocks >= 2 &&
        (!header.plausible() || (!header.active() && blocks > kLongestInactiveSkip)))
      end.regular = false;
    if (header.active() && blocks > 1) {
      rec_read(base, buffer.block(2));
      if (rec_status()) break;
      normalise_header(header, sysop_name_buffer);
      each(buffer, next - 1);
    }
    // `next` is already one past the header: a header at record 5 with 3 blocks leads to 6 + 3 - 1
    // = 8. A count of 0 taken as it stands would lead back to 5 and repeat forever.
    end.next = next + std::max<std::uint8_t>(blocks, 1) - 1;
    rec_seek(base, end.next);
  }
  return end;
}

}  // namespace kelvarn

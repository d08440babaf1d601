#include "msgbase/message_blocks.h"

namespace kelvarn {

void open_message_file(RecordFile& file, std::string_view name) {
  rec_open(file, name, kMessageFileBlocks, kBlockSize,
           std::uint32_t{kMessageFileBlocks} * kBlockSize);
}

bool read_message_blocks(RecordFile& file, MessageBuffer& buffer, std::size_t first,
                         std::size_t last) {
  if (first > last) return true;
  const std::size_t wanted = last - first + 1;
  return rec_read_many(file, buffer.block(first), wanted) == wanted;
}

bool write_message_blocks(RecordFile& file, const MessageBuffer& buffer,
                          std::size_t count) {
  if (count == 0) return true;
  rec_write_many(file, buffer.block(1), count);
  return !rec_status();
}

}  // namespace kelvarn

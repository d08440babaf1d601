/*
 * Wraps sequential record reads and writes so that one result tells the caller whether a message's
 * blocks moved whole.
 */
#include "msgbase/message_blocks.h"

#include <cstring>

namespace kelvarn {

void open_message_file(RecordFile& file, std::string_view name) {
  rec_open(file, name, kMessageFileBlocks, kBlockSize,
           std::uint32_t{kMessageFileBlocks} * kBlockSize);
}

bool read_message_blocks(RecordFile& file, MessageBuffer& buffer, std::size_t first,
                         std::size_t last) {
  // Also keeps the unsigned count below from wrapping, as it would for first 3 and last 1.
  if (first > last) return true;
  const std::size_t wanted = last - first + 1;
  return rec_read_many(file, buffer.block(first), wanted) == wanted;
}

const std::uint8_t* read_message_body(RecordFile& file, MessageBuffer& buffer,
                                      std::size_t blocks) {
  // The header is already read, so a message of 5 blocks leaves a run of 4.
  const std::uint8_t* body = rec_read_run(file, blocks - 1);
  if (body != nullptr) std::memcpy(buffer.block(2), body, kBlockSize);
  return body;
}

bool write_message_blocks(RecordFile& file, const MessageBuffer& buffer,
                          const std::uint8_t* body, std::size_t count) {
  if (count == 0) return true;
  rec_write(file, buffer.block(1));
  // Kept before the body is written, because rec_status() is then asked again for that write.
  const bool header_written = !rec_status();
  rec_write_many(file, body, count - 1);
  return header_written && !rec_status();
}

}  // namespace kelvarn

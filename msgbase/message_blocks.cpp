#include "msgbase/message_blocks.h"

namespace kelvarn {

bool read_message_blocks(RecordFile& file, MessageBuffer& buffer, std::size_t first,
                         std::size_t last) {
  for (std::size_t k = first; k <= last; ++k) {
    rec_read(file, buffer.block(k));
    if (rec_status()) return false;
  }
  return true;
}

bool write_message_blocks(RecordFile& file, const MessageBuffer& buffer,
                          std::size_t count) {
  bool written = true;
  for (std::size_t k = 1; k <= count; ++k) {
    rec_write(file, buffer.block(k));
    if (rec_status()) written = false;
  }
  return written;
}

}  // namespace kelvarn

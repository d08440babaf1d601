// Moving a message's blocks between a RecordFile of 128-byte records and the
// message buffer, for export and import.
#pragma once

#include <cstddef>

#include "msgbase/message_buffer.h"
#include "support/record_file.h"

namespace kelvarn {

// Reads the next records of `file` into blocks `first` to `last` of `buffer`
// (nothing when first > last). False when the file ended before the last of
// them: the message is incomplete.
bool read_message_blocks(RecordFile& file, MessageBuffer& buffer, std::size_t first,
                         std::size_t last);

// Writes blocks 1 to `count` of `buffer` at the current record of `file`.
// False when a write that reached the disk came out short.
bool write_message_blocks(RecordFile& file, const MessageBuffer& buffer,
                          std::size_t count);

}  // namespace kelvarn

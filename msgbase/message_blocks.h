// Moving a message's blocks between a RecordFile of 128-byte records and the
// message buffer, for export and import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/message_buffer.h"
#include "support/record_file.h"

namespace kelvarn {

// Opens a message file (a base, a conference message file) as a RecordFile of
// 128-byte blocks. Such files are read and written from end to end, so they
// are buffered 2,048 blocks (256 KiB) at a time, not the 250 or 100 of DOS
// days: on this system each read or write costs far more than the bytes it
// moves.
inline constexpr std::uint16_t kMessageFileBlocks = 2048;
void open_message_file(RecordFile& file, std::string_view name);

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

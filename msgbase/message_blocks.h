// Moving a message's blocks between a RecordFile of 128-byte records and the
// message buffer, for export and import. Import takes a message's body straight
// from the incoming file's buffer to the base's: its header is all it changes.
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

// Reads the body of the message of `blocks` blocks (2 or more) whose header is
// block 1 of `buffer`: blocks 2 to `blocks` are the next records of `file`.
// They stay in the file's buffer, where the answer points until the file is
// next used; only block 2, which fingerprint and digest cover, is copied into
// `buffer`. nullptr when the file ended before the last of them: the message
// is incomplete.
const std::uint8_t* read_message_body(RecordFile& file, MessageBuffer& buffer,
                                      std::size_t blocks);

// Writes a message of `count` blocks at the current record of `file`: its
// header from block 1 of `buffer`, blocks 2 to `count` from `body`. False when
// a write that reached the disk came out short.
bool write_message_blocks(RecordFile& file, const MessageBuffer& buffer,
                          const std::uint8_t* body, std::size_t count);

}  // namespace kelvarn

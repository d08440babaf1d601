// Message fingerprints: a CRC-16/ARC over a message's normalised header fields
// and its first body block. Message numbers differ on every node, so the
// fingerprint is what identifies a message against duplicates and in reply
// links. The status, message and reference numbers, block count, active flag,
// the uninterpreted header bytes and all body blocks after the first take no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/message_buffer.h"
#include "msgbase/message_header.h"

namespace kelvarn {

using Fingerprint = std::uint16_t;

// "a" to "z" become upper case; every other byte, those above 127 included,
// stays as it is.
void upcase_bytes(std::uint8_t* bytes, std::size_t count);

// In place, in this order: a from name, then a to name, of exactly "SYSOP" and
// 20 spaces becomes `sysop_name_buffer` (the sysop's name blank padded to 25,
// as configured); then date, time and to name, and from name and subject, are
// upper-cased. Only the upper-case word "SYSOP" is replaced.
void normalise_header(const MessageHeader& header, std::string_view sysop_name_buffer);

// The fingerprint of the message in `message` (header in block 1, first body
// block in block 2), whose header has been normalised: the CRC of from name and
// subject (50 bytes from offset 58), then date, time and to name (38 bytes from
// offset 10), then the 128 bytes of block 2.
Fingerprint message_fingerprint(const MessageBuffer& message);

// The CRC of exactly 25 bytes of a name field; a shorter text counts as padded
// with spaces. Compared with the node's user list and with the sysop's name.
Fingerprint name_fingerprint(std::string_view name);

}  // namespace kelvarn

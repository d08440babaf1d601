// The content digest of the duplicate test: 64 bits of the exact bytes a
// fingerprint covers (from name and subject, date, time and to name, the first
// body block, all as normalised). The 16-bit fingerprint is what the network
// carries, but in a base of a few thousand messages distinct messages share
// fingerprints; import drops a message as a duplicate only when its digest
// matches one the base holds. Two different messages agreeing here is far less
// likely than a disk error.
#pragma once

#include <cstdint>

#include "msgbase/message_buffer.h"

namespace kelvarn {

// The digest of the message in `message` (header normalised, first body block
// in block 2).
std::uint64_t message_digest(const MessageBuffer& message);

}  // namespace kelvarn

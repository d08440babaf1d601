// The export phase of a run: the calling node's distributed files and node
// list, every conference it carries exported into a conference message file,
// and all of it packed into the answer packet code.IN, kept within the node's
// size limit.
#pragma once

#include <cstdint>

namespace kelvarn {

// Whether a packet of `size` bytes is over the node's outgoing limit (units of
// 1000 bytes; 0 or less: no limit).
bool outgoing_packet_too_large(std::uint64_t size, std::int32_t limit);

// Packs the answer packet. Leaves code.IN in the work directory and nothing else of the
// packing (no conference message files, node list, placeholder or code.FIL),
// unless the packet was over the limit: then code.IN holds only the placeholder
// file "--------". The conference pointers move in the pending record only.
void gather_outbound_mail();

}  // namespace kelvarn

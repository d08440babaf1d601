// The export phase of a run: the calling node's distributed files and node
// list, every conference it carries exported into a conference message file,
// and all of it packed into the answer packet code.IN, kept within the node's
// size limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/export.h"

namespace kelvarn {

// Whether a packet of `size` bytes is over the node's outgoing limit (units of
// 1000 bytes; 0 or less: no limit).
bool outgoing_packet_too_large(std::uint64_t size, std::int32_t limit);

// What one conference's export sent, for the screen and the caller log.
struct Exported {
  std::string name;  // the conference's
  int count = 0;
};

// Exports every conference the pending record carries into its conference
// message file in `directory` (a DOS name ending in a separator), each deflated
// as it is written (written_deflater.h); moves the record's pointers.
std::vector<Exported> export_carried_conferences(const std::string& directory,
                                                 ExportRoom* room);

// Packs the answer packet. Leaves code.IN in the work directory and nothing else of the
// packing (no conference message files, node list, placeholder or code.FIL),
// unless the packet was over the limit: then code.IN holds only the placeholder
// file "--------". The conference pointers move in the pending record only.
void gather_outbound_mail();

}  // namespace kelvarn

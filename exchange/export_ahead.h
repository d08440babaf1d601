// The export started while the node's packet is still coming in. As soon as
// the packet's name (code.OUT) shows which node calls, a copy of the door
// (forked_work.h) exports what the registry holds for that node, as a call
// asking nothing again would have it, into a directory of its own inside the
// work directory (".kvahead", which no DOS search finds), deflating as it
// writes. The gathering takes that export in place of its own only when it
// rests on exactly what the run holds by then (the same node, the same carried
// conferences and pointers, no user list, cut-off or size limit); otherwise it
// is thrown away and the export is made as before. The copy never waits for a
// file another program holds: it gives up instead. Either way the answer, the
// registry and the work directory come out the same: only the time differs.
//
// Not while a rule of the fault seam is armed: a test of the seam sees every
// call of the export in the run's own order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/gathering.h"

namespace kelvarn {

// The caller code of a file the receive of the node's packet starts to take
// in (its stored name and offered size), when the run works ahead on it:
// named code.OUT for a node's code, of at least KELVARN_EXPORT_AHEAD bytes
// (default 1 MiB; 0: any), the settings loaded and no rule of the fault seam
// armed. "" otherwise.
std::string packet_worked_ahead(const std::string& received_name, std::uint64_t size);

// Told each file the receive starts to take in: the first one that
// packet_worked_ahead takes starts the export ahead.
void start_export_ahead(const std::string& received_name, std::uint64_t size);

// Waits for the copy to end, once the packet is in: from here on the run opens
// the registry and the bases itself, and DOS sharing would refuse it a file
// the copy has open, or the copy one of the run's.
void end_export_ahead();

// The export ahead, when `usable` and it rests on the run's pending record:
// its conference message files moved into the work directory, their deflated
// streams handed to the packing, the pending record's pointers moved. Nothing
// otherwise, and whatever it made is gone.
std::optional<std::vector<Exported>> take_export_ahead(bool usable);

// The export ahead stopped and its directory removed with all it holds (also
// one a killed run left behind), once drop_packing_leftovers' removal is done.
void clear_export_ahead();

// What the packing leaves, the written streams (their spills) and the export
// ahead's directory, removed on a thread of its own while the run goes on to
// send the answer: none of it has a DOS name, so nothing of the run looks for
// it. Here and now while a rule of the fault seam is armed, as the unpacking
// beside the send already has its calls counted in an order of their own.
void drop_packing_leftovers();

}  // namespace kelvarn

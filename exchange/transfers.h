// The four transfer phases of a run: the node's packet code.OUT received into
// the work directory, its control files taken out early, the answer packet
// code.IN sent, and the whole node packet unpacked after the send (the node's
// conference message files share their names with the exported ones).
#pragma once

#include <cstdint>

#include "netfiles/exchange_run.h"

namespace kelvarn {

// Whether a received packet of `size` bytes is over the incoming packet limit
// (units of 1000 bytes; 0 or less: no limit).
bool packet_over_limit(std::uint64_t size, std::int32_t limit);

// "Ready to Receive...", the ZMODEM receive into the work directory;
// ends the run with "Error Receiving File..." unless it completed.
void receive_packet();

// code.INF, code.USR and NETWORK.LST out of code.OUT. A packet lacking
// any of them does not end the run.
void unpack_control_files();

// Sets the transmission flag, sends code.IN ("Error in Transmission!"
// ends the run when that fails) and only then writes the registry record with
// the advanced conference pointers and strikes the caller from the files it
// was served.
void send_packet();

// After the send: unpacks the whole of code.OUT, unless it is over the incoming
// packet limit: then only the oversize flag is set. Its members appear under
// their names here and only here. A member that cannot be read, or one
// refused for disk space, does not end the run (unpack_for_import,
// held_mail.h).
void unpack_packet();

// code.OUT unpacked on a thread of its own while the answer is gathered and
// sent, into temporary names that no search of the door finds (started before
// the gathering: the inflating is one thread's work and would outlast the
// send alone).
void start_unpacking_beside_send();

// For a run that ends before unpack_packet: the unpack beside the send, and
// the one as the packet came in (arriving_unpack.h), stopped and what they
// wrote removed.
void stop_unpacking_beside_send();

}  // namespace kelvarn

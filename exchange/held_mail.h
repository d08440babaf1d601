// Received mail through the hold (packet_hold.h). A run holds the caller's
// packet from its verification until its own import is complete, and after
// that import takes in what earlier runs left held, oldest first, whatever
// node sent it: a run that ends early for any reason loses nothing the node
// sent. Importing again what was partly imported is exact: a base takes a
// message only when it holds none with the same contents (import.h), and the
// files of a packet go only once every base has taken them.
#pragma once

#include <string>
#include <string_view>

#include "exchange/zip_reader.h"
#include "msgbase/import.h"
#include "netfiles/packet_hold.h"

namespace kelvarn {

// The messages of a conference message file, as import would walk them.
std::size_t held_message_count(const std::string& file);

// The caller's code.OUT from the work directory into the hold. A packet that
// cannot be held ends the run before anything is sent: the node still has
// its mail, and sends it again at its next call.
void hold_received_packet();

// Unpacks `archive` into `directory` for import. A member that cannot be read
// does not stop the others: the packet as it came is set aside for the sysop
// (set_aside_name, once: one already there is kept), and each unreadable
// member is named in the caller log with the reason; an archive that cannot
// be read at all is set aside the same way. A member refused for the disk's space or
// reserve is named in the caller log. False when a readable member was not
// unpacked, or what could not be read could not be set aside: the packet
// must stay held.
bool unpack_for_import(const std::string& archive, const std::string& directory,
                       const HeldPacket& held);

// The second half of unpack_for_import, for an unpacking done otherwise
// (StagedExtraction): what `report` says could not be unpacked set aside and
// logged. The same result.
bool settle_unpacking(const std::string& archive, const HeldPacket& held,
                      const ExtractReport& report);

// What is left in `directory` of `held` after its import: conference message
// files whose conference has no base go to the conference hold, each with a
// caller-log line naming it and its count of messages. False when one that
// has a base is still there (its import failed) or one could not be held.
bool settle_imported_directory(const std::string& directory, const HeldPacket& held);

// One held packet unpacked beside itself, imported, settled and released.
// `move_pointers`: it is the calling node's own, and its pending pointers
// follow as at its own import. False when it stays held.
bool import_held_packet(const HeldPacket& held, ImportSession& session,
                        bool move_pointers);

// One held conference file into the bases of its name, released once taken.
FileImport import_held_conference_file(const HeldConferenceFile& held,
                                       ImportSession& session);

// Every held packet but number `skip`, oldest first (`pointer_code`'s own
// move its pending pointers), then every held conference file whose
// conference now has a base. True when a packet of `pointer_code` was
// imported.
bool import_held_mail(std::string_view pointer_code, std::string_view skip);

// The run's end of it, after its own import: its packet released unless
// something of it stayed (oversize packets go, as they are not imported), the
// rest of the hold imported, and the node's registry record written again
// when that moved its pointers.
void settle_incoming_mail();

}  // namespace kelvarn

/*
 * Passes received mail packets through a hold under the network directory, so that one not fully
 * imported stays for another try. A packet left by an earlier run is unpacked, its distributed
 * files taken in, its conferences imported, its leftovers settled, and then it is released; a
 * false from unpacking or settling keeps it held. The run's own packet is held by
 * hold_received_packet and finished by settle_incoming_mail through the shared
 * transfer_state().held, before the rest of the hold is imported.
 */
#include "exchange/held_mail.h"

#include <vector>

#include "exchange/exchange_driver.h"
#include "exchange/file_distribution.h"
#include "exchange/identify.h"
#include "exchange/transfers.h"
#include "exchange/zip_reader.h"
#include "msgbase/message_blocks.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/dir_search.h"
#include "platform/file_handle.h"
#include "platform/update_guard.h"
#include "runtime/caller_log.h"
#include "runtime/display.h"
#include "support/dos_file.h"
#include "support/file_copy.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

const std::string& network_directory() {
  return exchange_run().network_directory;
}

}  // namespace

// Reads a header block, then its body, by turns. A message whose body is cut short ends the walk
// uncounted: three whole messages and a broken fourth give 3.
std::size_t held_message_count(const std::string& file) {
  RecordFile incoming;
  open_message_file(incoming, file);
  MessageBuffer buffer;
  std::size_t count = 0;
  for (;;) {
    rec_read(incoming, buffer.block(1));
    if (rec_status()) break;
    // An implausible header costs one block only: the next block is tried as a header, so the walk
    // can find its place again after damage.
    if (!buffer.header().plausible()) continue;
    if (read_message_body(incoming, buffer, buffer.header().block_count()) == nullptr)
      break;
    ++count;
  }
  rec_close(incoming);
  // The read that ended the loop can leave the status set, and a later rec_status() test would
  // take that for its own failure.
  set_rec_status(false);
  return count;
}

namespace {

// A file a node's packet carries for a conference: named as one (no
// extension) and made of whole message blocks. NODELIST is the hub's own.
bool conference_mail(const DirEntry& entry) {
  return entry.name.find('.') == std::string::npos && entry.name != "NODELIST" &&
         entry.size > 0 && entry.size % kBlockSize == 0;
}

bool conference_has_base(std::string_view name) {
  const ConferenceTable& conferences = conference_table();
  for (const std::size_t j : conferences.find(name)) {
    const ConferenceEntry& conference = conferences.entry(j);
    if (conference.exchanged() && file_exists(conference.base_path())) return true;
  }
  return false;
}

// The whole of `archive` under `name`, written beside it first.
bool copy_whole(const std::string& archive, const std::string& name) {
  const std::string temp = name.substr(0, name.rfind('.')) + ".TMP";
  // The rename comes last, so a copy cut short does not get the final name; settle_unpacking takes
  // a file under that name as finished and does not copy again.
  return copy_file(archive, temp) && file_rename(temp, name) == 0;
}

}  // namespace

void hold_received_packet() {
  const std::string packet =
      exchange_run().settings.work_directory() + caller_code() + ".OUT";
  if (hold_packet(network_directory(), packet, caller_code(), transfer_state().held))
    return;
  log_line("Unable to Hold the Packet; Nothing Sent", false);
  newline();
  display_line("Unable to Keep Your Mail Packet...Try Again Later.");
  terminate_exchange();
}

bool unpack_for_import(const std::string& archive, const std::string& directory,
                       const HeldPacket& held) {
  ExtractReport report;
  zip_extract(archive, directory, {}, &report);
  return settle_unpacking(archive, held, report);
}

bool settle_unpacking(const std::string& archive, const HeldPacket& held,
                      const ExtractReport& report) {
  const std::string aside =
      held.number.empty() ? "" : set_aside_name(network_directory(), held);
  bool complete = true;
  // The packet as it came keeps what could not be read for the sysop; a
  // packet unpacked again after a stop keeps the copy it has.
  if (!aside.empty() && (!report.opened || !report.unreadable.empty()) &&
      !file_exists(aside)) {
    directory_make(aside.substr(0, aside.rfind('\\')));
    complete = copy_whole(archive, aside);
  }
  if (!report.opened) {
    log_line("Unreadable Packet " + held.code + ".OUT Set Aside", false);
  }
  for (const ExtractReport::Member& m : report.unreadable) {
    log_line("Set Aside " + m.name + ": " + m.reason, false);
  }
  for (const ExtractReport::Member& m : report.refused) {
    log_line("Not Unpacked " + m.name + ": Disk Full or Reserve", false);
  }
  // Unreadable members do not keep the packet held, since the same bytes would fail again; refused
  // ones do, since a later run may find the space.
  return complete && report.refused.empty();
}

bool settle_imported_directory(const std::string& directory, const HeldPacket& held) {
  std::vector<DirEntry> found;
  // The names are gathered before the loop starts, since holding a file can take it out of the
  // directory being searched.
  dir_search(directory + "*.*", kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive,
             found);
  bool settled = true;
  for (const DirEntry& entry : found) {
    if (!conference_mail(entry)) continue;
    if (conference_has_base(entry.name)) {
      settled = false;  // its import failed, and was reported
      continue;
    }
    const std::string file = directory + entry.name;
    const std::size_t count = held_message_count(file);
    if (hold_conference_file(network_directory(), file, entry.name, held)) {
      log_line(
          "No Conference " + entry.name + ": " + std::to_string(count) + " Msgs Held",
          false);
    } else {
      log_line("No Conference " + entry.name + ": Unable to Hold", false);
      settled = false;
    }
  }
  return settled;
}

bool import_held_packet(const HeldPacket& held, ImportSession& session,
                        bool move_pointers) {
  // A packet whose run still goes on is that run's. Of the others, one door
  // at a time works on a held packet, and another may have finished it.
  if (packet_in_use(held)) return false;
  const UpdateGuard guard(held.packet());
  // Looked for again under the guard, because the list of held packets was made earlier and
  // another door may have released this one since.
  if (!guard.held() || !file_exists(held.packet())) return true;
  if (packet_over_limit(held.size, exchange_run().settings.incoming_packet_limit())) {
    log_line("Held Packet from " + held.code + " Over Limit: Dropped", false);
    release_packet(held);
    return true;
  }
  display_line("Importing Mail Held From " + held.code + ":");
  bool complete = unpack_for_import(held.packet(), held.directory, held);
  take_in_distributed_files(held.directory, held.code);
  import_directory(session, held.directory, held.code, move_pointers);
  // The call stands left of the && so that leftovers are held and logged even when unpacking was
  // incomplete; the other way round, a false `complete` would skip it.
  complete = settle_imported_directory(held.directory, held) && complete;
  if (complete) {
    release_packet(held);
    log_line("Held Mail Imported from " + held.code, false);
  }
  return complete;
}

FileImport import_held_conference_file(const HeldConferenceFile& held,
                                       ImportSession& session) {
  const UpdateGuard guard(held.file);
  if (!guard.held() || !file_exists(held.file)) return FileImport::kNoBase;
  const FileImport result =
      import_conference_file(session, held.file, held.conference, false);
  if (result == FileImport::kTaken) dos_delete(held.file);
  return result;
}

bool import_held_mail(std::string_view pointer_code, std::string_view skip) {
  remove_unfinished_entries(network_directory());
  const std::vector<HeldPacket> packets = held_packets(network_directory());
  // Listed before the packets are imported, so a conference file those imports put into the hold
  // waits for a later run.
  const std::vector<HeldConferenceFile> files =
      held_conference_files(network_directory());
  bool moved = false;
  if (packets.empty() && files.empty()) return moved;
  ImportSession session;
  start_import_session(session);
  for (const HeldPacket& held : packets) {
    // The caller's own packet has just been through settle_incoming_mail; if it stayed held,
    // trying it again in the same run would only repeat that import.
    if (held.number == skip) continue;
    const bool own = held.code == pointer_code;
    import_held_packet(held, session, own);
    // The import's result is not used here: a packet that stays held may still have moved pointers
    // for the part that was taken.
    moved = moved || own;
  }
  for (const HeldConferenceFile& held : files) {
    if (conference_has_base(held.conference)) import_held_conference_file(held, session);
  }
  return moved;
}

void settle_incoming_mail() {
  TransferState& transfers = transfer_state();
  const HeldPacket& held = transfers.held;
  if (!held.number.empty()) {
    // An oversize packet is released without a look at the directory. Otherwise settling runs
    // before unpack_incomplete is tested, so leftovers are dealt with even when the packet must
    // stay.
    if (transfers.oversize ||
        (settle_imported_directory(exchange_run().settings.work_directory(), held) &&
         !transfers.unpack_incomplete)) {
      release_packet(held);
    } else {
      log_line("Mail Packet Kept for Import at a Later Run", false);
    }
  }
  if (import_held_mail(caller_code(), held.number)) {
    update_registry(network_directory(), caller_code());
  }
}

}  // namespace kelvarn

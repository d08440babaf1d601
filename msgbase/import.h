// Import of the calling node's messages: every conference message file that
// the node sent is appended to the host's base of the same name under the
// base's lock. Each message not yet in the base gets the next local number and
// an index entry, its reply link is turned from a fingerprint into a local
// number, the BaseHeader counts follow, and the node's conference pointers
// move past the new messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/base_lock.h"
#include "msgbase/message_buffer.h"
#include "msgbase/message_catalog.h"
#include "msgbase/message_index.h"
#include "support/mbf.h"
#include "support/record_file.h"

namespace kelvarn {

// The working values of one base, reset for every base.
struct ImportWork {
  std::size_t imported = 0;    // messages appended
  std::size_t to_sysop = 0;    // of them addressed to the hub's sysop
  std::size_t next_entry = 1;  // the index entry the next message gets
  bool index_empty = true;     // the index had no used entry
  double last_number = 0;      // L: the next message is numbered L + 1
  double last_before = 0;      // L before this import
  MbfSingle last_assigned{};   // the 4 bytes of the last number given out
  std::string cutoff_date;     // "MM-DD-YY"; older messages are left out
  bool cutoff_in_force = false;
  Fingerprint sysop_fingerprint = 0;
  std::string sysop_name_buffer;  // 25 characters, for normalising headers
  bool write_failed = false;      // a message did not reach the base whole
};

// Appends the messages of `incoming` (open, 128-byte records) to the end of the
// locked base, skipping blocks that are no header, duplicates of the base or of
// earlier messages of the file, and messages before the cut-off. `catalog`,
// open on the base, knows its messages and is told of the appended ones.
// Returns the number appended.
std::size_t append_conference_file(RecordFile& incoming, OpenBase& base,
                                   MessageIndex& index, MessageCatalog& catalog,
                                   MessageBuffer& buffer, ImportWork& work);

// After messages were appended: the BaseHeader's high number, active count and
// low number, written through at once (the base stays locked), and, with
// `move_pointers`, every pending-record entry named `conference_name` pointed
// at the last new message when it stood at the base's last message before the
// import or above. A lower pointer stays: messages came in after the export,
// and the node has not had them; its own come back to it as duplicates that
// its import drops.
void update_base_header(OpenBase& base, const ImportWork& work,
                        std::string_view conference_name, bool move_pointers);

// What the imports of one run share: the values every base starts from and the
// message buffer.
struct ImportSession {
  ImportWork defaults;
  MessageBuffer buffer;
};

// The session's starting values from the network settings (sysop name, cut-off).
void start_import_session(ImportSession& session);

enum class FileImport {
  kNoBase,  // no exchanged conference of the name has a base: nothing done
  kTaken,   // every base of the name took the file in
  kKept,    // a base could not be used or written (reported): the file must stay
};

// The conference message file `incoming_name` into every exchanged base named
// `name` whose message file exists; counts shown and logged per base.
FileImport import_conference_file(ImportSession& session,
                                  const std::string& incoming_name, std::string_view name,
                                  bool move_pointers);

// Every file of `directory` (ending in a backslash) but code.OUT, code.IN and
// code.FIL, as import_conference_file; a file is deleted once taken, and one
// with no base is left where it is.
void import_directory(ImportSession& session, const std::string& directory,
                      std::string_view code, bool move_pointers);

// The import phase: every conference message file in the work directory that
// names an exchanged conference with an existing base. Counts go to the
// caller's console and the caller log; the calling node's record is written to
// BBS.NET at the end. Does nothing when the received packet was too large.
void merge_incoming_mail();

}  // namespace kelvarn

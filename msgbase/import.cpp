#include "msgbase/import.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "msgbase/conference_line.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/message_blocks.h"
#include "msgbase/message_contents.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/registry.h"
#include "platform/dir_search.h"
#include "platform/file_handle.h"
#include "runtime/caller_log.h"
#include "runtime/display.h"
#include "support/dos_file.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

// The message of `blocks` blocks, its header in the buffer and its body at
// `body`, gets its local number and index entry, is written at the end of the
// base and goes into the catalog.
void place_message(OpenBase& base, MessageIndex& index, MessageCatalog& catalog,
                   MessageBuffer& buffer, std::uint64_t digest, const std::uint8_t* body,
                   ImportWork& work, std::size_t blocks) {
  const MessageHeader header = buffer.header();
  if (work.index_empty) {
    work.index_empty = false;
    work.next_entry = 1;
    work.last_number = 0;
  }
  // The entry locates the header where it is written, the block after the
  // last one of the file.
  const std::uint32_t header_block = rec_position(base.file) + 1;
  index.set_entry(work.next_entry, number_to_mbf(header_block));
  ++work.next_entry;
  ++work.imported;
  work.last_number += 1;
  header.set_message_number(number_to_mbf(work.last_number));
  work.last_assigned = header.message_number();
  // The entry's slot in the catalog's tables comes from memory while the
  // message is written.
  const CatalogEntry entry(buffer, header_block - 1, digest);
  catalog.prefetch_append(entry);
  if (!write_message_blocks(base.file, buffer, body, blocks)) work.write_failed = true;
  catalog.append(entry);
}

// Works out `digest` of the message after the one just read, when its first
// two blocks are in the file's buffer already (the digest covers no more), and
// starts its duplicate lookup, so that it comes from memory while this one is
// taken in; false when they are not. A message the loop then passes over costs
// a fetch for nothing.
bool look_ahead(const RecordFile& incoming, const MessageCatalog& catalog,
                std::string_view sysop_name_buffer, MessageBuffer& ahead,
                std::uint64_t& digest) {
  const std::uint8_t* next = rec_buffered(incoming, 2);
  if (next == nullptr) return false;
  std::memcpy(ahead.block(1), next, 2 * kBlockSize);
  normalise_header(ahead.header(), sysop_name_buffer);
  digest = message_digest(ahead);
  catalog.prefetch_digest(digest);
  return true;
}

}  // namespace

std::size_t append_conference_file(RecordFile& incoming, OpenBase& base,
                                   MessageIndex& index, MessageCatalog& catalog,
                                   MessageBuffer& buffer, ImportWork& work) {
  const MessageHeader header = buffer.header();
  MessageBuffer ahead;
  work.imported = 0;
  // Two lookups a message at most, and a message is two blocks or more.
  rec_seek_end(incoming);
  catalog.expect_lookups(rec_position(incoming));
  rec_seek(incoming, 0);
  rec_seek_end(base.file);
  // The digest worked out ahead, for the message whose header is at ahead_at.
  constexpr std::uint32_t kNoneAhead = UINT32_MAX;
  std::uint32_t ahead_at = kNoneAhead;
  std::uint64_t ahead_digest = 0;
  for (;;) {
    const std::uint32_t at = rec_position(incoming);
    rec_read(incoming, buffer.block(1));
    if (rec_status()) break;
    if (!header.plausible()) continue;
    const std::size_t blocks = header.block_count();
    // A message cut short by the end of the file is not taken in half.
    const std::uint8_t* body = read_message_body(incoming, buffer, blocks);
    if (body == nullptr) break;
    const bool known = ahead_at == at;
    const std::uint64_t known_digest = ahead_digest;
    ahead_at = look_ahead(incoming, catalog, work.sysop_name_buffer, ahead, ahead_digest)
                   ? rec_position(incoming)
                   : kNoneAhead;
    if (work.cutoff_in_force && date_before(header.date(), work.cutoff_date)) continue;
    normalise_header(header, work.sysop_name_buffer);
    // Neither the number nor the reference changed below are in the digest.
    const std::uint64_t digest = known ? known_digest : message_digest(buffer);
    if (catalog.contains_digest(digest)) continue;  // a duplicate
    // A reply names the message it answers by its fingerprint in the first two
    // bytes of the reference; a reference of 0 is no reply at all.
    std::size_t answered = 0;
    if (mbf_to_number(header.reference_number()) != 0)
      answered = catalog.find_fingerprint(header.reference_fingerprint());
    MbfSingle reference{};
    if (answered != 0) reference = catalog.entry(answered).message_number();
    header.set_reference_number(reference);
    if (name_fingerprint(header.to_name()) == work.sysop_fingerprint) ++work.to_sysop;
    place_message(base, index, catalog, buffer, digest, body, work, blocks);
  }
  return work.imported;
}

void update_base_header(OpenBase& base, const ImportWork& work,
                        std::string_view conference_name, bool move_pointers) {
  BaseHeader& copy = base.header;
  rec_seek(base.file, 0);
  rec_read(base.file, copy.bytes().data());
  copy.set_high_message_number(work.last_assigned);
  copy.set_active_message_count(
      number_to_mbf(mbf_to_number(copy.active_message_count()) + work.imported));
  if (mbf_to_number(copy.low_message_number()) == 0) {
    copy.set_low_message_number(number_to_mbf(1));
  }
  rec_seek(base.file, 0);
  rec_write(base.file, copy.bytes().data());
  rec_flush(base.file);

  if (!move_pointers) return;
  NodeRecord& pending = registry_state().pending;
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (pending.conference_name(i) == conference_name &&
        mbf_to_number(pending.conference_pointer(i)) >= work.last_before) {
      pending.set_conference_pointer(i, work.last_assigned);
    }
  }
}

namespace {

// One incoming file into one base. False when the base or its index cannot be
// used, or the new messages could not be written; this has been reported then,
// and the incoming file stays.
bool import_into_base(const std::string& incoming_name, const ConferenceEntry& conference,
                      ImportSession& session, ImportWork& work, bool move_pointers) {
  MessageBuffer& buffer = session.buffer;
  OpenBase base;
  if (!lock_message_base(conference.base_path(), base)) return false;
  MessageIndex index;
  if (!load_message_index(conference.base_path(), index)) {
    unlock_message_base(base);
    return false;
  }
  RecordFile incoming;
  open_message_file(incoming, incoming_name);

  const std::size_t k = last_used_index_entry(index);
  work.index_empty = k == 0;
  MessageCatalog catalog;
  catalog.open(conference.base_path(), base.file, work.sysop_name_buffer);
  if (k > 0) {
    rec_seek(base.file, index_entry_record(index.entry(k)));
    rec_read(base.file, buffer.block(1));
    work.last_number = mbf_to_number(buffer.header().message_number());
  }
  work.last_before = work.last_number;
  work.next_entry = k + 1;
  rec_seek_end(base.file);
  const std::int64_t end_before = std::int64_t{rec_position(base.file)} * kBlockSize;
  append_conference_file(incoming, base, index, catalog, buffer, work);
  rec_flush(base.file);
  if (rec_status() || catalog.base_flush_failed()) work.write_failed = true;
  // Blocks of messages that are not entered would pass for messages of the
  // base at the next import, and the node's messages for duplicates of them.
  if (work.write_failed) file_truncate(base.file.handle, end_before);
  // Messages that did not reach the disk whole are not entered: the header and
  // the index keep describing what the base holds. The blocks go first, then
  // the index that makes them messages of the base, then the header counts; a
  // door that dies in between leaves the base marked LOCKED with every indexed
  // message whole, and the sysop's unlock brings the rest into line.
  if (work.write_failed) {
    report_file_trouble("Unable to Write", conference.base_path(), 0);
  } else if (work.imported > 0) {
    if (save_message_index(index)) {
      update_base_header(base, work, conference.name(), move_pointers);
    } else {
      work.write_failed = true;
    }
  }
  // The catalog follows the base only once the base describes its messages.
  if (work.write_failed) {
    catalog.close();
  } else {
    catalog.save(base.file);
  }
  release_message_index(index);
  rec_close(incoming);
  unlock_message_base(base);
  return !work.write_failed;
}

std::string result_text(const ImportWork& work) {
  std::string text = std::to_string(work.imported);
  if (work.to_sysop == 0) return text;
  if (text.size() < 10) text.resize(10, ' ');
  return text + "(Msgs to Sysop: " + std::to_string(work.to_sysop) + ")";
}

}  // namespace

void start_import_session(ImportSession& session) {
  const ExchangeRun& run = exchange_run();
  ImportWork& defaults = session.defaults;
  defaults = ImportWork{};
  defaults.sysop_name_buffer = run.sysop_name_buffer;
  defaults.sysop_fingerprint = name_fingerprint(run.sysop_name_buffer);
  if (run.settings.import_age_limit() > 0) {
    defaults.cutoff_date = cutoff_date_for(run.settings.import_age_limit());
    defaults.cutoff_in_force = true;
  }
}

FileImport import_conference_file(ImportSession& session,
                                  const std::string& incoming_name, std::string_view name,
                                  bool move_pointers) {
  const ConferenceTable& conferences = conference_table();
  bool taken = false, kept = false;
  for (const std::size_t j : conferences.find(name)) {
    const ConferenceEntry& conference = conferences.entry(j);
    if (!conference.exchanged() || !file_exists(conference.base_path())) continue;
    const std::string padded = padded_conference_name(conference.name());
    display(padded + "  : ");
    ImportWork work = session.defaults;
    if (!import_into_base(incoming_name, conference, session, work, move_pointers)) {
      newline();
      kept = true;
      continue;
    }
    taken = true;
    display_line(result_text(work));
    log_line("Messages Imported from " + padded + " = " + std::to_string(work.imported),
             false);
  }
  if (kept) return FileImport::kKept;
  return taken ? FileImport::kTaken : FileImport::kNoBase;
}

void import_directory(ImportSession& session, const std::string& directory,
                      std::string_view code, bool move_pointers) {
  std::vector<DirEntry> found;
  dir_search(directory + "*.*",
             kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory |
                 kAttrArchive,
             found);
  const std::string own(code);
  for (const DirEntry& entry : found) {
    if (entry.name == own + ".OUT" || entry.name == own + ".IN" ||
        entry.name == own + ".FIL") {
      continue;
    }
    // Every base of the name takes the file in; it goes once the last has.
    const std::string incoming_name = directory + entry.name;
    if (import_conference_file(session, incoming_name, entry.name, move_pointers) ==
        FileImport::kTaken) {
      dos_delete(incoming_name);
    }
  }
}

void merge_incoming_mail() {
  if (transfer_state().oversize) return;
  const ExchangeRun& run = exchange_run();
  ImportSession session;
  start_import_session(session);
  display_line("Importing Conference:  ");
  import_directory(session, run.settings.work_directory(), caller_code(), true);
  update_registry(run.network_directory, caller_code());
}

}  // namespace kelvarn

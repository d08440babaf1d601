// The catalog of a message base: a file beside it (base path + ".KVX") that
// holds what export and import need to know about the messages already in the
// base, so that an exchange reads only the messages it carries, however large
// the base. Per message, as the base walk finds it (base_walk.h): where its
// header is, its number, fingerprint, content digest, date, status and the
// fingerprint of its to name; and tables by fingerprint, digest and number.
//
// The catalog is checked against the base before each use (sizes, the header's
// low number and active count, the contents of its first and last message and
// of its last block). A base that other programs appended to is caught up from
// where the catalog left it; one that was rebuilt, packed or cut, or a catalog
// that is missing, damaged or from an unfinished write, is read again whole.
// A catalog that cannot be written is kept in memory for the run.
//
// File: a 128-byte header, the first entry of each fingerprint (65,536 x 4
// bytes), the entries (32 bytes each), the digest table (16-byte slots), the
// number table (8-byte slots), a checksum per 4 KiB page of these, then the
// entries added since the entries region was written: first those the tables
// already name (a large append puts its entries into the tables' free slots,
// up to three quarters full), then those read into memory at open. The header
// goes last: until it is written, the file describes what it described before,
// or (while everything is written again or tables are changed in place)
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msgbase/fingerprint.h"
#include "msgbase/first_index.h"
#include "msgbase/message_buffer.h"
#include "platform/update_guard.h"
#include "support/byte_record.h"
#include "support/mbf.h"
#include "support/record_file.h"

namespace kelvarn {

// One message as its 32 bytes: header record (u32), number (4 bytes as in the
// header), digest (u64), date (8), fingerprint (u16), to-name fingerprint
// (u16), status, block count, and a CRC-16 of the 30 bytes before it.
class CatalogEntry : public ByteRecord<32> {
 public:
  CatalogEntry() = default;
  // The message in `message` (header normalised, block 2 its first body block).
  CatalogEntry(const MessageBuffer& message, std::uint32_t header_record);
  // The same, its message_digest known already.
  CatalogEntry(const MessageBuffer& message, std::uint32_t header_record,
               std::uint64_t digest);

  std::uint32_t header_record() const;
  MbfSingle message_number() const;
  std::uint64_t digest() const;
  std::string_view date() const;
  Fingerprint fingerprint() const;
  Fingerprint to_fingerprint() const;
  char status() const;
  std::uint8_t block_count() const;
  // The CRC matches: the bytes are as written.
  bool intact() const;
};

class MessageCatalog {
 public:
  MessageCatalog() = default;
  ~MessageCatalog();
  MessageCatalog(const MessageCatalog&) = delete;
  MessageCatalog& operator=(const MessageCatalog&) = delete;

  enum class Use {
    kUpdate,     // the door's: kept up to date on disk
    kReadWhole,  // the door's, the base read again whole whatever the file holds
    kInspect,    // the sysop's check: the file is only read
  };
  // Takes the catalog of the base at `base_path`, whose message file is open
  // in `base` (and stays open while the catalog is), for the step: holds its
  // update guard until close, checks it and brings it up to date (a base read
  // whole is written at once, messages caught up at save).
  void open(std::string_view base_path, RecordFile& base,
            std::string_view sysop_name_buffer, Use use = Use::kUpdate);
  // The sysop name the catalog of the base was written with; "" when there is
  // no finished catalog.
  static std::string sysop_of(std::string_view base_path);
  // Writes what changed since open, with the base's present size and header;
  // then lets go.
  void save(RecordFile& base);
  void close();

  // Messages known, entry 1 first in the base's order.
  std::size_t count() const { return main_count_ + indexed_ + added_.size(); }
  // The walk found only what the export's scan finds (WalkEnd::regular).
  bool regular() const { return regular_; }
  // Message numbers rise from entry to entry.
  bool ascending() const { return ascending_; }
  // The base was read whole at this open, or caught up with messages other
  // programs appended.
  bool read_whole() const { return read_whole_; }
  bool caught_up() const { return caught_up_; }
  // Messages the file held at open (the others were caught up).
  std::size_t count_on_disk() const { return count_on_disk_; }
  // The file met bytes that disagree with each other or with the base, even
  // after the base was read again whole (a read error).
  bool damaged() const { return damaged_; }
  // Reading the base again flushed what the caller had written to it, and
  // that write came out short.
  bool base_flush_failed() const { return base_flush_failed_; }

  // The lookups check what they read. When the file turns out damaged, the
  // base is read again whole (its file position kept) and the lookup answered
  // from that; entry numbers stay the same.
  // Entry i, 1 <= i <= count().
  CatalogEntry entry(std::size_t i);
  // The first entry with this fingerprint; 0 when there is none.
  std::size_t find_fingerprint(Fingerprint fingerprint);
  // Whether an entry has this digest.
  bool contains_digest(std::uint64_t digest);
  // Every entry whose number equals `number` as a number, in no set order.
  void each_with_number(double number,
                        const std::function<void(std::size_t entry)>& each);
  // With ascending(): the first entry numbered above `number`, count() + 1
  // when there is none.
  std::size_t first_above(double number);
  // The caller found the base disagreeing with an entry: read again whole.
  void contradicted();
  // About `lookups` lookups are to come: when they would touch most of the
  // tables, the tables are read and checked in one go.
  void expect_lookups(std::size_t lookups);

  // Adds the entry of a message appended at the end of the base (its header
  // normalised).
  void append(const CatalogEntry& entry);
  // Starts fetching what contains_digest(digest) looks at first, for a
  // lookup a while later.
  void prefetch_digest(std::uint64_t digest) const;
  // Starts fetching the slot append(entry) takes in the added entries'
  // fingerprint table, which the lookups before it did not touch: asked for
  // before the message is written, it is there when the entry is added.
  void prefetch_append(const CatalogEntry& entry) const;

 private:
  struct Header;

  bool usable_header(const Header& header, RecordFile& base);
  void read_again(RecordFile& base);
  bool catch_up(RecordFile& base, const MbfSingle& active_before);
  void add_entry(const CatalogEntry& entry);
  // The added entries into added_by_number_: only lookups by number (the
  // export's) need them, not the import that adds them.
  void number_added();
  void fill_header(Header& header, RecordFile& base) const;
  bool write_all(const std::vector<CatalogEntry>& entries, const Header& filled);
  void write_added(const Header& filled);
  bool index_added(const Header& filled);
  bool read_tables_whole();
  void set_regions(std::size_t main_count, int table_bits);
  bool read_at(std::uint64_t offset, void* dest, std::size_t count) const;
  bool write_at(std::uint64_t offset, const void* src, std::size_t count);
  bool read_checked(std::uint64_t offset, void* dest, std::size_t count) const;
  bool heal();
  CatalogEntry entry_once(std::size_t i) const;
  std::size_t find_fingerprint_once(Fingerprint fingerprint) const;
  bool contains_digest_once(std::uint64_t digest) const;
  void each_with_number_once(std::uint32_t key, std::vector<std::size_t>& found) const;
  void forget_added();
  void forget_contents();

  std::string path_;
  std::string sysop_;
  int handle_ = -1;  // -1: the catalog lives in memory only
  RecordFile* base_ = nullptr;
  bool inspect_ = false;
  std::unique_ptr<UpdateGuard> guard_;

  // Entries 1 to main_count_ are in the file with their tables, of
  // 2^table_bits_ slots each; the next indexed_ follow them in the file and
  // are in the tables too; the added ones follow in memory, and in the file up
  // to added_on_disk_.
  std::size_t main_count_ = 0;
  std::size_t indexed_ = 0;
  int table_bits_ = 0;
  std::uint64_t digests_at_ = 0, numbers_at_ = 0, sums_at_ = 0, added_at_ = 0;
  std::vector<CatalogEntry> added_;
  std::size_t added_on_disk_ = 0;
  std::vector<std::uint32_t> added_first_by_fingerprint_;
  FirstIndex added_digests_;
  std::unordered_multimap<std::uint32_t, std::uint32_t> added_by_number_;
  std::size_t numbered_ = 0;  // added_[0, numbered_) are in added_by_number_
  // The checked regions read whole (expect_lookups) with their sums, or empty.
  std::vector<std::uint8_t> whole_;
  std::vector<std::uint8_t> whole_sums_;
  // Pages read_checked has checked, by number.
  mutable std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> pages_;

  std::uint32_t next_walk_ = 1;
  bool regular_ = true;
  bool ascending_ = true;
  mutable bool damaged_ = false;
  bool healed_ = false;  // read again after damage once already
  bool base_flush_failed_ = false;
  bool changed_ = false;     // save has something to write
  bool misaligned_ = false;  // messages were appended where the walk does not look
  bool read_whole_ = false;
  bool caught_up_ = false;
  std::size_t count_on_disk_ = 0;
};

}  // namespace kelvarn

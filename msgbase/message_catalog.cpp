#include "msgbase/message_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "msgbase/base_header.h"
#include "msgbase/base_walk.h"
#include "msgbase/crc16.h"
#include "msgbase/message_contents.h"
#include "platform/file_handle.h"

namespace kelvarn {

namespace {

constexpr std::string_view kMagic("KVXCAT1\0", 8);
constexpr std::size_t kHeaderSize = 128;
constexpr std::uint64_t kFingerprintTableAt = kHeaderSize;
constexpr std::uint64_t kEntriesAt = kFingerprintTableAt + (std::uint64_t{1} << 16) * 4;
constexpr std::size_t kDigestSlot = 16;  // digest, entry, 4 spare bytes
constexpr std::size_t kNumberSlot = 8;   // number key, entry
constexpr int kFewestTableBits = 6;
// Entries added after the tables were written are read into memory at every
// open; past this many, they go into the tables in place while these stay at
// most three quarters full, else everything is written again with new tables.
constexpr std::size_t kMostAdded = 4096;
constexpr std::uint32_t kRegular = 1, kAscending = 2;

std::uint32_t get32(const std::uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}
void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t get64(const std::uint8_t* at) {
  return get32(at) | (std::uint64_t{get32(at + 4)} << 32);
}
void put64(std::uint8_t* at, std::uint64_t value) {
  put32(at, static_cast<std::uint32_t>(value));
  put32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

// Equal numbers give equal keys: message numbers are single-precision values,
// so the float's bits name them exactly (-0 is 0).
std::uint32_t number_key(double number) {
  float value = static_cast<float>(number);
  if (value == 0) value = 0;
  std::uint32_t key;
  std::memcpy(&key, &value, sizeof key);
  return key;
}

std::size_t home(std::uint64_t key, int bits) {
  key ^= key >> 32;
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// A stored digest is never 0, so that a slot's entry alone tells whether it is used.
std::uint64_t stored_digest(std::uint64_t digest) {
  return digest == 0 ? 1 : digest;
}

// The regions from the fingerprint table to the number table are checked a
// page at a time: a page's checksum is kept in the region after them.
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kMostPagesKept = 2048;  // 8 MiB
std::uint64_t page_count(std::uint64_t sums_at) {
  return (sums_at - kFingerprintTableAt + kPageSize - 1) / kPageSize;
}

// A word at a time: every page a lookup touches is held against its sum.
std::uint64_t bytes_digest(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ count;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h ^ (h >> 32);
}

std::uint64_t base_blocks(RecordFile& base) {
  rec_seek_end(base);
  return rec_position(base);
}

// The first free slot from `start` on in a table of 2^bits slots of
// `slot_size` bytes at `table` (an offset into `image`), a slot being free
// while its ordinal, `ordinal_at` bytes in, is 0; std::nullopt when
// `already(slot)` says a slot on the way holds the key.
template <typename Already>
std::optional<std::size_t> free_slot(const std::uint8_t* image, std::size_t table,
                                     std::size_t slot_size, std::size_t ordinal_at,
                                     std::size_t start, int bits, Already already) {
  const std::size_t slots = std::size_t{1} << bits;
  for (std::size_t s = start;; s = (s + 1) & (slots - 1)) {
    const std::size_t slot = table + s * slot_size;
    if (get32(image + slot + ordinal_at) == 0) return slot;
    if (already(slot)) return std::nullopt;
  }
}

// Enters one entry under `ordinal` into the fingerprint, digest and number
// tables of `image` (the checked regions from the fingerprint table on; the
// tables' offsets are taken from its start). Every write goes through
// `writable(offset)`, so that a caller can note the page it changes.
template <typename Writable>
void place_entry(const CatalogEntry& e, std::uint32_t ordinal, const std::uint8_t* image,
                 int bits, std::size_t digests, std::size_t numbers, Writable writable) {
  const std::size_t first = 4 * std::size_t{e.fingerprint()};
  if (get32(image + first) == 0) put32(writable(first), ordinal);
  const std::uint64_t digest = stored_digest(e.digest());
  // The first entry of the digest stays.
  if (const auto slot =
          free_slot(image, digests, kDigestSlot, 8, home(digest, bits), bits,
                    [&](std::size_t at) { return get64(image + at) == digest; })) {
    std::uint8_t* free = writable(*slot);
    put64(free, digest);
    put32(free + 8, ordinal);
  }
  const std::uint32_t key = number_key(mbf_to_number(e.message_number()));
  std::uint8_t* free =
      writable(*free_slot(image, numbers, kNumberSlot, 4, home(key, bits), bits,
                          [](std::size_t) { return false; }));
  put32(free, key);
  put32(free + 4, ordinal);
}

// Far enough for the slots of an entry to arrive from memory while the
// entries before it go in.
constexpr std::size_t kFetchAhead = 8;

// Enters `entries` under the ordinals from `first_ordinal` on, as place_entry
// does one by one. The three slots of an entry a few on are fetched while the
// earlier ones go in: in tables larger than the cache, entry after entry would
// otherwise wait on memory three times.
template <typename Writable>
void place_entries(std::span<const CatalogEntry> entries, std::uint32_t first_ordinal,
                   const std::uint8_t* image, int bits, std::size_t digests,
                   std::size_t numbers, Writable writable) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + kFetchAhead < entries.size()) {
      const CatalogEntry& e = entries[i + kFetchAhead];
      __builtin_prefetch(image + 4 * std::size_t{e.fingerprint()});
      __builtin_prefetch(image + digests +
                         kDigestSlot * home(stored_digest(e.digest()), bits));
      __builtin_prefetch(image + numbers +
                         kNumberSlot *
                             home(number_key(mbf_to_number(e.message_number())), bits));
    }
    place_entry(entries[i], static_cast<std::uint32_t>(first_ordinal + i), image, bits,
                digests, numbers, writable);
  }
}

}  // namespace

// The catalog's first 128 bytes: what the base looked like when it was written
// and where the regions are.
struct MessageCatalog::Header {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  std::uint32_t covered_blocks() const { return get32(&bytes[8]); }
  std::uint32_t next_walk() const { return get32(&bytes[12]); }
  std::uint32_t main_count() const { return get32(&bytes[16]); }
  std::uint32_t added_count() const { return get32(&bytes[20]); }
  std::uint32_t indexed_count() const { return get32(&bytes[84]); }
  int table_bits() const { return static_cast<int>(get32(&bytes[24])); }
  std::uint32_t flags() const { return get32(&bytes[28]); }
  MbfSingle low_number() const { return mbf_at(&bytes[32]); }
  MbfSingle active_count() const { return mbf_at(&bytes[36]); }
  std::uint64_t last_block_digest() const { return get64(&bytes[40]); }
  std::uint64_t file_size() const { return get64(&bytes[48]); }
  std::string_view sysop() const {
    return {reinterpret_cast<const char*>(&bytes[56]), kNameWidth};
  }
  std::uint64_t checksum() const { return get64(&bytes[120]); }

  std::uint64_t computed_checksum() const { return bytes_digest(bytes.data(), 120); }
  std::uint64_t digests_at() const {
    return kEntriesAt + std::uint64_t{main_count()} * 32;
  }
  std::uint64_t numbers_at() const {
    return digests_at() + (std::uint64_t{kDigestSlot} << table_bits());
  }
  std::uint64_t sums_at() const {
    return numbers_at() + (std::uint64_t{kNumberSlot} << table_bits());
  }
  std::uint64_t added_at() const { return sums_at() + 8 * page_count(sums_at()); }
  bool valid() const {
    return std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) == 0 &&
           checksum() == computed_checksum() && table_bits() >= kFewestTableBits &&
           table_bits() < 32;
  }
};

// ---- entries

CatalogEntry::CatalogEntry(const MessageBuffer& message, std::uint32_t header_record)
    : CatalogEntry(message, header_record, message_digest(message)) {}

CatalogEntry::CatalogEntry(const MessageBuffer& message, std::uint32_t header_record,
                           std::uint64_t digest) {
  const MessageHeaderView header = message.header();
  std::uint8_t* b = bytes_.data();
  put32(b, header_record);
  const MbfSingle number = header.message_number();
  std::copy(number.begin(), number.end(), b + 4);
  put64(b + 8, digest);
  std::memcpy(b + 16, header.date().data(), kDateWidth);
  const Fingerprint own = message_fingerprint(message);
  const Fingerprint to = name_fingerprint(header.to_name());
  b[24] = static_cast<std::uint8_t>(own);
  b[25] = static_cast<std::uint8_t>(own >> 8);
  b[26] = static_cast<std::uint8_t>(to);
  b[27] = static_cast<std::uint8_t>(to >> 8);
  b[28] = static_cast<std::uint8_t>(header.status());
  b[29] = header.block_count();
  // Inverted, so that zeroed bytes are no intact entry.
  const std::uint16_t crc = chain_crc(0, b, 30) ^ 0xFFFF;
  b[30] = static_cast<std::uint8_t>(crc);
  b[31] = static_cast<std::uint8_t>(crc >> 8);
}

std::uint32_t CatalogEntry::header_record() const {
  return get32(bytes_.data());
}
MbfSingle CatalogEntry::message_number() const {
  return mbf_at(bytes_.data() + 4);
}
std::uint64_t CatalogEntry::digest() const {
  return get64(bytes_.data() + 8);
}
std::string_view CatalogEntry::date() const {
  return {reinterpret_cast<const char*>(bytes_.data() + 16), kDateWidth};
}
Fingerprint CatalogEntry::fingerprint() const {
  return static_cast<Fingerprint>(bytes_[24] | (bytes_[25] << 8));
}
Fingerprint CatalogEntry::to_fingerprint() const {
  return static_cast<Fingerprint>(bytes_[26] | (bytes_[27] << 8));
}
char CatalogEntry::status() const {
  return static_cast<char>(bytes_[28]);
}
std::uint8_t CatalogEntry::block_count() const {
  return bytes_[29];
}
bool CatalogEntry::intact() const {
  const std::uint16_t crc = chain_crc(0, bytes_.data(), 30) ^ 0xFFFF;
  return bytes_[30] == (crc & 0xFF) && bytes_[31] == (crc >> 8);
}

// ---- the file

MessageCatalog::~MessageCatalog() {
  close();
}

void MessageCatalog::forget_added() {
  whole_.clear();
  whole_sums_.clear();
  added_.clear();
  added_on_disk_ = 0;
  added_first_by_fingerprint_.clear();
  added_digests_.clear();
  added_by_number_.clear();
  numbered_ = 0;
  pages_.clear();
}

void MessageCatalog::forget_contents() {
  forget_added();
  set_regions(0, 0);
  indexed_ = 0;
  next_walk_ = 1;
  regular_ = ascending_ = true;
  damaged_ = healed_ = changed_ = misaligned_ = read_whole_ = caught_up_ = false;
  count_on_disk_ = 0;
}

void MessageCatalog::close() {
  guard_.reset();
  if (handle_ >= 0) file_close(handle_);
  handle_ = -1;
  base_ = nullptr;
  inspect_ = false;
  base_flush_failed_ = false;
  forget_contents();
}

bool MessageCatalog::read_at(std::uint64_t offset, void* dest, std::size_t count) const {
  if (file_seek(handle_, static_cast<std::int64_t>(offset), kSeekStart) < 0) return false;
  return file_read(handle_, dest, count) == static_cast<long>(count);
}

bool MessageCatalog::write_at(std::uint64_t offset, const void* src, std::size_t count) {
  if (file_seek(handle_, static_cast<std::int64_t>(offset), kSeekStart) < 0) return false;
  return file_write(handle_, src, count) == static_cast<long>(count);
}

void MessageCatalog::set_regions(std::size_t main_count, int table_bits) {
  main_count_ = main_count;
  table_bits_ = table_bits;
  Header header;
  put32(header.bytes.data() + 16, static_cast<std::uint32_t>(main_count));
  put32(header.bytes.data() + 24, static_cast<std::uint32_t>(table_bits));
  digests_at_ = header.digests_at();
  numbers_at_ = header.numbers_at();
  sums_at_ = header.sums_at();
  added_at_ = header.added_at();
}

// `count` bytes of the checked regions from `offset`, each page they touch
// read whole and held against its checksum. False, with the catalog marked
// damaged, when a page does not match.
void MessageCatalog::expect_lookups(std::size_t lookups) {
  if (main_count_ == 0 || !whole_.empty()) return;
  if (2 * lookups < page_count(sums_at_)) return;
  if (!read_tables_whole()) heal();
}

// The checked regions and their sums into whole_ and whole_sums_; false, with
// the catalog marked damaged, when a page does not match its sum.
bool MessageCatalog::read_tables_whole() {
  if (!whole_.empty()) return true;
  const std::uint64_t pages = page_count(sums_at_);
  whole_.resize(sums_at_ - kFingerprintTableAt);
  whole_sums_.resize(8 * pages);
  bool sound = read_at(kFingerprintTableAt, whole_.data(), whole_.size()) &&
               read_at(sums_at_, whole_sums_.data(), whole_sums_.size());
  for (std::uint64_t page = 0; sound && page < pages; ++page) {
    const std::size_t size =
        std::min<std::size_t>(kPageSize, whole_.size() - page * kPageSize);
    sound = get64(&whole_sums_[8 * page]) ==
            bytes_digest(whole_.data() + page * kPageSize, size);
  }
  if (sound) return true;
  whole_.clear();
  whole_sums_.clear();
  damaged_ = true;
  return false;
}

bool MessageCatalog::read_checked(std::uint64_t offset, void* dest,
                                  std::size_t count) const {
  auto* out = static_cast<std::uint8_t*>(dest);
  if (!whole_.empty()) {
    std::memcpy(out, whole_.data() + (offset - kFingerprintTableAt), count);
    return true;
  }
  while (count > 0) {
    const std::uint64_t page = (offset - kFingerprintTableAt) / kPageSize;
    auto found = pages_.find(page);
    if (found == pages_.end()) {
      const std::uint64_t at = kFingerprintTableAt + page * kPageSize;
      const std::size_t size =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, sums_at_ - at));
      std::vector<std::uint8_t> bytes(size);
      std::uint8_t sum[8];
      if (!read_at(at, bytes.data(), size) || !read_at(sums_at_ + 8 * page, sum, 8) ||
          get64(sum) != bytes_digest(bytes.data(), size)) {
        damaged_ = true;
        return false;
      }
      // The pages checked are kept: a large import or export touches many
      // pages many times, a small one few pages.
      if (pages_.size() >= kMostPagesKept) pages_.clear();
      found = pages_.emplace(page, std::move(bytes)).first;
    }
    const std::size_t within =
        static_cast<std::size_t>(offset - kFingerprintTableAt - page * kPageSize);
    const std::size_t n = std::min(count, found->second.size() - within);
    std::memcpy(out, found->second.data() + within, n);
    out += n;
    offset += n;
    count -= n;
  }
  return true;
}

void MessageCatalog::open(std::string_view base_path, RecordFile& base,
                          std::string_view sysop_name_buffer, Use use) {
  close();
  base_ = &base;
  inspect_ = use == Use::kInspect;
  path_ = std::string(base_path) + ".KVX";
  sysop_.assign(sysop_name_buffer.substr(0, kNameWidth));
  sysop_.resize(kNameWidth, ' ');
  handle_ =
      use == Use::kInspect ? file_open(path_, kAccessRead) : file_open_or_create(path_);
  if (handle_ < 0) handle_ = -1;
  if (handle_ >= 0) guard_ = std::make_unique<UpdateGuard>(path_);

  Header header;
  const bool usable = use != Use::kReadWhole && handle_ >= 0 &&
                      read_at(0, header.bytes.data(), kHeaderSize) &&
                      usable_header(header, base);
  // A catalog that is only inspected is read again whole in memory.
  if (use == Use::kInspect && !usable) {
    guard_.reset();
    if (handle_ >= 0) file_close(handle_);
    handle_ = -1;
  }
  if (!usable) {
    read_again(base);
    return;
  }
  set_regions(header.main_count(), header.table_bits());
  indexed_ = header.indexed_count();
  next_walk_ = header.next_walk();
  regular_ = (header.flags() & kRegular) != 0;
  ascending_ = (header.flags() & kAscending) != 0;
  std::vector<CatalogEntry> added(header.added_count());
  if (!added.empty() && !read_at(added_at_ + indexed_ * CatalogEntry::kSize, added.data(),
                                 added.size() * CatalogEntry::kSize)) {
    read_again(base);
    return;
  }
  for (const CatalogEntry& e : added) {
    if (!e.intact()) {
      read_again(base);
      return;
    }
    add_entry(e);
  }
  added_on_disk_ = added_.size();
  count_on_disk_ = count();
  if (!catch_up(base, header.active_count()) || damaged_) read_again(base);
}

std::string MessageCatalog::sysop_of(std::string_view base_path) {
  const int handle = file_open(std::string(base_path) + ".KVX", kAccessRead);
  if (handle < 0) return "";
  Header header;
  const bool read = file_read(handle, header.bytes.data(), kHeaderSize) ==
                    static_cast<long>(kHeaderSize);
  file_close(handle);
  return read && header.valid() ? std::string(header.sysop()) : "";
}

// The header describes a finished catalog of this base as it still begins.
bool MessageCatalog::usable_header(const Header& header, RecordFile& base) {
  if (!header.valid() || header.sysop() != sysop_) return false;
  if (file_seek(handle_, 0, kSeekEnd) != static_cast<std::int64_t>(header.file_size()))
    return false;
  const std::uint64_t blocks = base_blocks(base);
  if (blocks < header.covered_blocks() || header.covered_blocks() == 0) return false;
  BaseHeader now;
  rec_seek(base, 0);
  rec_read(base, now.bytes().data());
  if (rec_status() || now.low_message_number() != header.low_number()) return false;
  // The first and the last message still are what the catalog says (but for
  // the status, which the host changes in place when a message is read), and
  // so is the last block the catalog covered.
  const std::size_t total =
      std::size_t{header.main_count()} + header.indexed_count() + header.added_count();
  MessageBuffer buffer;
  for (const std::size_t i : {std::size_t{1}, total}) {
    if (total == 0) break;
    CatalogEntry e;
    const std::uint64_t at =
        i <= header.main_count()
            ? kEntriesAt + (i - 1) * CatalogEntry::kSize
            : header.added_at() + (i - 1 - header.main_count()) * CatalogEntry::kSize;
    if (!read_at(at, e.bytes().data(), CatalogEntry::kSize) || !e.intact()) return false;
    rec_seek(base, e.header_record());
    if (rec_read_many(base, buffer.block(1), 2) != 2) return false;
    normalise_header(buffer.header(), sysop_);
    buffer.header().set_status(e.status());
    if (CatalogEntry(buffer, e.header_record()).bytes() != e.bytes()) return false;
  }
  if (header.covered_blocks() >= 2) {
    std::array<std::uint8_t, kBlockSize> last;
    rec_seek(base, header.covered_blocks() - 1);
    rec_read(base, last.data());
    if (rec_status() ||
        bytes_digest(last.data(), kBlockSize) != header.last_block_digest())
      return false;
  }
  return true;
}

// Messages appended to the base since the catalog was written. False when the
// base's active count does not follow: a message was deleted or restored in
// place, or the base was rebuilt.
bool MessageCatalog::catch_up(RecordFile& base, const MbfSingle& active_before) {
  MessageBuffer buffer;
  std::size_t found = 0;
  const WalkEnd end =
      walk_base_messages(base, buffer, sysop_, next_walk_,
                         [&](const MessageBuffer& message, std::uint32_t record) {
                           add_entry(CatalogEntry(message, record));
                           ++found;
                         });
  BaseHeader now;
  rec_seek(base, 0);
  rec_read(base, now.bytes().data());
  if (rec_status() ||
      mbf_to_number(now.active_message_count()) != mbf_to_number(active_before) + found)
    return false;
  regular_ = regular_ && end.regular;
  if (found > 0 || end.next != next_walk_) {
    changed_ = true;
    caught_up_ = true;
  }
  next_walk_ = end.next;
  return true;
}

void MessageCatalog::read_again(RecordFile& base) {
  forget_contents();
  read_whole_ = true;
  changed_ = true;
  std::vector<CatalogEntry> entries;
  MessageBuffer buffer;
  double last = -INFINITY;
  const WalkEnd end = walk_base_messages(
      base, buffer, sysop_, 1, [&](const MessageBuffer& message, std::uint32_t record) {
        entries.emplace_back(message, record);
        const double number = mbf_to_number(message.header().message_number());
        if (!(number > last)) ascending_ = false;
        last = number;
      });
  next_walk_ = end.next;
  regular_ = end.regular;
  if (handle_ >= 0 && !inspect_) {
    Header header;
    fill_header(header, base);
    if (write_all(entries, header)) {
      changed_ = false;
      return;
    }
  }
  // No catalog on disk: the run keeps it in memory.
  for (const CatalogEntry& e : entries) add_entry(e);
}

void MessageCatalog::fill_header(Header& header, RecordFile& base) const {
  std::uint8_t* b = header.bytes.data();
  std::memcpy(b, kMagic.data(), kMagic.size());
  const std::uint64_t blocks = base_blocks(base);
  put32(b + 8, static_cast<std::uint32_t>(blocks));
  put32(b + 12, next_walk_);
  put32(b + 16, static_cast<std::uint32_t>(main_count_));
  put32(b + 20, static_cast<std::uint32_t>(added_.size()));
  put32(b + 84, static_cast<std::uint32_t>(indexed_));
  put32(b + 24, static_cast<std::uint32_t>(table_bits_));
  put32(b + 28, (regular_ ? kRegular : 0) | (ascending_ ? kAscending : 0));
  BaseHeader now;
  rec_seek(base, 0);
  rec_read(base, now.bytes().data());
  const MbfSingle low = now.low_message_number(), active = now.active_message_count();
  std::copy(low.begin(), low.end(), b + 32);
  std::copy(active.begin(), active.end(), b + 36);
  if (blocks >= 2) {
    std::array<std::uint8_t, kBlockSize> last{};
    rec_seek(base, static_cast<std::uint32_t>(blocks - 1));
    rec_read(base, last.data());
    put64(b + 40, bytes_digest(last.data(), kBlockSize));
  }
  std::memcpy(b + 56, sysop_.data(), kNameWidth);
}

// Everything again, all entries in the tables: the header is first made
// invalid, then the regions are written, then the header. `filled` has the
// base's side (fill_header).
bool MessageCatalog::write_all(const std::vector<CatalogEntry>& entries,
                               const Header& filled) {
  int bits = kFewestTableBits;
  while ((std::size_t{1} << bits) < 2 * entries.size()) ++bits;
  forget_added();
  set_regions(entries.size(), bits);

  // The checked regions as one image, from the fingerprint table on.
  std::vector<std::uint8_t> image(sums_at_ - kFingerprintTableAt, 0);
  if (!entries.empty())
    std::memcpy(image.data() + (kEntriesAt - kFingerprintTableAt), entries.data(),
                entries.size() * CatalogEntry::kSize);
  const auto writable = [&](std::size_t offset) { return image.data() + offset; };
  place_entries(entries, 1, image.data(), bits, digests_at_ - kFingerprintTableAt,
                numbers_at_ - kFingerprintTableAt, writable);
  std::vector<std::uint8_t> sums(added_at_ - sums_at_);
  for (std::size_t page = 0; page * kPageSize < image.size(); ++page) {
    const std::size_t size = std::min(kPageSize, image.size() - page * kPageSize);
    put64(&sums[8 * page], bytes_digest(image.data() + page * kPageSize, size));
  }

  Header header = filled;
  put32(header.bytes.data() + 16, static_cast<std::uint32_t>(entries.size()));
  put32(header.bytes.data() + 20, 0);
  put32(header.bytes.data() + 24, static_cast<std::uint32_t>(bits));
  put32(header.bytes.data() + 84, 0);
  put64(header.bytes.data() + 48, added_at_);
  put64(header.bytes.data() + 120, header.computed_checksum());
  const std::array<std::uint8_t, kHeaderSize> invalid{};
  const bool written =
      write_at(0, invalid.data(), invalid.size()) &&
      write_at(kFingerprintTableAt, image.data(), image.size()) &&
      write_at(sums_at_, sums.data(), sums.size()) &&
      file_truncate(handle_, static_cast<std::int64_t>(added_at_)) == 0 &&
      write_at(0, header.bytes.data(), header.bytes.size());
  if (written) return true;
  // A catalog that could not be written whole stays invalid on disk; the run
  // keeps its own in memory.
  guard_.reset();
  file_close(handle_);
  handle_ = -1;
  set_regions(0, 0);
  return false;
}

void MessageCatalog::write_added(const Header& filled) {
  Header header = filled;
  put64(header.bytes.data() + 48,
        added_at_ + (indexed_ + added_.size()) * CatalogEntry::kSize);
  put64(header.bytes.data() + 120, header.computed_checksum());
  const std::size_t fresh = added_.size() - added_on_disk_;
  if (fresh > 0 &&
      !write_at(added_at_ + (indexed_ + added_on_disk_) * CatalogEntry::kSize,
                added_.data() + added_on_disk_, fresh * CatalogEntry::kSize))
    return;  // the header still describes what was there before
  if (write_at(0, header.bytes.data(), header.bytes.size()))
    added_on_disk_ = added_.size();
}

// The added entries into the tables where they stand, for an append too large
// to be read into memory at every open: the header is first made invalid, then
// the entries not yet on disk, the pages of the tables they change and the
// sums are written, then the header.
bool MessageCatalog::index_added(const Header& filled) {
  if (!read_tables_whole()) return false;
  std::vector<bool> dirty(whole_sums_.size() / 8, false);
  const auto writable = [&](std::size_t offset) {
    dirty[offset / kPageSize] = true;
    return whole_.data() + offset;
  };
  place_entries(added_, static_cast<std::uint32_t>(main_count_ + indexed_ + 1),
                whole_.data(), table_bits_, digests_at_ - kFingerprintTableAt,
                numbers_at_ - kFingerprintTableAt, writable);
  const std::array<std::uint8_t, kHeaderSize> invalid{};
  bool written = write_at(0, invalid.data(), invalid.size());
  const std::size_t fresh = added_.size() - added_on_disk_;
  if (written && fresh > 0)
    written = write_at(added_at_ + (indexed_ + added_on_disk_) * CatalogEntry::kSize,
                       added_.data() + added_on_disk_, fresh * CatalogEntry::kSize);
  // Runs of changed pages, one write each.
  for (std::size_t page = 0; written && page < dirty.size();) {
    if (!dirty[page]) {
      ++page;
      continue;
    }
    std::size_t end = page;
    for (; end < dirty.size() && dirty[end]; ++end) {
      const std::size_t size =
          std::min<std::size_t>(kPageSize, whole_.size() - end * kPageSize);
      put64(&whole_sums_[8 * end], bytes_digest(whole_.data() + end * kPageSize, size));
    }
    const std::size_t bytes =
        std::min<std::size_t>((end - page) * kPageSize, whole_.size() - page * kPageSize);
    written = write_at(kFingerprintTableAt + page * kPageSize,
                       whole_.data() + page * kPageSize, bytes);
    page = end;
  }
  const std::size_t indexed = indexed_ + added_.size();
  const std::uint64_t size = added_at_ + indexed * CatalogEntry::kSize;
  Header header = filled;
  put32(header.bytes.data() + 20, 0);
  put32(header.bytes.data() + 84, static_cast<std::uint32_t>(indexed));
  put64(header.bytes.data() + 48, size);
  put64(header.bytes.data() + 120, header.computed_checksum());
  return written && write_at(sums_at_, whole_sums_.data(), whole_sums_.size()) &&
         file_truncate(handle_, static_cast<std::int64_t>(size)) == 0 &&
         write_at(0, header.bytes.data(), header.bytes.size());
}

void MessageCatalog::save(RecordFile& base) {
  if (handle_ >= 0 && !inspect_ && changed_ && !damaged_ && !misaligned_) {
    Header header;
    fill_header(header, base);
    const std::size_t slots = std::size_t{1} << table_bits_;
    if (added_.size() > kMostAdded && main_count_ > 0 && 4 * count() <= 3 * slots) {
      index_added(header);
    } else if (added_.size() > kMostAdded) {
      std::vector<CatalogEntry> all(count());
      bool read = main_count_ == 0 ||
                  read_checked(kEntriesAt, all.data(), main_count_ * CatalogEntry::kSize);
      for (std::size_t i = main_count_ + 1; read && i <= main_count_ + indexed_; ++i) {
        all[i - 1] = entry_once(i);
        read = !damaged_;
      }
      std::copy(added_.begin(), added_.end(), all.begin() + main_count_ + indexed_);
      forget_added();  // in `all` now, and the pages kept go with it
      if (read) write_all(all, header);
    } else {
      write_added(header);
    }
  }
  close();
}

// ---- lookups

bool MessageCatalog::heal() {
  if (!damaged_ || healed_ || base_ == nullptr) return false;
  RecordFile& base = *base_;
  rec_flush(base);
  if (rec_status()) base_flush_failed_ = true;
  const std::uint32_t at = rec_position(base);
  read_again(base);
  healed_ = true;
  rec_seek(base, at);
  return true;
}

CatalogEntry MessageCatalog::entry(std::size_t i) {
  for (;;) {
    const CatalogEntry e = entry_once(i);
    if (!damaged_ || !heal()) return e;
  }
}

CatalogEntry MessageCatalog::entry_once(std::size_t i) const {
  if (i > main_count_ + indexed_) return added_[i - main_count_ - indexed_ - 1];
  CatalogEntry e;
  const bool read = i <= main_count_
                        ? read_checked(kEntriesAt + (i - 1) * CatalogEntry::kSize,
                                       e.bytes().data(), CatalogEntry::kSize)
                        : read_at(added_at_ + (i - main_count_ - 1) * CatalogEntry::kSize,
                                  e.bytes().data(), CatalogEntry::kSize);
  if (!read || !e.intact()) {
    damaged_ = true;
    return CatalogEntry();
  }
  return e;
}

void MessageCatalog::add_entry(const CatalogEntry& e) {
  if (count() > 0 && !(mbf_to_number(e.message_number()) >
                       mbf_to_number(entry_once(count()).message_number())))
    ascending_ = false;
  added_.push_back(e);
  const auto ordinal = static_cast<std::uint32_t>(count());
  if (added_first_by_fingerprint_.empty())
    added_first_by_fingerprint_.resize(1u << 16, 0);
  std::uint32_t& first = added_first_by_fingerprint_[e.fingerprint()];
  if (first == 0) first = ordinal;
  added_digests_.insert(stored_digest(e.digest()), ordinal);
}

void MessageCatalog::number_added() {
  for (; numbered_ < added_.size(); ++numbered_) {
    const auto ordinal =
        static_cast<std::uint32_t>(main_count_ + indexed_ + numbered_ + 1);
    added_by_number_.emplace(
        number_key(mbf_to_number(added_[numbered_].message_number())), ordinal);
  }
}

void MessageCatalog::append(const CatalogEntry& e) {
  // Messages appended where the walk would not look for the next header
  // (after a message cut short) are found otherwise by a full read: the
  // catalog on disk is left to be read again then.
  const std::uint32_t header_record = e.header_record();
  if (header_record != next_walk_) misaligned_ = true;
  add_entry(e);
  next_walk_ = header_record + e.block_count();
  changed_ = true;
}

void MessageCatalog::prefetch_digest(std::uint64_t digest) const {
  const std::uint64_t stored = stored_digest(digest);
  if (main_count_ > 0 && !whole_.empty())
    __builtin_prefetch(whole_.data() + (digests_at_ - kFingerprintTableAt) +
                       kDigestSlot * home(stored, table_bits_));
  added_digests_.prefetch(stored);
}

void MessageCatalog::prefetch_append(const CatalogEntry& e) const {
  if (!added_first_by_fingerprint_.empty())
    __builtin_prefetch(&added_first_by_fingerprint_[e.fingerprint()]);
}

void MessageCatalog::contradicted() {
  damaged_ = true;
  heal();
}

std::size_t MessageCatalog::find_fingerprint(Fingerprint fingerprint) {
  for (;;) {
    const std::size_t found = find_fingerprint_once(fingerprint);
    if (!damaged_ || !heal()) return damaged_ ? 0 : found;
  }
}

std::size_t MessageCatalog::find_fingerprint_once(Fingerprint fingerprint) const {
  if (main_count_ > 0) {
    std::uint8_t first[4];
    if (!read_checked(kFingerprintTableAt + 4 * std::size_t{fingerprint}, first, 4))
      return 0;
    if (const std::uint32_t ordinal = get32(first)) {
      if (ordinal > main_count_ + indexed_ ||
          entry_once(ordinal).fingerprint() != fingerprint)
        damaged_ = true;
      return ordinal;
    }
  }
  return added_first_by_fingerprint_.empty() ? 0
                                             : added_first_by_fingerprint_[fingerprint];
}

bool MessageCatalog::contains_digest(std::uint64_t digest) {
  for (;;) {
    const bool found = contains_digest_once(stored_digest(digest));
    if (!damaged_ || !heal()) return found;
  }
}

bool MessageCatalog::contains_digest_once(std::uint64_t digest) const {
  const std::size_t slots = std::size_t{1} << table_bits_;
  for (std::size_t s = home(digest, table_bits_), probed = 0;
       main_count_ > 0 && probed < slots; ++probed, s = (s + 1) & (slots - 1)) {
    std::uint8_t slot[kDigestSlot];
    if (!read_checked(digests_at_ + s * kDigestSlot, slot, kDigestSlot)) return false;
    const std::uint32_t ordinal = get32(slot + 8);
    if (ordinal == 0) break;
    if (get64(slot) == digest) {
      if (ordinal > main_count_ + indexed_ ||
          stored_digest(entry_once(ordinal).digest()) != digest)
        damaged_ = true;
      return true;
    }
  }
  return added_digests_.find(digest) != 0;
}

void MessageCatalog::each_with_number(
    double number, const std::function<void(std::size_t entry)>& each) {
  std::vector<std::size_t> found;
  for (;;) {
    found.clear();
    number_added();
    each_with_number_once(number_key(number), found);
    if (!damaged_ || !heal()) break;
  }
  if (damaged_) return;
  for (const std::size_t ordinal : found) each(ordinal);
}

void MessageCatalog::each_with_number_once(std::uint32_t key,
                                           std::vector<std::size_t>& found) const {
  const std::size_t slots = std::size_t{1} << table_bits_;
  for (std::size_t s = home(key, table_bits_), probed = 0;
       main_count_ > 0 && probed < slots; ++probed, s = (s + 1) & (slots - 1)) {
    std::uint8_t slot[kNumberSlot];
    if (!read_checked(numbers_at_ + s * kNumberSlot, slot, kNumberSlot)) return;
    const std::uint32_t ordinal = get32(slot + 4);
    if (ordinal == 0) break;
    if (get32(slot) != key) continue;
    if (ordinal > main_count_ + indexed_ ||
        number_key(mbf_to_number(entry_once(ordinal).message_number())) != key) {
      damaged_ = true;
      return;
    }
    found.push_back(ordinal);
  }
  const auto [from, to] = added_by_number_.equal_range(key);
  for (auto it = from; it != to; ++it) found.push_back(it->second);
}

std::size_t MessageCatalog::first_above(double number) {
  std::size_t low = 1, high = count() + 1;  // the answer lies in [low, high]
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (mbf_to_number(entry(mid).message_number()) > number) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

}  // namespace kelvarn

#include "msgbase/message_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "netfiles/file_report.h"
#include "platform/file_handle.h"
#include "support/dos_file.h"

namespace kelvarn {

namespace {

// The first read of an index takes this much of its end; a read that finds
// no used entry takes as much again before it, twice as much each time.
constexpr std::size_t kFirstRead = std::size_t{1} << 16;

bool used(const MbfSingle& entry) {
  return std::trunc(mbf_to_number(entry)) != 0;
}

}  // namespace

MbfSingle MessageIndex::entry(std::size_t k) const {
  return mbf_at(bytes_.data() + (k - 1) * kEntrySize - held_from_);
}

void MessageIndex::set_entry(std::size_t k, const MbfSingle& value) {
  const std::size_t at = (k - 1) * kEntrySize - held_from_;
  changed_from_ = std::min(changed_from_, at);
  if (k > entry_count()) {
    const std::size_t whole = (entry_count() + 1 - first_held()) * kEntrySize;
    changed_from_ = std::min(changed_from_, whole);
    bytes_.resize(whole);
    bytes_.resize(at + kEntrySize, 0);
  }
  std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

bool load_message_index(std::string_view base_path, MessageIndex& index) {
  release_message_index(index);
  index.name_ = std::string(base_path) + ".NDX";
  const int handle = dos_open(index.name_, kAccessReadWrite);
  if (handle < 0) {
    report_file_trouble("Unable to Open", index.name_, dos_file_state().last_error);
    return false;
  }
  const std::int64_t size = dos_seek(handle, 0, kSeekEnd);
  bool read = size >= 0;
  // Read backwards in growing steps until the bytes held begin with (or
  // before) a used entry; `from` stays on an entry's first byte. Bytes at the
  // end that make no whole entry are held too.
  std::size_t from = read ? static_cast<std::size_t>(size) : 0;
  from -= from % MessageIndex::kEntrySize;
  std::vector<std::uint8_t> held(read ? static_cast<std::size_t>(size) - from : 0);
  read =
      read && (held.empty() || (dos_seek(handle, static_cast<std::int64_t>(from),
                                         kSeekStart) == static_cast<std::int64_t>(from) &&
                                dos_read_block(handle, held.data(), held.size()) ==
                                    static_cast<long>(held.size())));
  for (std::size_t step = kFirstRead; read && from > 0; step *= 2) {
    const std::size_t before = std::min(step, from);
    std::vector<std::uint8_t> bytes(before + held.size());
    read = dos_seek(handle, static_cast<std::int64_t>(from - before), kSeekStart) ==
               static_cast<std::int64_t>(from - before) &&
           dos_read_block(handle, bytes.data(), before) == static_cast<long>(before);
    std::copy(held.begin(), held.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(before));
    held.swap(bytes);
    from -= before;
    bool found = false;
    for (std::size_t at = 0; at + MessageIndex::kEntrySize <= before && !found;
         at += MessageIndex::kEntrySize)
      found = used(mbf_at(held.data() + at));
    if (found) break;
  }
  if (!read) {
    // The services above have shown their DOS error line already.
    dos_close(handle);
    report_file_trouble("Unable to Read", index.name_, 0);
    return false;
  }
  index.handle_ = handle;
  index.held_from_ = from;
  index.bytes_.swap(held);
  index.changed_from_ = index.bytes_.size();
  return true;
}

std::size_t last_used_index_entry(const MessageIndex& index) {
  // The index is held from its last used entry on, or whole.
  std::size_t k = index.entry_count();
  while (k >= index.first_held() && !used(index.entry(k))) --k;
  return k >= index.first_held() ? k : 0;
}

std::uint32_t index_entry_record(const MbfSingle& entry) {
  const double block = std::fabs(std::trunc(mbf_to_number(entry)));
  // A damaged entry may hold any exponent; beyond the record numbers a file can
  // have, it names no record (and must not be cast out of range).
  constexpr auto kNoRecord = std::numeric_limits<std::uint32_t>::max();
  if (block > static_cast<double>(kNoRecord)) return kNoRecord;
  return static_cast<std::uint32_t>(block) - 1;
}

bool save_message_index(MessageIndex& index) {
  if (!index.loaded()) return false;
  const std::size_t from = std::min(index.changed_from_, index.bytes_.size());
  const std::size_t count = index.bytes_.size() - from;
  const auto at = static_cast<std::int64_t>(index.held_from_ + from);
  const bool written =
      count == 0 || (dos_seek(index.handle_, at, kSeekStart) == at &&
                     dos_write_block(index.handle_, index.bytes_.data() + from, count) ==
                         static_cast<long>(count));
  if (!written) report_file_trouble("Unable to Write", index.name_, 0);
  if (written) index.changed_from_ = index.bytes_.size();
  return written;
}

void release_message_index(MessageIndex& index) {
  if (index.loaded()) dos_close(index.handle_);
  index.handle_ = -1;
  index.held_from_ = 0;
  index.bytes_.clear();
  index.bytes_.shrink_to_fit();
}

}  // namespace kelvarn

#include "msgbase/message_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "netfiles/file_report.h"
#include "platform/file_handle.h"
#include "support/dos_file.h"

namespace kelvarn {

MbfSingle MessageIndex::entry(std::size_t k) const {
  return mbf_at(bytes_.data() + (k - 1) * kEntrySize);
}

void MessageIndex::set_entry(std::size_t k, const MbfSingle& value) {
  changed_from_ = std::min(changed_from_, (k - 1) * kEntrySize);
  if (k > entry_count()) {
    changed_from_ = std::min(changed_from_, entry_count() * kEntrySize);
    bytes_.resize(entry_count() * kEntrySize);
    bytes_.resize(k * kEntrySize, 0);
  }
  std::copy(value.begin(), value.end(), bytes_.begin() + (k - 1) * kEntrySize);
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
  long read = 0;
  if (size >= 0 && dos_seek(handle, 0, kSeekStart) == 0) {
    index.bytes_.resize(static_cast<std::size_t>(size));
    read =
        size == 0 ? 0 : dos_read_block(handle, index.bytes_.data(), index.bytes_.size());
  }
  if (size < 0 || read != size) {
    // The services above have shown their DOS error line already.
    dos_close(handle);
    index.bytes_.clear();
    report_file_trouble("Unable to Read", index.name_, 0);
    return false;
  }
  index.handle_ = handle;
  index.changed_from_ = index.bytes_.size();
  return true;
}

std::size_t last_used_index_entry(const MessageIndex& index) {
  std::size_t k = index.entry_count();
  while (k > 0 && std::trunc(mbf_to_number(index.entry(k))) == 0) --k;
  return k;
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
  // A large base's index is megabytes, of which an import changes the end.
  const std::size_t from = std::min(index.changed_from_, index.bytes_.size());
  const std::size_t count = index.bytes_.size() - from;
  const bool written =
      count == 0 || (dos_seek(index.handle_, static_cast<std::int64_t>(from),
                              kSeekStart) == static_cast<std::int64_t>(from) &&
                     dos_write_block(index.handle_, index.bytes_.data() + from, count) ==
                         static_cast<long>(count));
  if (!written) report_file_trouble("Unable to Write", index.name_, 0);
  if (written) index.changed_from_ = index.bytes_.size();
  return written;
}

void release_message_index(MessageIndex& index) {
  if (index.loaded()) dos_close(index.handle_);
  index.handle_ = -1;
  index.bytes_.clear();
  index.bytes_.shrink_to_fit();
}

}  // namespace kelvarn

/*
 * Compares a message file with its index, both read whole into memory, and repairs the message
 * file in place. survey() goes through the index once and yields the last block in use, the
 * highest message number and the totals; recover_base() then cuts what lies past that block and
 * raises header values that lag behind. The lock marker is neither tested nor changed here: the
 * lock field goes back as it was read. If either file cannot be read, nothing is written.
 */
#include "msgbase/base_recovery.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "msgbase/base_header.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"
#include "platform/file_handle.h"
#include "support/mbf.h"

namespace kelvarn {

namespace {

std::string whole(double n) {
  return std::to_string(static_cast<long long>(n));
}

// The whole file, or false.
bool read_all(std::string_view name, std::vector<std::uint8_t>& bytes) {
  const int handle = file_open(name, kAccessRead);
  if (handle < 0) return false;
  const std::int64_t size = file_seek(handle, 0, kSeekEnd);
  bool done = size >= 0 && file_seek(handle, 0, kSeekStart) == 0;
  if (done) {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file counts as read and leaves `bytes` empty; a short read counts as failure, so
    // the survey never works on part of a file.
    done = size == 0 || file_read(handle, bytes.data(), bytes.size()) == size;
  }
  file_close(handle);
  return done;
}

struct Indexed {
  bool sound = true;         // every used entry locates a header in the file
  // Block 1 is the base header, so an index without used entries leaves 1 here and everything
  // after the header counts as unindexed.
  std::size_t end = 1;       // the last block of the last indexed message
  std::size_t messages = 0;  // indexed messages
  std::size_t active = 0;
  double highest = 0;
};

Indexed survey(const std::vector<std::uint8_t>& base,
               const std::vector<std::uint8_t>& index) {
  Indexed found;
  const std::size_t blocks = base.size() / kBlockSize;
  for (std::size_t at = 0; at + MessageIndex::kEntrySize <= index.size();
       at += MessageIndex::kEntrySize) {
    const double value = std::trunc(mbf_to_number(mbf_at(index.data() + at)));
    if (value == 0) continue;
    // The sign is dropped and the rest is a block number counted from 1. An entry of -12 means
    // block 12, at byte 11 * 128 = 1408; if its header claims 3 blocks, the message fills blocks
    // 12 to 14 and `end` becomes at least 14.
    const auto block = static_cast<std::size_t>(std::fabs(value));
    if (block < 2 || block > blocks) {
      found.sound = false;
      continue;
    }
    const MessageHeaderView header(base.data() + (block - 1) * kBlockSize);
    // The claimed length must fit as well: a message running past the last whole block makes the
    // index unsound, and that alone keeps recover_base() from cutting.
    if (!header.plausible() || block - 1 + header.block_count() > blocks) {
      found.sound = false;
      continue;
    }
    ++found.messages;
    if (header.active()) ++found.active;
    found.highest = std::max(found.highest, mbf_to_number(header.message_number()));
    found.end = std::max(found.end, block - 1 + header.block_count());
  }
  return found;
}

}  // namespace

BaseRecovery recover_base(std::string_view base_path) {
  BaseRecovery result;
  std::vector<std::uint8_t> base, index;
  const std::string index_name = std::string(base_path) + ".NDX";
  if (!read_all(base_path, base) || base.size() < kBlockSize) {
    result.error = "the message file cannot be read";
    return result;
  }
  if (!read_all(index_name, index)) {
    result.error = "the index " + index_name + " cannot be read";
    return result;
  }
  const Indexed indexed = survey(base, index);
  BaseHeader header;
  std::memcpy(header.bytes().data(), base.data(), kBlockSize);

  const int handle = file_open(base_path, kAccessReadWrite);
  if (handle < 0) {
    result.error = "the message file cannot be opened for writing";
    return result;
  }
  // Counted in whole blocks, so a partial block at the end goes too: with `end` 14 a file of 2000
  // bytes keeps 1792 and loses 208.
  const std::size_t keep = indexed.end * kBlockSize;
  if (!indexed.sound) {
    result.notes.push_back("an index entry locates no message header; no block was cut");
  } else if (base.size() > keep) {
    if (file_truncate(handle, static_cast<std::int64_t>(keep)) == 0) {
      result.notes.push_back("cut " + std::to_string(base.size() - keep) +
                             " bytes after block " + std::to_string(indexed.end) +
                             " that no index entry locates");
    } else {
      result.error =
          "the blocks after block " + std::to_string(indexed.end) + " cannot be cut";
    }
  }

  bool changed = false;
  const double high = mbf_to_number(header.high_message_number());
  if (indexed.highest > high) {
    header.set_high_message_number(number_to_mbf(indexed.highest));
    result.notes.push_back("high message number " + whole(high) + " raised to " +
                           whole(indexed.highest));
    changed = true;
  }
  const double active = mbf_to_number(header.active_message_count());
  if (static_cast<double>(indexed.active) > active) {
    header.set_active_message_count(number_to_mbf(static_cast<double>(indexed.active)));
    result.notes.push_back("active message count " + whole(active) + " raised to " +
                           std::to_string(indexed.active));
    changed = true;
  }
  // Only a low number of 0 is filled in, and only when the index locates a message; any other
  // value stays.
  if (indexed.messages > 0 && mbf_to_number(header.low_message_number()) == 0) {
    header.set_low_message_number(number_to_mbf(1));
    result.notes.push_back("low message number set to 1");
    changed = true;
  }
  // All changed fields go out in one write of block 1, and a failed seek skips it so that the
  // header cannot land elsewhere in the file.
  if (changed && (file_seek(handle, 0, kSeekStart) != 0 ||
                  file_write(handle, header.bytes().data(), kBlockSize) !=
                      static_cast<long>(kBlockSize))) {
    result.error = "the base header cannot be written";
  }
  file_close(handle);
  return result;
}

}  // namespace kelvarn

/*
 * Moves fixed-size records between the caller and a file through one buffer per RecordFile, where
 * base + index is the current record. Reads take records from the slots and refill them when they
 * run out; writes fill slots and mark the buffer dirty until a flush puts them on disk. The first
 * write into a clean buffer restarts it, so dirty records always begin at slot 0. A null buffer
 * marks a file that is not open. Records still dirty when a RecordFile is dropped without
 * rec_close are lost.
 */
#include "support/record_file.h"

#include <algorithm>
#include <cstring>

#include "platform/file_handle.h"
#include "platform/process_state.h"
#include "support/dos_file.h"

namespace kelvarn {

namespace {

struct RecordFileState {
  bool rec_status = false;
};

RecordFileState& state() {
  static RecordFileState s;
  return s;
}

uint8_t* slot(RecordFile& file, uint16_t index) {
  // Widened first, since the product of two 16-bit numbers can overflow int.
  return file.buffer.data() + static_cast<size_t>(index) * file.record_size;
}

// A buffer that starts inside a 4 KiB page of the file is filled only to the
// last page boundary it reaches: after the first, each read or write hands the
// kernel whole pages, which costs it far less than pages cut at both ends.
constexpr size_t kPageBytes = 4096;

// Cutting at pages needs a record size that divides the page, or a boundary would split a record,
// and two pages of buffer, so that more than half the capacity stays usable for rec_read_run.
uint16_t fill_limit(const RecordFile& file) {
  if (file.record_size == 0 || kPageBytes % file.record_size != 0 ||
      file.buffer_bytes < 2 * kPageBytes)
    return file.capacity;
  // With 128-byte records, base 10 and 65,024 bytes, start is 1280 and end 65536: 502 of the 508
  // slots are used, and the next buffer starts on a page.
  const uint64_t start = uint64_t{file.base} * file.record_size;
  const uint64_t end = (start + file.buffer_bytes) / kPageBytes * kPageBytes;
  return static_cast<uint16_t>((end - start) / file.record_size);
}

void flush(RecordFile& file) {
  if (file.dirty) {
    dos_seek_record(file.handle, file.base, file.record_size, kSeekStart);
    // Writes all count slots, even when a seek has moved index back: the records from there on are
    // changed too.
    dos_write_block(file.handle, file.buffer.data(),
                    static_cast<size_t>(file.count) * file.record_size);
    file.dirty = false;
    state().rec_status = dos_short_write();
  } else {
    state().rec_status = false;
  }
  // Moves by index, not count, so the current record stays the same while the buffer empties.
  file.base += file.index;
  file.index = 0;
  file.count = 0;
  dos_seek_record(file.handle, file.base, file.record_size, kSeekStart);
}

// Moves the records not yet read to slot 0 and reads on behind them, up to the
// fill limit. False when no record came.
bool refill(RecordFile& file) {
  if (file.dirty) flush(file);
  // Taken after the flush, which empties the buffer; then nothing is kept and reading starts at
  // the current record.
  const uint16_t kept = static_cast<uint16_t>(file.count - file.index);
  if (file.index > 0) {
    std::memmove(file.buffer.data(), slot(file, file.index),
                 static_cast<size_t>(kept) * file.record_size);
  }
  file.base += file.index;
  file.index = 0;
  file.count = kept;
  // Reads on without a seek, so the file position must already be just behind the kept records.
  const long got =
      dos_read_block(file.handle, slot(file, kept),
                     static_cast<size_t>(fill_limit(file) - kept) * file.record_size);
  if (got < file.record_size) return false;
  // The division leaves out a partial record at the end: 300 bytes of 128-byte records count as 2.
  file.count = static_cast<uint16_t>(kept + got / file.record_size);
  return true;
}

}  // namespace

bool rec_status() {
  return state().rec_status;
}

void set_rec_status(bool value) {
  state().rec_status = value;
}
KELVARN_PROCESS_STATE(record_status, [] { state() = RecordFileState{}; });

void rec_create(std::string_view name) {
  int handle = dos_create(name);
  if (handle >= 0) dos_close(handle);
}

void rec_create_missing(std::string_view name) {
  const int handle = file_open_or_create(name);
  if (handle >= 0) file_close(handle);
}

void rec_open(RecordFile& file, std::string_view name, uint16_t records,
              uint16_t record_size, uint32_t buffer_limit) {
  rec_close(file);
  file.name = name;
  file.record_size = record_size;
  // At least one slot, so that a record larger than the limit still fits.
  uint16_t most = record_size == 0 ? 0
                                   : static_cast<uint16_t>(std::min<uint32_t>(
                                         buffer_limit / record_size, UINT16_MAX));
  file.capacity = std::max<uint16_t>(1, std::min(records, most));
  file.buffer_bytes = static_cast<uint32_t>(file.capacity) * record_size;
  file.base = 0;
  file.index = 0;
  file.count = 0;
  file.dirty = false;
  file.handle = record_size == 0 ? -1 : dos_open(name, kAccessReadWrite);
  state().rec_status = file.handle == -1;
  if (file.handle != -1) dos_getmem(file.buffer, file.buffer_bytes);
}

bool rec_at_end(RecordFile& file) {
  if (!file.buffer) return true;
  return file.index == file.count && !refill(file);
}

void rec_read(RecordFile& file, void* dest) {
  state().rec_status = rec_at_end(file);
  if (state().rec_status) return;
  std::memcpy(dest, slot(file, file.index), file.record_size);
  ++file.index;
}

size_t rec_read_many(RecordFile& file, void* dest, size_t records) {
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  state().rec_status = false;
  while (done < records) {
    if (rec_at_end(file)) {
      state().rec_status = true;
      break;
    }
    const size_t run = std::min<size_t>(records - done, file.count - file.index);
    std::memcpy(out + done * file.record_size, slot(file, file.index),
                run * file.record_size);
    file.index = static_cast<uint16_t>(file.index + run);
    done += run;
  }
  return done;
}

const uint8_t* rec_read_run(RecordFile& file, size_t records) {
  state().rec_status = true;
  if (!file.buffer) return nullptr;
  // Each refill moves the unread records to the front, so the run's address is taken only after
  // the loop.
  while (static_cast<size_t>(file.count - file.index) < records)
    if (!refill(file)) return nullptr;
  state().rec_status = false;
  const uint8_t* run = slot(file, file.index);
  file.index = static_cast<uint16_t>(file.index + records);
  return run;
}

const uint8_t* rec_buffered(const RecordFile& file, size_t records) {
  if (!file.buffer || static_cast<size_t>(file.count - file.index) < records)
    return nullptr;
  return file.buffer.data() + static_cast<size_t>(file.index) * file.record_size;
}

void rec_write_many(RecordFile& file, const void* src, size_t records) {
  if (!file.buffer) {
    state().rec_status = true;
    return;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  // Each flush overwrites rec_status, so an early short write must be remembered here.
  bool failed = false;
  for (size_t done = 0; done < records;) {
    // A clean buffer is flushed too: that makes slot 0 the current record, so records merely read
    // are not written back. After reading 3 records from the start, the first write lands in slot
    // 0 with base 3.
    if (!file.dirty || file.index >= fill_limit(file)) {
      flush(file);
      failed = failed || state().rec_status;
    }
    const size_t run = std::min<size_t>(records - done, fill_limit(file) - file.index);
    std::memcpy(slot(file, file.index), in + done * file.record_size,
                run * file.record_size);
    file.index = static_cast<uint16_t>(file.index + run);
    file.count = std::max(file.count, file.index);
    file.dirty = true;
    done += run;
  }
  state().rec_status = failed;
}

void rec_write(RecordFile& file, const void* src) {
  if (!file.buffer) {
    state().rec_status = true;
    return;
  }
  if (file.dirty && file.index < fill_limit(file)) {
    state().rec_status = false;
  } else {
    flush(file);
  }
  std::memcpy(slot(file, file.index), src, file.record_size);
  ++file.index;
  file.count = std::max(file.count, file.index);
  file.dirty = true;
}

void rec_seek(RecordFile& file, uint32_t record) {
  if (!file.buffer) return;
  // The place just behind the last slot counts as inside: with base 100 and count 20, records 100
  // to 120 need no disk access.
  if (record >= file.base && record - file.base <= file.count) {
    file.index = static_cast<uint16_t>(record - file.base);
    return;
  }
  // Must come before base changes, because the dirty slots belong at the old base.
  if (file.dirty) flush(file);
  file.base = record;
  file.index = 0;
  file.count = 0;
  dos_seek_record(file.handle, record, file.record_size, kSeekStart);
}

uint32_t rec_position(const RecordFile& file) {
  return file.base + file.index;
}

void rec_seek_end(RecordFile& file) {
  if (!file.buffer) return;
  if (file.dirty) flush(file);
  dos_seek(file.handle, 0, kSeekEnd);
  // The division drops a partial last record: 1000 bytes of 128-byte records give base 7, and a
  // write there replaces the partial bytes.
  file.base = static_cast<uint32_t>(dos_position() / file.record_size);
  file.index = 0;
  file.count = 0;
}

void rec_flush(RecordFile& file) {
  if (file.buffer) flush(file);
}

void rec_close(RecordFile& file) {
  if (!file.buffer) return;
  // Sets rec_status, so a caller can learn after closing whether the last write was short.
  flush(file);
  dos_close(file.handle);
  file.handle = -1;
  dos_freemem(file.buffer);
}

}  // namespace kelvarn

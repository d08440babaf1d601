#pragma once
// Files of fixed-size records read and written through a buffer of up to
// 65,024 bytes (more when asked for). A changed record reaches the disk at the next flush
// (explicit, or implied by a seek outside the buffer, rec_seek_end, running off the end
// of the buffer, a write into a full or clean buffer, rec_close). A buffer that
// starts inside a 4 KiB page of the file is filled, by reads or writes, only to
// the last page boundary it reaches.
//
// rec_status is one flag shared by all RecordFiles: set by a failed rec_open,
// by rec_read when no record was left, and by a flush whose write came out
// short. A RecordFile whose open failed touches neither memory nor the disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/memory_block.h"

namespace kelvarn {

constexpr uint32_t kRecordBufferLimit = 65024;

struct RecordFile {
  std::string name;
  int handle = -1;
  uint16_t capacity = 0;  // records the buffer holds
  uint16_t record_size = 0;
  uint32_t buffer_bytes = 0;  // capacity * record_size
  MemoryBlock buffer;         // null when closed or the open failed
  uint32_t base = 0;          // record number held in slot 0
  uint16_t index = 0;         // slot of the current record
  uint16_t count = 0;         // slots holding valid records
  bool dirty = false;         // slots 0..count-1 written and not yet on disk
};

bool rec_status();
void set_rec_status(bool value);

// Creates the file or truncates it to length 0, then closes it.
void rec_create(std::string_view name);

// Creates an empty file when none exists; one that exists, even one another
// door created a moment ago, is left as it is.
void rec_create_missing(std::string_view name);

// Opens an existing file for reading and writing, buffering at most
// buffer_limit div record_size records. Files read or written from end to end
// in bulk (message files) may ask for more than the 65,024 bytes of the
// default: each call into the kernel costs far more than the bytes it moves.
void rec_open(RecordFile& file, std::string_view name, uint16_t records,
              uint16_t record_size, uint32_t buffer_limit = kRecordBufferLimit);

// Copies the current record (record_size bytes) and advances; at the end sets
// rec_status and leaves dest unchanged.
void rec_read(RecordFile& file, void* dest);

// As `records` calls of rec_read into consecutive places of dest, each run
// of the buffer copied at once. Returns the number read; rec_status is set
// when the file ended before the last of them.
size_t rec_read_many(RecordFile& file, void* dest, size_t records);

// The next `records` records (at most half the buffer's capacity) as one run
// in the buffer, passed over as by rec_read_many, with no copy: records not yet
// read move to the front of the buffer and more are read behind them. The run
// stays valid until the next call on the file. nullptr, with rec_status set and
// the position unchanged, when the file ends before the last of them.
const uint8_t* rec_read_run(RecordFile& file, size_t records);

// The next `records` records when the buffer holds them already: nothing is
// read, the position stays. nullptr when it does not (or the file is not
// open). Valid until the next call on the file.
const uint8_t* rec_buffered(const RecordFile& file, size_t records);

// True when no whole record is left at the current position.
bool rec_at_end(RecordFile& file);

// Puts the record at the current position and advances; the file grows when
// the position is at or past its end.
void rec_write(RecordFile& file, const void* src);

// As `records` calls of rec_write from consecutive places of src, each run
// of the buffer filled at once. rec_status is set when any write that reached
// the disk came out short (or the file is not open).
void rec_write_many(RecordFile& file, const void* src, size_t records);

void rec_seek(RecordFile& file, uint32_t record);

// The current record number: after reading record k it is k + 1.
uint32_t rec_position(const RecordFile& file);

// Makes the record after the last whole record current.
void rec_seek_end(RecordFile& file);

// Writes dirty slots and restarts the buffer empty at the current record.
void rec_flush(RecordFile& file);

// Flushes, closes and gives the buffer back; nothing when not open.
void rec_close(RecordFile& file);

}  // namespace kelvarn

// BaseHeader: block 1 of a message file, held as its 128 bytes. Only the fields
// below are ever changed; every other byte is written back as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/byte_record.h"
#include "support/mbf.h"

namespace kelvarn {

// Message files are sequences of 128-byte blocks.
inline constexpr std::size_t kBlockSize = 128;

class BaseHeader : public ByteRecord<kBlockSize> {
 public:
  MbfSingle high_message_number() const;  // offset 0
  void set_high_message_number(const MbfSingle& number);
  MbfSingle low_message_number() const;  // offset 4
  void set_low_message_number(const MbfSingle& number);
  MbfSingle active_message_count() const;  // offset 8
  void set_active_message_count(const MbfSingle& count);

  // The lock field (offset 16, 6 characters) reads exactly "LOCKED", case as
  // written, while a program holds the base.
  bool locked() const;
  void set_locked();
  void clear_lock();  // six spaces
};

}  // namespace kelvarn

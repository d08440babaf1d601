/*
 * Reads and sets the message counts and the lock field directly in the 128 bytes of a base's first
 * block, so nothing reaches the file until a caller writes those bytes out.
 */
#include "msgbase/base_header.h"

#include <algorithm>
#include <cstring>

namespace kelvarn {

namespace {
constexpr std::size_t kHigh = 0;
constexpr std::size_t kLow = 4;
constexpr std::size_t kActive = 8;
constexpr std::size_t kLockField = 16;
constexpr char kLockMarker[] = "LOCKED";
// Leaves out the terminating zero that kLockMarker also holds: the field is bytes 16 to 21, and
// byte 22 is neither compared nor overwritten.
constexpr std::size_t kLockWidth = 6;
}  // namespace

MbfSingle BaseHeader::high_message_number() const {
  return mbf_at(&bytes_[kHigh]);
}
void BaseHeader::set_high_message_number(const MbfSingle& number) {
  std::copy(number.begin(), number.end(), &bytes_[kHigh]);
}
MbfSingle BaseHeader::low_message_number() const {
  return mbf_at(&bytes_[kLow]);
}
void BaseHeader::set_low_message_number(const MbfSingle& number) {
  std::copy(number.begin(), number.end(), &bytes_[kLow]);
}
MbfSingle BaseHeader::active_message_count() const {
  return mbf_at(&bytes_[kActive]);
}
void BaseHeader::set_active_message_count(const MbfSingle& count) {
  std::copy(count.begin(), count.end(), &bytes_[kActive]);
}

bool BaseHeader::locked() const {
  return std::memcmp(&bytes_[kLockField], kLockMarker, kLockWidth) == 0;
}
void BaseHeader::set_locked() {
  std::memcpy(&bytes_[kLockField], kLockMarker, kLockWidth);
}
void BaseHeader::clear_lock() {
  std::memset(&bytes_[kLockField], ' ', kLockWidth);
}

}  // namespace kelvarn

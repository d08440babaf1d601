/*
 * Reads and writes the fields of a fixed-size record: a counted file name followed by a row of
 * counted code slots.
 */
#include "exchange/send_descriptor.h"

#include "support/record_fields.h"

namespace kelvarn {

namespace {

constexpr std::size_t kFileNameMax = 255;
constexpr std::size_t kSlotsAt = 256;
constexpr std::size_t kSlotWidth = 9;
constexpr std::size_t kCodeMax = 8;

// Slots count from 1: slot 1 starts at 256, slot 50 at 697, ending at byte 705, the record's last.
// The index is not checked.
std::size_t slot_offset(std::size_t i) {
  return kSlotsAt + kSlotWidth * (i - 1);
}

}  // namespace

std::string SendDescriptor::file_name() const {
  return counted_text(bytes_.data(), 0, kFileNameMax);
}

std::string SendDescriptor::slot(std::size_t i) const {
  return counted_text(bytes_.data(), slot_offset(i), kCodeMax);
}

void SendDescriptor::set_slot(std::size_t i, std::string_view code) {
  set_counted_text(bytes_.data(), slot_offset(i), kCodeMax, code);
}

}  // namespace kelvarn

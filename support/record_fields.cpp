/*
 * Reads and writes fields at byte offsets inside a raw record, so the result depends neither on
 * the machine's byte order nor on alignment. No bounds are checked: the caller's offset and width
 * must lie inside the record.
 */
#include "support/record_fields.h"

#include <algorithm>
#include <cstring>

namespace kelvarn {

std::int16_t field_int16(const std::uint8_t* record, std::size_t at) {
  // Bytes FE FF join to 65534, which the cast turns into -2.
  return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
}

std::int32_t field_int32(const std::uint8_t* record, std::size_t at) {
  std::uint32_t v = 0;
  // Goes from the highest byte down: 01 02 00 00 ends as 0x0201, which is 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | record[at + i];
  return static_cast<std::int32_t>(v);
}

void set_field_int16(std::uint8_t* record, std::size_t at, std::int16_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  record[at] = static_cast<std::uint8_t>(v & 0xFF);
  record[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set_field_int32(std::uint8_t* record, std::size_t at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i, v >>= 8)
    record[at + i] = static_cast<std::uint8_t>(v & 0xFF);
}

std::string counted_text(const std::uint8_t* record, std::size_t at, std::size_t max) {
  const std::size_t length = std::min<std::size_t>(record[at], max);
  return std::string(reinterpret_cast<const char*>(record + at + 1), length);
}

void set_counted_text(std::uint8_t* record, std::size_t at, std::size_t max,
                      std::string_view text) {
  const std::size_t length = std::min(text.size(), max);
  // One byte holds the length, so max must not exceed 255.
  record[at] = static_cast<std::uint8_t>(length);
  std::memcpy(record + at + 1, text.data(), length);
}

// The view points into the record: it shows later changes to those bytes and dies with the
// record's memory.
std::string_view field_text(const std::uint8_t* record, std::size_t at,
                            std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(record + at), width);
}

void set_field_text(std::uint8_t* record, std::size_t at, std::size_t width,
                    std::string_view text) {
  const std::size_t length = std::min(text.size(), width);
  std::memcpy(record + at, text.data(), length);
  std::memset(record + at + length, ' ', width - length);
}

}  // namespace kelvarn

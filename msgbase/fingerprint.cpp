/*
 * Brings message headers into one common form and computes CRCs over fixed runs of their bytes.
 * normalise_header has to run before message_fingerprint, which reads the buffer as it stands.
 * name_fingerprint does not change case either, so the same name in another case gives another
 * value.
 */
#include "msgbase/fingerprint.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "msgbase/crc16.h"
#include "support/record_fields.h"

namespace kelvarn {

namespace {

// The header runs the fingerprint covers: from name and subject; date, time and
// to name.
constexpr std::size_t kFromSubjectWidth = 50;
constexpr std::size_t kDateTimeToWidth = 38;
constexpr std::string_view kSysopWord = "SYSOP                    ";  // 5 + 20 spaces

void replace_sysop(const MessageHeader& header, std::size_t at,
                   std::string_view sysop_name_buffer) {
  if (field_text(header.bytes(), at, kNameWidth) == kSysopWord)
    set_field_text(header.bytes(), at, kNameWidth, sysop_name_buffer);
}

}  // namespace

void upcase_bytes(std::uint8_t* bytes, std::size_t count) {
  // Eight bytes at a time: a byte of 'a' to 'z' gets its bit 5 cleared.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit: >= 'a'
    const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: > 'z'
    // For 'b' (0x62) from_a is 0x81 and past_z 0x67, so letters is 0x80, and shifted by 2 it flips
    // 0x20, giving 'B'. No sum passes 0x9E, so nothing carries into the next byte.
    const std::uint64_t letters = (from_a ^ past_z) & ~word & kHigh;
    word ^= letters >> 2;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < count; ++i)
    if (bytes[i] >= 'a' && bytes[i] <= 'z')
      bytes[i] = static_cast<std::uint8_t>(bytes[i] - 32);
}

void normalise_header(const MessageHeader& header, std::string_view sysop_name_buffer) {
  // Replacing comes before upper-casing: the configured name is upper-cased with the rest, and a
  // mixed-case "Sysop" does not match.
  replace_sysop(header, kHeaderFromName, sysop_name_buffer);
  replace_sysop(header, kHeaderToName, sysop_name_buffer);
  upcase_bytes(header.bytes() + kHeaderDate, kDateTimeToWidth);
  upcase_bytes(header.bytes() + kHeaderFromName, kFromSubjectWidth);
}

Fingerprint message_fingerprint(const MessageBuffer& message) {
  const std::uint8_t* header = message.block(1);
  std::uint16_t crc = 0;
  // The CRC depends on this order: from name and subject go in first although they lie behind the
  // date in the header.
  crc = chain_crc(crc, header + kHeaderFromName, kFromSubjectWidth);
  crc = chain_crc(crc, header + kHeaderDate, kDateTimeToWidth);
  return chain_crc(crc, message.block(2), kBlockSize);
}

Fingerprint name_fingerprint(std::string_view name) {
  std::array<std::uint8_t, kNameWidth> field;
  set_field_text(field.data(), 0, kNameWidth, name);
  return chain_crc(0, field.data(), field.size());
}

}  // namespace kelvarn

/*
 * Builds a ZIP archive in a string, without compression. One pass over the members appends each
 * local header, name and data to the output and collects the matching central directory record on
 * the side. The directory follows the last member, then the end records. Offsets are positions in
 * the output, so each is taken just before the part it points to is appended.
 */
#include "tests/exchange/raw_zip.h"

namespace kelvarn::testing {

std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

namespace {

// Writes the low byte first and drops what does not fit: 0x5D94 in two bytes becomes 94 5D.
void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string raw_zip(const std::vector<RawMember>& members) {
  std::string out, central;
  for (const RawMember& m : members) {
    const std::uint64_t offset = out.size();
    const std::uint32_t crc = crc32_of(m.data);
    // The run of fields that local and central headers share. The stored size is the real one,
    // while the uncompressed size is whatever the member states, cut to 32 bits.
    const auto fields = [&](std::string& h) {
      put(h, 20, 2);      // version needed
      put(h, 0, 2);       // flags
      put(h, 0, 2);       // stored
      put(h, 0, 2);       // time
      put(h, 0x5D94, 2);  // date
      put(h, crc, 4);
      put(h, m.data.size(), 4);
      put(h, m.stated_size, 4);
      put(h, m.name.size(), 2);
      put(h, 0, 2);  // extra field
    };
    put(out, 0x04034b50, 4);
    fields(out);
    out += m.name + m.data;
    put(central, 0x02014b50, 4);
    put(central, 20, 2);  // version made by
    fields(central);
    put(central, 0, 2);  // comment
    put(central, 0, 2);  // disk
    put(central, 0, 2);  // internal attributes
    put(central, 0, 4);  // external attributes
    put(central, offset, 4);
    central += m.name;
  }
  const std::uint64_t central_at = out.size();
  out += central;
  // 65535 members still fit the two-byte count; 65536 is the first number to need ZIP64.
  const bool zip64 = members.size() > 0xFFFF;
  if (zip64) {
    const std::uint64_t end64_at = out.size();
    put(out, 0x06064b50, 4);
    // The record's size after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, members.size(), 8);
    put(out, members.size(), 8);
    put(out, central.size(), 8);
    put(out, central_at, 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, end64_at, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  // With ZIP64, the all-ones values send a reader to the ZIP64 record for the real numbers.
  put(out, zip64 ? 0xFFFF : members.size(), 2);
  put(out, zip64 ? 0xFFFF : members.size(), 2);
  put(out, zip64 ? 0xFFFFFFFF : central.size(), 4);
  put(out, zip64 ? 0xFFFFFFFF : central_at, 4);
  put(out, 0, 2);
  return out;
}

RawMember member(const std::string& name, const std::string& data) {
  return {name, data, data.size()};
}

}  // namespace kelvarn::testing

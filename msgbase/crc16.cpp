#include "msgbase/crc16.h"

namespace kelvarn {

namespace {

// kTables[0] is the table of single bytes; kTables[k][i] is the CRC of byte i
// followed by k zero bytes, so eight bytes fold in with eight lookups that do
// not wait on one another.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    tables[0][i] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t previous = tables[k - 1][i];
      tables[k][i] =
          static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr Tables kTables = make_tables();

}  // namespace

const std::array<std::uint16_t, 256>& crc16_table() {
  return kTables[0];
}

std::uint16_t chain_crc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const std::uint8_t* b = bytes + i;
    crc = static_cast<std::uint16_t>(
        kTables[7][(crc ^ b[0]) & 0xFF] ^ kTables[6][(crc >> 8) ^ b[1]] ^
        kTables[5][b[2]] ^ kTables[4][b[3]] ^ kTables[3][b[4]] ^ kTables[2][b[5]] ^
        kTables[1][b[6]] ^ kTables[0][b[7]]);
  }
  for (; i < count; ++i)
    crc = static_cast<std::uint16_t>(kTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace kelvarn

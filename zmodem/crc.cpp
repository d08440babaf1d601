/*
 * Computes the two frame checksums over runs of bytes; as both functions take and return the
 * running value, a caller can chain the data of a subpacket and then its end byte.
 */
#include "zmodem/crc.h"

#include <zlib.h>

#include <array>

namespace kelvarn::zmodem {

namespace {

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  // Entry i is the CRC of the single byte i: for i = 1, seven shifts bring 0x0100 to 0x8000 and
  // the eighth leaves 0x1021.
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16Table = make_crc16_table();

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes,
                           std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     kCrc16Table[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* bytes,
                           std::size_t count) {
  // zlib's is the same CRC, several bytes a step.
  return static_cast<std::uint32_t>(::crc32(crc, bytes, static_cast<uInt>(count)));
}

}  // namespace kelvarn::zmodem

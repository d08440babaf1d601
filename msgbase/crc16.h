// CRC-16/ARC, the checksum of message fingerprints: reflected polynomial 0xA001,
// initial value 0, no final exclusive-or, table-driven (sixteen bytes at a time).
// The check value of the nine ASCII digits "123456789" is 0xBB3D.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvarn {

// The CRC of each single byte 0 to 255 (entry 1 is 0xC0C1).
const std::array<std::uint16_t, 256>& crc16_table();

// Folds `count` bytes into the running CRC and returns the new value; a CRC
// over several runs is the CRC of their concatenation.
std::uint16_t chain_crc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

}  // namespace kelvarn

// The two checksums of ZMODEM frames: CRC-16/XMODEM (polynomial 0x1021, not
// reflected, initial 0; sent most significant byte first) and CRC-32 as zip and
// Ethernet use it (reflected 0xEDB88320, initial and final value inverted; sent
// least significant byte first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarn::zmodem {

// Folds bytes into a running CRC-16; start with 0. The check value of
// "123456789" is 0x31C3.
std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes,
                           std::size_t count);

// Folds bytes into a running CRC-32; start with 0. The check value of
// "123456789" is 0xCBF43926.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* bytes,
                           std::size_t count);

}  // namespace kelvarn::zmodem

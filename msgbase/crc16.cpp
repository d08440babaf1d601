#include "msgbase/crc16.h"

namespace kelvarn {

namespace {

// kTables[0] is the table of single bytes; kTables[k][i] is the CRC of byte i
// followed by k zero bytes. The running CRC mixes only into the first two bytes
// of a step, so a step of sixteen bytes is sixteen lookups of which two wait on
// the step before: the rest overlap, and a fingerprint's 216 bytes take about
// half the time of steps of eight.
constexpr std::size_t kStep = 16;
using Tables = std::array<std::array<std::uint16_t, 256>, kStep>;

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

// The CRC after the n bytes at b, 2 <= n <= kStep, in one step.
inline std::uint16_t step(std::uint16_t crc, const std::uint8_t* b, std::size_t n) {
  std::uint16_t next = static_cast<std::uint16_t>(kTables[n - 1][(crc ^ b[0]) & 0xFF] ^
                                                  kTables[n - 2][(crc >> 8) ^ b[1]]);
#pragma GCC unroll 16
  for (std::size_t j = 2; j < n; ++j) next ^= kTables[n - 1 - j][b[j]];
  return next;
}

}  // namespace

const std::array<std::uint16_t, 256>& crc16_table() {
  return kTables[0];
}

std::uint16_t chain_crc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (; count >= kStep; bytes += kStep, count -= kStep) crc = step(crc, bytes, kStep);
  if (count >= 2) return step(crc, bytes, count);
  if (count == 1)
    crc = static_cast<std::uint16_t>(kTables[0][(crc ^ bytes[0]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace kelvarn

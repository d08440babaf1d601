/*
 * Converts between doubles and the host's 4-byte numbers by splitting off sign, exponent and
 * fraction. The leading 1 of the fraction is implied, and the sign bit takes its place in byte 2.
 */
#include "support/mbf.h"

#include <cmath>
#include <cstring>

namespace kelvarn {

namespace {
constexpr int kExponentBias =
    129;  // exponent byte of 1.0 is 0x81, 1.0 = 1.f * 2^(0x81 - 129)
constexpr double kFractionScale = 8388608.0;  // 2^23
constexpr std::uint32_t kFractionMask = 0x7FFFFF;
}  // namespace

double mbf_to_number(const MbfSingle& mbf) {
  const int exponent = mbf[3];
  if (exponent == 0) return 0.0;
  const std::uint32_t fraction =
      mbf[0] | (mbf[1] << 8) | (static_cast<std::uint32_t>(mbf[2] & 0x7F) << 16);
  // The bytes 00 00 20 84 give (1 + 0.25) * 2^3 = 10.
  const double magnitude =
      std::ldexp(1.0 + fraction / kFractionScale, exponent - kExponentBias);
  return (mbf[2] & 0x80) ? -magnitude : magnitude;
}

MbfSingle number_to_mbf(double number) {
  MbfSingle mbf{};
  if (number == 0.0 || std::isnan(number)) return mbf;
  const bool negative = number < 0;
  // These starting values form the largest magnitude, which infinity keeps.
  std::uint32_t fraction = kFractionMask;
  int exponent = 255;
  if (std::isfinite(number)) {
    int e = 0;
    const double m =
        std::frexp(std::fabs(number), &e);  // |number| = m * 2^e, m in [0.5, 1)
    // frexp gives 10 as 0.625 * 2^4, so the exponent is 4 - 1 + 129 = 132 and the fraction 0.25 *
    // 2^23.
    exponent = e - 1 + kExponentBias;
    // Exponent 0 is reserved for zero, so smaller magnitudes end there and lose their sign.
    if (exponent < 1) return mbf;
    if (exponent <= 255) {
      fraction = static_cast<std::uint32_t>(std::trunc((2.0 * m - 1.0) * kFractionScale));
    } else {
      exponent = 255;
    }
  }
  mbf[0] = static_cast<std::uint8_t>(fraction & 0xFF);
  mbf[1] = static_cast<std::uint8_t>((fraction >> 8) & 0xFF);
  mbf[2] = static_cast<std::uint8_t>(((fraction >> 16) & 0x7F) | (negative ? 0x80 : 0));
  mbf[3] = static_cast<std::uint8_t>(exponent);
  return mbf;
}

MbfSingle mbf_at(const std::uint8_t* bytes) {
  MbfSingle mbf;
  // Copying bytewise lets the number sit at any alignment in a record.
  std::memcpy(mbf.data(), bytes, mbf.size());
  return mbf;
}

}  // namespace kelvarn

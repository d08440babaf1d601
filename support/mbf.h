// MbfSingle: the host's 4-byte Microsoft Binary Format single-precision number,
// the form of message numbers, counters, index entries and conference pointers.
//   byte 0, 1: low and middle 8 bits of the 23-bit fraction
//   byte 2:    bit 7 sign, bits 6-0 the top 7 fraction bits
//   byte 3:    exponent e; the value is 0 when e is 0, whatever the other bytes
//              hold, else (-1)^sign * (1 + fraction / 2^23) * 2^(e - 129).
// Whole numbers below 2^24 are held exactly. Where a number only moves from
// one field to another, its 4 bytes are copied as they are.
#pragma once

#include <array>
#include <cstdint>

namespace kelvarn {

using MbfSingle = std::array<std::uint8_t, 4>;

// Exact: every MbfSingle is a double without loss.
double mbf_to_number(const MbfSingle& mbf);

// The MbfSingle of the same sign and exponent whose fraction is the number's cut
// after 23 bits (toward zero, never rounded up). 0 gives four zero bytes;
// magnitudes beyond the format saturate at its largest value, and those too
// small for it give 0.
MbfSingle number_to_mbf(double number);

// The MbfSingle stored at `bytes` (4 bytes).
MbfSingle mbf_at(const std::uint8_t* bytes);

}  // namespace kelvarn

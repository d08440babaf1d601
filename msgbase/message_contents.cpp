#include "msgbase/message_contents.h"

#include <array>
#include <cstring>

namespace kelvarn {

namespace {

// The covered runs (50 + 38 + 128 bytes) make 27 words of 8 bytes. They are
// mixed in whole, in three lanes of every third word so that the lanes'
// multiplications overlap (each lane from its own start, so that words
// swapped between lanes change the digest); the lanes are mixed into one and
// the result is finished as in MurmurHash3.
constexpr std::size_t kCoveredBytes = 50 + 38 + kBlockSize;
static_assert(kCoveredBytes % 24 == 0);
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * kMultiplier;
  return hash ^ (hash >> 29);
}

std::uint64_t finish(std::uint64_t h) {
  h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

std::uint64_t message_digest(const MessageBuffer& message) {
  // The runs of message_fingerprint, in its order.
  const std::uint8_t* header = message.block(1);
  std::array<std::uint8_t, kCoveredBytes> covered;
  std::memcpy(covered.data(), header + kHeaderFromName, 50);
  std::memcpy(covered.data() + 50, header + kHeaderDate, 38);
  std::memcpy(covered.data() + 88, message.block(2), kBlockSize);
  std::uint64_t first = 1, second = 2, third = 3;
  for (std::size_t at = 0; at < kCoveredBytes; at += 24) {
    std::uint64_t words[3];
    std::memcpy(words, covered.data() + at, sizeof words);
    first = mix(first, words[0]);
    second = mix(second, words[1]);
    third = mix(third, words[2]);
  }
  return finish(mix(mix(first, second), third));
}

}  // namespace kelvarn

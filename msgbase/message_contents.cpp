#include "msgbase/message_contents.h"

#include <array>
#include <cstring>
#include <vector>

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

std::uint64_t MessageContents::digest(const MessageBuffer& message) {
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

bool MessageContents::add(const MessageBuffer& message) {
  return digests_.insert(digest(message), 1);
}

void collect_base_messages(RecordFile& base, MessageBuffer& buffer,
                           FingerprintTable& table, MessageContents& contents,
                           std::string_view sysop_name_buffer) {
  // The digests go in together once the scan is done: the base's own
  // duplicates need no answer, and a run of them goes in with the table sized
  // once and its slots fetched ahead.
  std::vector<std::uint64_t> digests;
  build_base_fingerprints(base, buffer, table, sysop_name_buffer,
                          [&digests](const MessageBuffer& message) {
                            digests.push_back(MessageContents::digest(message));
                          });
  contents.clear();
  contents.digests_.insert_each(digests, 1);
}

}  // namespace kelvarn

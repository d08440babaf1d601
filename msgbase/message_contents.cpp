#include "msgbase/message_contents.h"

#include <algorithm>

namespace kelvarn {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

}  // namespace

std::uint64_t MessageContents::digest(const MessageBuffer& message) {
  // The runs of message_fingerprint, in its order.
  const std::uint8_t* header = message.block(1);
  std::uint64_t hash = fnv1a(kFnvOffset, header + kHeaderFromName, 50);
  hash = fnv1a(hash, header + kHeaderDate, 38);
  return fnv1a(hash, message.block(2), kBlockSize);
}

void MessageContents::add(const MessageBuffer& message) {
  digests_.insert(digest(message));
}

bool MessageContents::contains(const MessageBuffer& message) const {
  return digests_.count(digest(message)) != 0;
}

void collect_base_messages(RecordFile& base, MessageBuffer& buffer,
                           FingerprintTable& table, MessageContents& contents,
                           std::string_view sysop_name_buffer) {
  table.clear();
  contents.clear();
  const MessageHeader header = buffer.header();
  rec_seek(base, 1);
  for (;;) {
    rec_read(base, buffer.block(1));
    if (rec_status()) break;
    const std::uint32_t next = rec_position(base);
    const std::uint8_t blocks = header.block_count();
    if (header.active() && blocks > 1) {
      rec_read(base, buffer.block(2));
      if (rec_status()) break;
      normalise_header(header, sysop_name_buffer);
      table.append(message_fingerprint(buffer), header.message_number());
      contents.add(buffer);
    }
    rec_seek(base, next + std::max<std::uint8_t>(blocks, 1) - 1);
  }
}

}  // namespace kelvarn

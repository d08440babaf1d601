/*
 * Writes synthetic message files whose content comes from seeded generators, so equal arguments
 * give equal messages. make_message fills a reused buffer from a seed and a message index; the two
 * writers then decide on replies, inactive flags or duplicates with a generator of their own and
 * put the blocks out. The record returned by write_generated_base carries the seed, size limit and
 * fingerprints with which write_generated_node_file rebuilds hub messages and refers to them.
 */
#include "bench/common/generated_mail.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "msgbase/base_header.h"
#include "msgbase/fingerprint.h"
#include "msgbase/message_buffer.h"
#include "support/mbf.h"

namespace kelvarn::bench {

namespace {

constexpr std::uint8_t kMostBodyBlocks = 60;

// splitmix64: a fast generator whose whole state is one seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

std::uint64_t message_key(unsigned seed, std::size_t k) {
  // The index sits below bit 40 and the seed above it, so seeds under 2^24 with indexes under 2^40
  // never share a key.
  return (static_cast<std::uint64_t>(seed) << 40) ^ k;
}

// The message (seed, k) into `buffer`, numbered `number`, no reply; its blocks.
std::size_t make_message(MessageBuffer& buffer, unsigned seed, std::size_t k,
                         double number, unsigned most_body_blocks = kMostBodyBlocks) {
  Random random(message_key(seed, k));
  // The count includes the header block: a limit of 60 gives 2 to 61 blocks. The limit shapes this
  // draw, so a copy needs the same limit as well as the same seed and index.
  const std::size_t blocks = 2 + random.below(most_body_blocks);
  // The buffer is reused, so blanking this block also clears a reply's reference fingerprint left
  // by the message before.
  std::memset(buffer.block(1), ' ', kBlockSize);
  const MessageHeader header = buffer.header();
  header.set_message_number(number_to_mbf(number));
  header.set_reference_number(number_to_mbf(0));
  header.set_block_count(static_cast<std::uint8_t>(blocks));
  header.set_date("12-20-26");
  header.set_time("10:00");
  header.set_to_name("USER " + std::to_string(random.below(500)));
  header.set_from_name("WRITER " + std::to_string(random.below(500)));
  header.set_subject("SUBJECT " + std::to_string(seed) + "-" + std::to_string(k));
  header.set_active_flag(kActiveMessage);
  std::uint8_t* body = buffer.block(2);
  for (std::size_t at = 0; at < (blocks - 1) * kBlockSize; at += 8) {
    const std::uint64_t bits = random.next();
    for (std::size_t i = 0; i < 8; ++i) {
      const unsigned c = (bits >> (8 * i)) & 0xFF;
      // Byte 0 gives 'a', 26 a space and 27 'b', since 27 % 26 is 1.
      body[at + i] = static_cast<std::uint8_t>(c % 27 == 26 ? ' ' : 'a' + c % 26);
    }
  }
  return blocks;
}

struct Output {
  explicit Output(const std::string& path)
      : buffer(1 << 20), file(std::fopen(path.c_str(), "wb")) {
    // The buffer has to be set before the first write on the stream.
    if (file) std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
  }
  void put(const void* bytes, std::size_t count) {
    if (file) std::fwrite(bytes, 1, count, file.get());
    // Counts the bytes handed in, whether or not a file is open.
    written += count;
  }
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::vector<char> buffer;  // declared before the file: freed after it is closed
  std::unique_ptr<std::FILE, Closer> file;
  std::uint64_t written = 0;
};

}  // namespace

GeneratedBase write_generated_base(const std::string& path, std::size_t messages,
                                   unsigned seed, unsigned most_body_blocks) {
  GeneratedBase base;
  base.messages = messages;
  base.seed = seed;
  base.most_body_blocks = most_body_blocks;
  base.fingerprints.reserve(messages);
  // Separate from the generator inside make_message, so the draws for replies and flags here leave
  // the text of a message dependent on its own key alone.
  Random random(seed);
  Output out(path);
  BaseHeader header;
  std::memset(header.bytes().data(), ' ', BaseHeader::kSize);
  header.set_high_message_number(number_to_mbf(static_cast<double>(messages)));
  header.set_low_message_number(number_to_mbf(messages > 0 ? 1 : 0));
  std::size_t active = 0;
  std::vector<std::uint8_t> index;
  index.reserve(4 * messages);
  // The first message is indexed at block 2, after the header. If it takes 5 blocks, the second is
  // indexed at 7.
  std::uint32_t block = 2;
  MessageBuffer buffer;
  out.put(header.bytes().data(), BaseHeader::kSize);  // completed below
  for (std::size_t k = 1; k <= messages; ++k) {
    const std::size_t blocks =
        make_message(buffer, seed, k, static_cast<double>(k), most_body_blocks);
    const MessageHeader h = buffer.header();
    // Testing k > 1 first keeps below(k - 1) from dividing by zero; the number drawn is 1 to k -
    // 1, always an earlier message.
    if (k > 1 && random.below(5) == 0) {
      h.set_reference_number(number_to_mbf(static_cast<double>(1 + random.below(k - 1))));
    }
    const bool is_active = random.below(50) != 0;
    if (!is_active) h.set_active_flag(0);
    active += is_active;
    base.fingerprints.push_back(is_active ? message_fingerprint(buffer) : 0);
    out.put(buffer.block(1), blocks * kBlockSize);
    const MbfSingle entry = number_to_mbf(block);
    index.insert(index.end(), entry.begin(), entry.end());
    block += static_cast<std::uint32_t>(blocks);
  }
  header.set_active_message_count(number_to_mbf(static_cast<double>(active)));
  // The active count is known only after the loop, so the header is written again over its first
  // copy. Going past put keeps it from being counted twice in written.
  if (out.file) {
    std::fflush(out.file.get());
    std::fseek(out.file.get(), 0, SEEK_SET);
    std::fwrite(header.bytes().data(), 1, BaseHeader::kSize, out.file.get());
  }
  base.bytes = out.written;
  // The temporary closes the index file at the end of this statement.
  Output(path + ".NDX").put(index.data(), index.size());
  return base;
}

GeneratedFile write_generated_node_file(const std::string& path, std::size_t messages,
                                        unsigned seed, const GeneratedBase& hub) {
  GeneratedFile file;
  file.messages = messages;
  Random random(seed);
  Output out(path);
  std::vector<std::uint16_t> sent;  // fingerprints of the file's messages so far
  sent.reserve(messages);
  MessageBuffer buffer;
  for (std::size_t j = 1; j <= messages; ++j) {
    // Of the values 0 to 29, 0 to 2 pick a hub copy and 3 picks one of this seed's earlier
    // indexes. With an empty hub, or 3 on the first message, a new message is made instead.
    const std::size_t pick = random.below(30);
    std::size_t blocks;
    if (pick < 3 && hub.messages > 0) {
      // Only the message number differs from the hub's: it is the position in this file.
      blocks = make_message(buffer, hub.seed, 1 + random.below(hub.messages),
                            static_cast<double>(j), hub.most_body_blocks);
      ++file.duplicates;
    } else if (pick == 3 && j > 1) {
      blocks =
          make_message(buffer, seed, 1 + random.below(j - 1), static_cast<double>(j));
      ++file.duplicates;
    } else {
      blocks = make_message(buffer, seed, j, static_cast<double>(j));
    }
    // Taken before the reply fields below are filled in.
    const Fingerprint own = message_fingerprint(buffer);
    if (random.below(5) == 0) {
      // A reply to a hub message or to one sent earlier in this file.
      const bool to_hub = hub.messages > 0 && (j == 1 || random.below(2) == 0);
      // sent holds j - 1 entries here, because this message is added only afterwards. A first
      // message can therefore answer only the hub, and gets 0 when the hub is empty.
      const std::uint16_t answered = to_hub ? hub.fingerprints[random.below(hub.messages)]
                                     : j > 1 ? sent[random.below(j - 1)]
                                             : 0;
      const MessageHeader h = buffer.header();
      h.set_reference_number(number_to_mbf(static_cast<double>(j)));
      h.set_reference_fingerprint(answered);
    }
    sent.push_back(own);
    out.put(buffer.block(1), blocks * kBlockSize);
  }
  file.bytes = out.written;
  return file;
}

}  // namespace kelvarn::bench

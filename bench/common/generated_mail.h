// Generated mail for the benchmarks: a hub's message base and a node's
// conference message file of any size, written straight to disk one message at
// a time. Every message follows from (seed, number), so a node's copy of a hub
// message can be made again without holding the base in memory.
//
// Messages have 1 to 60 body blocks (or fewer, as asked) of lower-case words; a fifth of
// them reply to an earlier message. In a base, one in fifty is inactive. A node's file
// holds a share of duplicates: copies of hub messages and of its own earlier
// messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::bench {

struct GeneratedBase {
  std::size_t messages = 0;
  std::uint64_t bytes = 0;  // of the message file
  unsigned seed = 0;
  unsigned most_body_blocks = 60;
  // Fingerprint of message k at k - 1 (0 for an inactive one).
  std::vector<std::uint16_t> fingerprints;
};

// The message file `path` (BaseHeader, messages numbered 1 to `messages`) and
// its index `path` + ".NDX", one entry per message. Messages have 1 to
// `most_body_blocks` body blocks.
GeneratedBase write_generated_base(const std::string& path, std::size_t messages,
                                   unsigned seed, unsigned most_body_blocks = 60);

struct GeneratedFile {
  std::size_t messages = 0;
  std::size_t duplicates = 0;  // of them copies of a message already sent or held
  std::uint64_t bytes = 0;
};

// A conference message file as a node sends it: `messages` messages, of which
// about one in ten is a copy of a message of `hub` and one in thirty a copy of
// an earlier message of the file; replies name the message they answer by its
// fingerprint.
GeneratedFile write_generated_node_file(const std::string& path, std::size_t messages,
                                        unsigned seed, const GeneratedBase& hub);

}  // namespace kelvarn::bench

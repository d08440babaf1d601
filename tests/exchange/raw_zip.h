// ZIP archives written byte by byte, so that their headers can say what no
// honest archiver writes: stored members whose stated sizes lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::testing {

struct RawMember {
  std::string name;
  std::string data;           // stored as it is (method 0)
  std::uint64_t stated_size;  // the uncompressed size the headers claim
};

// CRC-32 of ZIP (reflected, polynomial 0xEDB88320).
std::uint32_t crc32_of(const std::string& data);

// The archive of `members`, local headers from the first byte on. More than
// 65535 members take the ZIP64 end records.
std::string raw_zip(const std::vector<RawMember>& members);

// A member stating its own size.
RawMember member(const std::string& name, const std::string& data);

}  // namespace kelvarn::testing

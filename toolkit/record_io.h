// Files of fixed-size records as the tools handle them: read whole, their size
// checked against the record they hold, each record copied into its class
// (which keeps its exact bytes), and written back whole.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace kelvarn {

// The number of `record_size`-byte records in `size` bytes: exactly one when
// `exactly_one`, else any whole number. Another size is a ToolError such as
// "BBS.NET: 3420 bytes is not a whole number of 3421-byte node records".
std::size_t checked_record_count(const std::string& path, std::size_t size,
                                 std::size_t record_size, const char* what,
                                 bool exactly_one);

// A message base holds whole 128-byte blocks, the first its header; another
// size is a ToolError.
void check_base_size(const std::string& path, std::size_t size);

template <typename Record>
std::vector<Record> records_of(const std::string& bytes) {
  std::vector<Record> records(bytes.size() / Record::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(records[i].bytes().data(), bytes.data() + i * Record::kSize,
                Record::kSize);
  }
  return records;
}

template <typename Record>
std::string bytes_of(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes.append(r.bytes().begin(), r.bytes().end());
  return bytes;
}

}  // namespace kelvarn

/*
 * Checks file sizes before records or headers are copied out, and throws a ToolError that names
 * the file and the size expected.
 */
#include "toolkit/record_io.h"

#include "msgbase/base_header.h"
#include "toolkit/tool_args.h"

namespace kelvarn {

std::size_t checked_record_count(const std::string& path, std::size_t size,
                                 std::size_t record_size, const char* what,
                                 bool exactly_one) {
  // Size 0 passes as a count of 0 when any number is allowed, but fails when exactly one is asked
  // for.
  const bool fits = exactly_one ? size == record_size : size % record_size == 0;
  if (!fits) {
    throw ToolError(path + ": " + std::to_string(size) + " bytes is not " +
                    (exactly_one ? "one " : "a whole number of ") +
                    std::to_string(record_size) + "-byte " + what +
                    (exactly_one ? "" : "s"));
  }
  return size / record_size;
}

void check_base_size(const std::string& path, std::size_t size) {
  // Zero is a multiple of the block size, so the missing header needs its own test.
  if (size < kBlockSize || size % kBlockSize != 0) {
    throw ToolError(path + ": " + std::to_string(size) +
                    " bytes is not a whole number of 128-byte blocks with a base header");
  }
}

}  // namespace kelvarn

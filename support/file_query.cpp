/*
 * Answers existence and size questions with a directory search, without opening the file.
 */
#include "support/file_query.h"

#include <vector>

#include "platform/dir_search.h"
#include "support/dos_file.h"

namespace kelvarn {

namespace {

constexpr uint8_t kSearchAttributes = kAttrReadOnly | kAttrArchive;

}  // namespace

bool file_exists(std::string_view name) {
  set_dos_name(name);
  std::vector<DirEntry> found;
  return dir_search(name, kSearchAttributes, found) == 0 && !found.empty();
}

uint64_t file_size(std::string_view name) {
  std::vector<DirEntry> found;
  // A missing file and an empty one both give 0; file_exists tells them apart.
  if (dir_search(name, kSearchAttributes, found) != 0 || found.empty()) return 0;
  return found.front().size;
}

}  // namespace kelvarn

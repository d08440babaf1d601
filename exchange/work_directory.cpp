/*
 * Clears, probes and completes DOS directory names; no helper reports an error beyond a bool.
 */
#include "exchange/work_directory.h"

#include <vector>

#include "platform/dir_search.h"
#include "support/dos_file.h"

namespace kelvarn {

void clear_directory(std::string_view dir) {
  if (dir.empty()) return;
  std::vector<std::string> files;
  // The list is complete before the first deletion, so the search never walks a directory that is
  // changing.
  if (dir_all_files(dir, files) != 0) return;
  for (const auto& host_path : files) dos_delete(host_path);
}

bool directory_exists(std::string_view dir) {
  std::vector<DirEntry> found;
  return !dir.empty() && dir_search(std::string(dir) + "*.*", 0, found) == 0;
}

void ensure_backslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

}  // namespace kelvarn

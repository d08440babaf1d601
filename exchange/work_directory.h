// Directory helpers used by every exchange phase.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// Deletes every file in `dir` (a DOS directory name ending with a backslash).
// Entries that cannot be deleted (subdirectories, read-only files) stay, without
// a message. An empty name does nothing: it would mean the current directory.
void clear_directory(std::string_view dir);

// Whether `dir` (a DOS directory name ending with a backslash) is a directory
// that can be searched.
bool directory_exists(std::string_view dir);

// Appends a backslash unless the path already ends with one; "" becomes "\".
void ensure_backslash(std::string& path);

}  // namespace kelvarn

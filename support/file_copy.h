#pragma once
// File copy and move. A copy that did not complete (the disk filled, a read
// failed) deletes its destination; a move deletes its source only after a
// complete copy.

#include <string_view>

namespace kelvarn {

// True when the whole file was copied. A full disk writes the line
// "\x07DISK FULL!  Copying to " + destination.
bool copy_file(std::string_view source, std::string_view destination);

// Renames, touching the file's date; else copies and deletes the source.
// True when the file is now at the destination.
bool move_file(std::string_view source, std::string_view destination);

}  // namespace kelvarn

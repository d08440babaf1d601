#pragma once
// File copy and move. A copy that did not complete (the disk filled, a read
// failed) deletes its destination; a move deletes its source only after a
// complete copy.

#include <string_view>

#include "platform/dos_path.h"

namespace kelvarn {

// True when the whole file was copied. A full disk writes the line
// "\x07DISK FULL!  Copying to " + destination.
bool copy_file(std::string_view source, std::string_view destination);

// Renames, touching the file's date; else copies and deletes the source.
// True when the file is now at the destination.
bool move_file(std::string_view source, std::string_view destination);

// The same on names already looked up (directory_names.h), except that a
// rename refused for a file already at the destination is no move; across
// file systems the file is copied as above.
bool move_file(const HostName& source, const HostName& destination);

}  // namespace kelvarn

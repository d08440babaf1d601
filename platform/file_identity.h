#pragma once
// Whether a file is still the one it was: two stats of it, one taken then and
// one now, name the same file (device and inode) with the same size and
// modification time to the nanosecond. The change time is left out: a second
// name made for the file (a link) moves it without touching the bytes.

#include <sys/stat.h>

namespace kelvarn {

bool same_file_unwritten(const struct stat& then, const struct stat& now);

}  // namespace kelvarn

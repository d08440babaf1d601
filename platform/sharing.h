#pragma once
// DOS SHARE emulated with advisory locks on the whole file (flock), so that
// door processes on one hub see each other's opens. Handles of file_handle.h
// hold a shared lock while open; the compatibility-mode open asks for an
// exclusive lock without waiting and fails while any handle is open elsewhere.

#include <string_view>

namespace kelvarn {

// Takes the shared lock on an open descriptor without waiting: 0, or 32.
int share_hold(int fd);

// Opens the file for reading and writing in compatibility mode and closes it
// again at once: 0 when that worked, 32 when another open handle refused it,
// else the DOS error of the open (2 for a missing file, ...).
int share_probe(std::string_view dos_name);

}  // namespace kelvarn

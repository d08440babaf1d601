#pragma once
// DOS names on the Linux file system.
//
// KELVARN_DRIVES maps drive letters to host directories ("C=/srv/bbs/c;D=/mnt/d",
// letters case-insensitive). "\" and "/" both separate components. A name with
// a drive letter starts at that drive's root (error 3 when the drive is not
// mapped); one starting with "\" at the root of the current drive (the mapped
// drive whose root holds the current directory, "/" when none does); a name
// starting with "/" and no drive is a host path (from the host root); any other
// name is relative to the current directory. Each component is looked up
// case-insensitively among the existing entries, an exact match first; a missing
// component is used as written. The printer names LPT1..LPT9, standing alone,
// are the files named by KELVARN_LPTn (error 2 when unset); every other name,
// device names of DOS in a path or with an extension included, is a file.

#include <string>
#include <string_view>

namespace kelvarn {

struct HostName {
  int error = 0;        // 0, or the DOS error code why the name has no host path
  std::string path;     // the host path (absolute)
  bool device = false;  // the printer: no locks, writes append
};

HostName host_name(std::string_view dos_name);

// The host directory of a drive letter; empty when the drive is not mapped.
std::string drive_root(char letter);

// Why the drive of a DOS name does not lead anywhere, for the sysop: "" when
// the name has no drive letter or its drive is a mapped, existing directory;
// otherwise one sentence naming the letter and KELVARN_DRIVES ("drive C: is not
// mapped: KELVARN_DRIVES is unset").
std::string drive_problem(std::string_view dos_name);

// The letter of the current drive (upper case), or 0 when no mapped drive
// holds the current directory.
char current_drive();

// Forgets the drive table so that the next call reads KELVARN_DRIVES again.
void reset_drives();

}  // namespace kelvarn

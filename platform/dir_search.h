#pragma once
// Directory search with DOS wildcards and attributes.
//
// The last component of the pattern is matched case-insensitively by 8.3
// rules ("*.*" all, "*." names without extension, "*.OUT", "?"), against
// entries that are valid DOS names; those are returned in upper case, sorted.
// Normal files always match; directories only when kAttrDirectory is asked
// for ("." and ".." never). A file the door may not write has kAttrReadOnly.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct DirEntry {
  std::string name;       // upper-case DOS name, without directory
  std::string host_path;  // where the entry is on the host
  uint8_t attributes = 0;
  uint64_t size = 0;
  std::time_t modified = 0;
};

// Fills found (emptied first) with the matching entries. Result 0, or the
// DOS error code when the directory cannot be read (3 when it is missing).
int dir_search(std::string_view dos_pattern, uint8_t attributes,
               std::vector<DirEntry>& found);

// Every regular file in a directory, DOS name or not (for clearing it).
int dir_all_files(std::string_view dos_directory, std::vector<std::string>& host_paths);

// 8.3 wildcard match, case-insensitive.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// True for a plain DOS file name: 1-8 characters, optionally "." and 1-3 more,
// none of them blanks, control characters or "\"/:*?<>|+=;,[]".
bool is_dos_name(std::string_view name);

// True for a name DOS would take as a device: NUL, CON, PRN, AUX, COM1-9 or
// LPT1-9, in any case, with or without an extension. Here such a name is an
// ordinary file, but it never names a caller or a file to hand on.
bool is_device_name(std::string_view name);

}  // namespace kelvarn

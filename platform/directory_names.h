// The entries of one directory, read once, for many names looked up in it in a
// row (the members of an archive extracted there, the files a node distributes):
// host_name reads the whole directory again for every name that is not there
// yet, which makes a run of new names quadratic.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos_path.h"

namespace kelvarn {

class DirectoryNames {
 public:
  explicit DirectoryNames(std::string_view dos_directory);

  // What host_name gives for the directory joined with `name` (a plain file
  // name), as the directory stands after the entries added so far: an exact
  // match first, then one that differs in case only, else the name as written.
  HostName entry(std::string_view name) const;

  // Whether a regular file of this name, in any case, is there: what a
  // directory search for the name finds.
  bool has_file(std::string_view name) const;

  // The directory has gained a file of this name.
  void added(std::string_view name);

 private:
  void add_entry(std::string_view name, bool regular_file);

  HostName directory_;
  std::unordered_set<std::string> exact_;
  std::unordered_map<std::string, std::string> by_upper_case_;  // the first seen
  std::unordered_set<std::string> files_;                       // in upper case
};

}  // namespace kelvarn

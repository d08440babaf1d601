/*
 * Keeps one directory's names in memory so that many lookups need a single read. The constructor
 * and added both feed add_entry, which fills three indexes: exact names, the first spelling for
 * each upper-case form, and regular files. entry and has_file then answer from these alone, so
 * files created later must be reported through added.
 */
#include "platform/directory_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <utility>

#include "platform/os.h"

namespace kelvarn {

namespace {

std::string upper_case(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

DirectoryNames::DirectoryNames(std::string_view dos_directory)
    : directory_(host_name(dos_directory.empty() ? "." : dos_directory)) {
  // The error stays in directory_, and entry hands it back for every name.
  if (directory_.error != 0) return;
  DIR* dir = os::opendir(directory_.path.c_str());
  if (dir == nullptr) return;
  while (dirent* e = os::readdir(dir)) {
    bool regular = e->d_type == DT_REG;
    // The directory entry alone does not settle these two types; stat follows a link to its
    // target.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      const std::string path = directory_.path + "/" + e->d_name;
      regular = os::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    add_entry(e->d_name, regular);
  }
  os::closedir(dir);
}

HostName DirectoryNames::entry(std::string_view name) const {
  HostName result = directory_;
  if (result.error != 0) return result;
  std::string found(name);
  if (!exact_.contains(found)) {
    const auto known = by_upper_case_.find(upper_case(name));
    if (known != by_upper_case_.end()) found = known->second;
  }
  if (result.path.empty() || result.path.back() != '/') result.path += '/';
  result.path += found;
  return result;
}

bool DirectoryNames::has_file(std::string_view name) const {
  return files_.contains(upper_case(name));
}

void DirectoryNames::added(std::string_view name) {
  add_entry(name, true);
}

void DirectoryNames::add_entry(std::string_view name, bool regular_file) {
  exact_.emplace(name);
  std::string upper = upper_case(name);
  if (regular_file) files_.insert(upper);
  // try_emplace keeps the first spelling: after "Readme" and "README", "readme" gives "Readme".
  by_upper_case_.try_emplace(std::move(upper), name);
}

}  // namespace kelvarn

#include "platform/directory_names.h"

#include <dirent.h>

#include <cctype>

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
  if (directory_.error != 0) return;
  DIR* dir = os::opendir(directory_.path.c_str());
  if (dir == nullptr) return;
  while (dirent* e = os::readdir(dir)) added(e->d_name);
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

void DirectoryNames::added(std::string_view name) {
  exact_.emplace(name);
  by_upper_case_.try_emplace(upper_case(name), name);
}

}  // namespace kelvarn

/*
 * Lists host directories the way DOS programs expect. dir_search splits the pattern, opens its
 * directory through host_name, keeps the entries whose DOS names match and sorts them by
 * upper-case name. Matching compares two blank-padded 11-character forms position by position.
 * dir_all_files shares the opening step but takes names of every form, and both empty the caller's
 * list first, so a failed opening leaves it empty.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/os.h"

namespace kelvarn {

namespace {

// The 11-character name of a DOS directory entry: base blank-padded to 8,
// extension to 3; in a pattern "*" fills its field with "?".
std::string fcb_form(std::string_view name) {
  std::string out(11, ' ');
  size_t dot = name.find('.');
  std::string_view parts[2] = {name.substr(0, dot),
                               dot == std::string_view::npos ? "" : name.substr(dot + 1)};
  size_t starts[2] = {0, 8};
  size_t widths[2] = {8, 3};
  for (int p = 0; p < 2; ++p) {
    for (size_t i = 0; i < parts[p].size() && i < widths[p]; ++i) {
      char c = parts[p][i];
      if (c == '*') {
        std::fill_n(out.begin() + starts[p] + i, widths[p] - i, '?');
        break;
      }
      out[starts[p] + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::string upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The directory part of a pattern ("." when none) and its last component.
void split_pattern(std::string_view pattern, std::string& directory, std::string& last) {
  // The separator stays with the directory part, so "C:*.*" searches "C:" and "\*.*" searches the
  // root instead of an empty name.
  size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string_view::npos) {
    directory = ".";
    last = pattern;
  } else {
    directory = pattern.substr(0, cut + 1);
    last = pattern.substr(cut + 1);
  }
}

int open_directory(std::string_view dos_directory, std::string& host, DIR*& dir) {
  HostName where = host_name(dos_directory);
  if (where.error != 0) return where.error;
  host = where.path;
  dir = os::opendir(host.c_str());
  // What is missing here is the directory itself, hence path not found.
  if (dir == nullptr)
    return errno == ENOENT ? kDosPathNotFound : dos_error_from_errno(errno);
  return 0;
}

std::string entry_path(const std::string& dir, const char* name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

bool is_dos_name(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  // An empty base also turns away "." and "..", so a search never returns them.
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos)
      return false;
  }
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '.') continue;
    // Bytes above 127 pass, as national characters may stand in a DOS name.
    if (u <= ' ' || u == 127 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr)
      return false;
  }
  return true;
}

bool is_device_name(std::string_view name) {
  // Only the part before the first dot counts: "nul.txt" is a device name, "COM10" is not.
  std::string base = upper_text(name.substr(0, name.find('.')));
  if (base == "NUL" || base == "CON" || base == "PRN" || base == "AUX") return true;
  return base.size() == 4 &&
         (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  std::string p = fcb_form(pattern);
  std::string n = fcb_form(name);
  for (size_t i = 0; i < p.size(); ++i) {
    // "?" also matches the blank padding, so "*.*" finds names without an extension, while "*."
    // leaves three blanks that "README.TXT" fails to match.
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

int dir_search(std::string_view dos_pattern, uint8_t attributes,
               std::vector<DirEntry>& found) {
  found.clear();
  std::string directory, last;
  split_pattern(dos_pattern, directory, last);
  std::string host;
  DIR* dir = nullptr;
  if (int error = open_directory(directory, host, dir)) return error;
  while (dirent* e = os::readdir(dir)) {
    // The DOS name check has to come with the match: the 11-character form cuts long names short,
    // so "LONGNAME1.TXT" would otherwise match "LONGNAME.TXT".
    if (!is_dos_name(e->d_name) || !dos_wildcard_match(last, e->d_name)) continue;
    DirEntry entry;
    entry.host_path = entry_path(host, e->d_name);
    struct stat st;
    // An entry that vanished since it was read, or a link that leads nowhere, is passed over
    // without failing the search.
    if (os::stat(entry.host_path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!(attributes & kAttrDirectory)) continue;
      entry.attributes = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      entry.attributes = kAttrArchive;
      if (os::access(entry.host_path.c_str(), W_OK) != 0)
        entry.attributes |= kAttrReadOnly;
      entry.size = static_cast<uint64_t>(st.st_size);
    } else {
      continue;
    }
    entry.name = upper_text(e->d_name);
    entry.modified = st.st_mtime;
    found.push_back(std::move(entry));
  }
  os::closedir(dir);
  // readdir gives no useful order, so sorting makes the result repeatable.
  std::sort(found.begin(), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int dir_all_files(std::string_view dos_directory, std::vector<std::string>& host_paths) {
  host_paths.clear();
  std::string host;
  DIR* dir = nullptr;
  if (int error = open_directory(dos_directory, host, dir)) return error;
  while (dirent* e = os::readdir(dir)) {
    std::string path = entry_path(host, e->d_name);
    struct stat st;
    // lstat looks at a link itself, so a link to a directory is listed as an entry and not taken
    // for the directory behind it.
    if (os::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      host_paths.push_back(path);
  }
  os::closedir(dir);
  std::sort(host_paths.begin(), host_paths.end());
  return 0;
}

}  // namespace kelvarn

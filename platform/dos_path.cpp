#include "platform/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "platform/working_directory.h"

namespace kelvarn {

namespace {

struct DriveState {
  bool loaded = false;
  std::array<std::string, 26> roots;  // "" when the drive is not mapped
};

DriveState& state() {
  static DriveState s;
  return s;
}

char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::string trimmed_root(std::string_view dir) {
  std::string root(dir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void load_drives() {
  DriveState& s = state();
  if (s.loaded) return;
  s.loaded = true;
  const char* value = std::getenv("KELVARN_DRIVES");
  std::string_view rest = value ? value : "";
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (item.size() < 3 || item[1] != '=' ||
        !std::isalpha(static_cast<unsigned char>(item[0])))
      continue;
    s.roots[upper(item[0]) - 'A'] = trimmed_root(item.substr(2));
  }
}

// The current directory; "/" when the system cannot name it.
std::string current_host_directory() {
  std::string dir = current_directory();
  return dir.empty() ? "/" : dir;
}

std::string child(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The first component of a DOS name, taken off it with its separator.
std::string_view next_component(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && !is_separator(rest[n])) ++n;
  const std::string_view component = rest.substr(0, n);
  rest.remove_prefix(n < rest.size() ? n + 1 : n);
  return component;
}

// The existing entry of dir that matches name, an exact match first; the
// name as written when there is none.
std::string lookup(const std::string& dir, std::string_view name) {
  std::string exact = child(dir, name);
  struct stat st;
  if (os::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* d = os::opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return exact;
  std::string wanted(name);
  std::string found;
  while (dirent* e = os::readdir(d)) {
    if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
      found = child(dir, e->d_name);
      break;
    }
  }
  os::closedir(d);
  return found.empty() ? exact : found;
}

// The printer, named by itself alone. A device name inside a path or with an
// extension ("NUL.OUT", "C:\\WORK\\LPT1") is an ordinary file: names from
// outside reach no device.
bool device_name(std::string_view dos_name, HostName& result) {
  if (!dos_name.empty() && dos_name.back() == ':') dos_name.remove_suffix(1);
  if (dos_name.size() != 4 || dos_name[3] < '1' || dos_name[3] > '9') return false;
  std::string base(dos_name);
  for (char& c : base) c = upper(c);
  if (base.compare(0, 3, "LPT") != 0) return false;
  std::string variable = "KELVARN_" + base;
  const char* target = std::getenv(variable.c_str());
  if (target == nullptr || *target == '\0')
    result.error = kDosFileNotFound;
  else
    result.path = target;
  result.device = true;
  return true;
}

}  // namespace

std::string drive_root(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return "";
  load_drives();
  return state().roots[upper(letter) - 'A'];
}

std::string drive_problem(std::string_view dos_name) {
  if (dos_name.size() < 2 || dos_name[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(dos_name[0])))
    return "";
  const std::string drive = std::string(1, upper(dos_name[0])) + ":";
  const std::string root = drive_root(dos_name[0]);
  if (root.empty()) {
    const char* value = std::getenv("KELVARN_DRIVES");
    if (value == nullptr || *value == '\0')
      return "drive " + drive + " is not mapped: KELVARN_DRIVES is not set";
    // A long value would push the rest of the line out of a 128-character
    // error text.
    std::string shown(value);
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    bool any = false;
    for (const std::string& mapped : state().roots) any = any || !mapped.empty();
    if (!any)
      return "drive " + drive + " is not mapped: KELVARN_DRIVES=\"" + shown +
             "\" (form: C=/srv/bbs/c;D=/mnt/d)";
    return "drive " + drive + " is not in KELVARN_DRIVES=\"" + shown + "\"";
  }
  struct stat st;
  if (os::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "drive " + drive + " is " + root + " (KELVARN_DRIVES), which is no directory";
  return "";
}

char current_drive() {
  load_drives();
  std::string cwd = current_host_directory();
  char best = 0;
  size_t best_length = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = state().roots[i];
    if (root.empty()) continue;
    bool holds = root == "/" || cwd == root ||
                 (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                  cwd[root.size()] == '/');
    if (holds && (best == 0 || root.size() > best_length)) {
      best = static_cast<char>('A' + i);
      best_length = root.size();
    }
  }
  return best;
}

HostName host_name(std::string_view dos_name) {
  HostName result;
  if (dos_name.empty()) {
    result.error = kDosFileNotFound;
    return result;
  }
  if (device_name(dos_name, result)) return result;
  std::string dir;
  std::string_view rest = dos_name;
  if (dos_name.front() == '/') {
    // A host path; a "\" joined onto it still separates.
    dir = "/";
  } else if (dos_name.size() >= 2 && dos_name[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(dos_name[0]))) {
    dir = drive_root(dos_name[0]);
    if (dir.empty()) {
      result.error = kDosPathNotFound;
      return result;
    }
    rest.remove_prefix(2);
  } else if (is_separator(dos_name.front())) {
    char drive = current_drive();
    dir = drive ? drive_root(drive) : "/";
  } else {
    dir = current_host_directory();
  }
  // ".." stops at the root of the name's drive, as on DOS: no name leaves it.
  std::string root = "/";
  if (dos_name.front() != '/') {
    const bool lettered = dos_name.size() >= 2 && dos_name[1] == ':';
    const char drive = lettered ? dos_name[0] : current_drive();
    if (drive != 0) root = drive_root(drive);
  }
  // A name that is there exactly as written needs one look, not one for each
  // of its components: the walk below would take every one as written.
  std::string exact = dir;
  bool plain = true;
  for (std::string_view left = rest; plain && !left.empty();) {
    const std::string_view component = next_component(left);
    plain = component != "..";
    if (plain && !component.empty() && component != ".") exact = child(exact, component);
  }
  struct stat st;
  if (plain && os::lstat(exact.c_str(), &st) == 0) {
    result.path = exact;
    return result;
  }
  while (!rest.empty()) {
    const std::string_view component = next_component(rest);
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      dir = lookup(dir, component);
    } else if (dir.size() > root.size()) {
      dir.erase(std::max(dir.find_last_of('/'), root.size()));
      if (dir.empty()) dir = "/";
    }
  }
  result.path = dir;
  return result;
}

void reset_drives() {
  state() = DriveState();
}
KELVARN_PROCESS_STATE(drives, reset_drives);

}  // namespace kelvarn

/*
 * Changes and reports the process's working directory; the path is copied first because chdir
 * needs a terminating null.
 */
#include "platform/working_directory.h"

#include <unistd.h>

#include <string>

#include "platform/os.h"

namespace kelvarn {

bool change_directory(std::string_view host_path) {
  return os::chdir(std::string(host_path).c_str()) == 0;
}

std::string current_directory() {
  char buf[4096];
  return os::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace kelvarn

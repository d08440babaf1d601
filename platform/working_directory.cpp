#include "platform/working_directory.h"

#include <unistd.h>

#include <string>

namespace kelvarn {

bool change_directory(std::string_view host_path) {
  return ::chdir(std::string(host_path).c_str()) == 0;
}

}  // namespace kelvarn

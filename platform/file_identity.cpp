/*
 * Answers from two stat records alone, without reading the contents; a difference in one field
 * makes it false.
 */
#include "platform/file_identity.h"

namespace kelvarn {

bool same_file_unwritten(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino &&
         then.st_size == now.st_size && then.st_mtim.tv_sec == now.st_mtim.tv_sec &&
         then.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

}  // namespace kelvarn

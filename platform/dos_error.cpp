/*
 * Turns errno values into DOS error codes. A switch gives each listed value its code; the variant
 * that takes a path uses the same switch except for ENOENT, where it checks on the host whether
 * the parent directory exists and so chooses between 2 and 3.
 */
#include "platform/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/os.h"

namespace kelvarn {

int dos_error_from_errno(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosOutOfMemory;
    case EXDEV:
      return kDosNotSameDevice;
    case EAGAIN:
    case EBUSY:
      return kDosSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
    case ENOTEMPTY:
      return kDosFileExists;
    case EINVAL:
      return kDosInvalidFunction;
    default:
      return kDosGeneralFailure;
  }
}

int dos_error_for_path(int err, std::string_view host_path) {
  if (err != ENOENT) return dos_error_from_errno(err);
  std::string path(host_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return kDosFileNotFound;
  // With "/srv/a/b" the last slash is at 6 and the parent is "/srv/a"; with "/a" it is at 0, where
  // substr would give an empty name.
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (os::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

}  // namespace kelvarn

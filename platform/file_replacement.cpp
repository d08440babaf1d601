/*
 * Carries a new file from its temporary name to its final one. While the descriptor is open it
 * takes writes; close() ends that and put_in_place() renames, or release() gives the name away for
 * taken_over() to pick up. The descriptor and the temporary name together hold the state, and
 * discard() clears both.
 */
#include "platform/file_replacement.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/os.h"

namespace kelvarn {

mode_t replacement_mode(const std::string& path) {
  struct stat st;
  if (os::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = os::umask(0);
  os::umask(mask);
  return 0666 & ~mask;
}

FileReplacement::FileReplacement(std::string host_path, int mode)
    : path_(std::move(host_path)), mode_(mode) {
  // The same directory keeps the rename within one file system: "a/b.txt" gives "a/.kvXXXXXX".
  // Without a slash, npos + 1 wraps to 0 and the prefix is empty.
  temporary_ = path_.substr(0, path_.find_last_of('/') + 1) + ".kvXXXXXX";
  fd_ = os::mkstemp(temporary_.data());
  if (fd_ < 0) temporary_.clear();
}

std::unique_ptr<FileReplacement> FileReplacement::taken_over(std::string host_path,
                                                             std::string temporary_path,
                                                             int mode) {
  std::unique_ptr<FileReplacement> replacement(new FileReplacement);
  replacement->path_ = std::move(host_path);
  replacement->mode_ = mode;
  replacement->fd_ = os::open(temporary_path.c_str(), O_RDWR | O_CLOEXEC);
  // Its name goes with it even when it cannot be opened.
  replacement->temporary_ = std::move(temporary_path);
  return replacement;
}

FileReplacement::~FileReplacement() {
  discard();
}

bool FileReplacement::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = os::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileReplacement::commit(bool durable, std::time_t modified) {
  return close(durable, modified) && put_in_place();
}

bool FileReplacement::close(bool durable, std::time_t modified) {
  if (fd_ < 0) return false;
  const mode_t mode = mode_ >= 0 ? static_cast<mode_t>(mode_) : replacement_mode(path_);
  bool ok = os::fchmod(fd_, mode) == 0;
  // Set after the last write, which would move the time again, and before the fsync.
  if (ok && modified >= 0) {
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    os::futimens(fd_, times);  // a time that cannot be set is no reason to fail
  }
  if (ok && durable) ok = os::fsync(fd_) == 0;
  // The close stands first so that it runs even when an earlier step failed.
  ok = os::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) discard();
  return ok;
}

bool FileReplacement::put_in_place() {
  if (fd_ >= 0 || temporary_.empty()) return false;
  const bool ok = os::rename(temporary_.c_str(), path_.c_str(), 0) == 0;
  if (!ok) discard();
  temporary_.clear();
  return ok;
}

std::string FileReplacement::release() {
  if (fd_ < 0 || os::close(fd_) != 0) {
    fd_ = -1;
    discard();
    return "";
  }
  fd_ = -1;
  return std::exchange(temporary_, std::string());
}

void FileReplacement::discard() {
  // The close and unlink below may change errno, which callers read for the step that failed.
  const int error = errno;
  if (fd_ >= 0) os::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) os::unlink(temporary_.c_str());
  temporary_.clear();
  errno = error;
}

}  // namespace kelvarn

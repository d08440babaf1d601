#pragma once
// A host file written whole under a temporary name beside its own (".kv" and
// six random characters, never a DOS name, so the door's searches pass it by)
// and renamed over it only when committed: the name shows the old file or the
// new one, never a part. A replacement destroyed uncommitted takes its
// temporary file with it; one whose process was killed leaves that file
// behind, which the next clearing of its directory removes.

#include <cstddef>
#include <ctime>
#include <string>

namespace kelvarn {

class FileReplacement {
 public:
  // Creates the temporary file; ok() says whether that worked (errno why not).
  explicit FileReplacement(std::string host_path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Writes all of it at the file position: false on a short write.
  bool write(const void* data, std::size_t size);

  // Gives the new file the old one's permissions (a new name: 0666 less the
  // umask), `modified` as its time when >= 0, forces it to the disk when
  // `durable`, closes it and renames it over the old. False, with the old
  // file as it was and the temporary one gone, when a step fails.
  bool commit(bool durable = false, std::time_t modified = -1);

  // Removes the temporary file; the old one stays as it was.
  void discard();

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace kelvarn

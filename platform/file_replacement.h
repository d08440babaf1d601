#pragma once
// A host file written whole under a temporary name beside its own (".kv" and
// six random characters, never a DOS name, so the door's searches pass it by)
// and renamed over it only when committed: the name shows the old file or the
// new one, never a part. A replacement destroyed uncommitted takes its
// temporary file with it; one whose process was killed leaves that file
// behind, which the next clearing of its directory removes.

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include <sys/types.h>

namespace kelvarn {

// The permissions a replacement of `host_path` gets: the old file's, or for a
// new name 0666 less the umask. (The umask is read by setting it: not on one
// thread while another creates files.)
mode_t replacement_mode(const std::string& host_path);

class FileReplacement {
 public:
  // Creates the temporary file; ok() says whether that worked (errno why not).
  // `mode`: the permissions the file gets (replacement_mode's, taken before);
  // -1: replacement_mode's, taken when it is closed.
  explicit FileReplacement(std::string host_path, int mode = -1);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Takes over the temporary file `temporary_path` that another process of
  // the door made as a replacement of `host_path`, open for reading and
  // writing; ok() says whether it could be opened. `mode` as above.
  static std::unique_ptr<FileReplacement> taken_over(std::string host_path,
                                                     std::string temporary_path,
                                                     int mode = -1);

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The temporary file's host path; empty once it is renamed or gone.
  const std::string& temporary_path() const { return temporary_; }

  // Writes all of it at the file position: false on a short write.
  bool write(const void* data, std::size_t size);

  // Gives the new file the old one's permissions (a new name: 0666 less the
  // umask), `modified` as its time when >= 0, forces it to the disk when
  // `durable`, closes it and renames it over the old. False, with the old
  // file as it was and the temporary one gone, when a step fails.
  bool commit(bool durable = false, std::time_t modified = -1);

  // commit in two steps: close() does all but the rename, leaving the file
  // whole under its temporary name; put_in_place() renames it. A step that
  // fails removes the temporary file, errno saying why.
  bool close(bool durable = false, std::time_t modified = -1);
  bool put_in_place();

  // Closes the temporary file and lets go of it: it stays on the disk as
  // written, under the name returned, and whoever holds that name removes it
  // or hands it to taken_over. Empty (and nothing kept) when the close fails.
  std::string release();

  // Removes the temporary file; the old one stays as it was.
  void discard();

 private:
  FileReplacement() = default;

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int mode_ = -1;
};

}  // namespace kelvarn

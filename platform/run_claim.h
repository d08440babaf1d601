#pragma once
// A claim that one door process holds for as long as it runs, so that a
// second door wanting the same thing can see it and keep off: on a directory
// (a lock on the directory itself, which clearing the files in it leaves
// alone), or on a key, one byte far past the end of a shared file (an
// open-file-description record lock, apart from the sharing locks of
// sharing.h and from the update guard's range). The claim ends when the
// object goes, or with the process, however it ends.

#include <cstdint>
#include <string_view>

namespace kelvarn {

class RunClaim {
 public:
  RunClaim() = default;
  ~RunClaim();  // lets go
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;

  // One attempt, without waiting: 0 when this object holds the claim now (also
  // when it did already), 32 while another process holds it, 3 for a
  // directory removed as the claim was taken, otherwise the DOS error of the
  // open (the claim is then not held).
  int take_directory(std::string_view dos_dir);
  int take_key(std::string_view dos_file, std::int64_t key);

  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

// The first key offset: keys are kept clear of the bytes a file holds.
inline constexpr std::int64_t kFirstClaimKey = std::int64_t{1} << 62;

}  // namespace kelvarn

#pragma once
// The update guard of a shared file: an exclusive advisory lock of its own (an
// open-file-description record lock on the whole file, apart from the sharing
// locks of sharing.h, which it neither takes nor disturbs). Door processes that
// read a shared file, change it and write it back (a registry record, a roster
// entry, a base's lock marker) hold it around the whole step, so that two such
// steps never interleave. Programs that do not take it are not held back.

#include <functional>
#include <string_view>

namespace kelvarn {

class UpdateGuard {
 public:
  // Waits until no other process holds the guard of the file and takes it:
  // quietly for about half a second, then with the pause below between two
  // attempts. A file that cannot be opened
  // gives no guard (held() is false); the caller's own open then reports it.
  explicit UpdateGuard(std::string_view dos_name);
  ~UpdateGuard();  // lets go
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The pause between two attempts while another process holds the guard; the
// default is one idle slice. The door installs the wait every other wait of
// its shows. An empty function restores the default.
void set_update_guard_pause(std::function<void()> pause);
void reset_update_guard_pause();

}  // namespace kelvarn

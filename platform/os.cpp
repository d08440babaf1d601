/*
 * Routes system calls through a table whose entries can be swapped while the program runs. One
 * macro list is expanded three times, into the indexes, the table and the public functions, so the
 * three cannot disagree in order or type. A call to a public function first asks the fault seam by
 * index, then jumps through its entry's current pointer. Replacing an entry changes only that
 * pointer; the system's own stays beside it, to be put back by name or for the whole table at
 * once.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <type_traits>

#include "platform/fault.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

// The system's side of the entries whose call differs from the function's
// type (variadic ones, renameat2 for rename, the line entries).
int sys_open(const char* path, int flags, mode_t mode) {
  // The mode is passed on each time; open looks at it only when the flags can create a file.
  return ::open(path, flags, mode);
}
int sys_mkstemp(char* name_template) {
  // Sets close-on-exec as the file is created, leaving no moment in which another thread's fork
  // and exec could inherit the descriptor.
  return ::mkostemp(name_template, O_CLOEXEC);
}
int sys_rename(const char* from, const char* to, unsigned flags) {
  // Without flags the plain call does the work, so renameat2 is needed only by callers that ask
  // for something like RENAME_NOREPLACE.
  if (flags == 0) return ::rename(from, to);
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
// The same system call as sys_fcntl, but with a pointer argument and an entry of its own, so locks
// can be replaced or failed apart from the flag calls.
int sys_fcntl_lock(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}
int sys_fcntl(int fd, int command, long argument) {
  return ::fcntl(fd, command, argument);
}
int sys_mkdir(const char* path, mode_t mode) {
  return ::mkdir(path, mode);
}
int sys_ioctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

// Every entry: name, result type, parameters, arguments, the system's call.
#define KELVARN_OS_CALLS(X)                                                             \
  X(open, int, (const char* path, int flags, mode_t mode), (path, flags, mode),         \
    sys_open)                                                                           \
  X(mkstemp, int, (char* name_template), (name_template), sys_mkstemp)                  \
  X(close, int, (int fd), (fd), ::close)                                                \
  X(read, ssize_t, (int fd, void* buf, size_t count), (fd, buf, count), ::read)         \
  X(write, ssize_t, (int fd, const void* buf, size_t count), (fd, buf, count), ::write) \
  X(pread, ssize_t, (int fd, void* buf, size_t count, off_t offset),                    \
    (fd, buf, count, offset), ::pread)                                                  \
  X(pwrite, ssize_t, (int fd, const void* buf, size_t count, off_t offset),             \
    (fd, buf, count, offset), ::pwrite)                                                 \
  X(lseek, off_t, (int fd, off_t offset, int whence), (fd, offset, whence), ::lseek)    \
  X(ftruncate, int, (int fd, off_t size), (fd, size), ::ftruncate)                      \
  X(fsync, int, (int fd), (fd), ::fsync)                                                \
  X(fchmod, int, (int fd, mode_t mode), (fd, mode), ::fchmod)                           \
  X(futimens, int, (int fd, const timespec times[2]), (fd, times), ::futimens)          \
  X(umask, mode_t, (mode_t mask), (mask), ::umask)                                      \
  X(fstat, int, (int fd, struct stat* st), (fd, st), ::fstat)                           \
  X(stat, int, (const char* path, struct stat* st), (path, st), ::stat)                 \
  X(lstat, int, (const char* path, struct stat* st), (path, st), ::lstat)               \
  X(access, int, (const char* path, int mode), (path, mode), ::access)                  \
  X(statvfs, int, (const char* path, struct statvfs* st), (path, st), ::statvfs)        \
  X(rename, int, (const char* from, const char* to, unsigned flags), (from, to, flags), \
    sys_rename)                                                                         \
  X(link, int, (const char* from, const char* to), (from, to), ::link)                  \
  X(unlink, int, (const char* path), (path), ::unlink)                                  \
  X(mkdir, int, (const char* path, mode_t mode), (path, mode), sys_mkdir)               \
  X(rmdir, int, (const char* path), (path), ::rmdir)                                    \
  X(opendir, DIR*, (const char* path), (path), ::opendir)                               \
  X(readdir, dirent*, (DIR * dir), (dir), ::readdir)                                    \
  X(closedir, int, (DIR * dir), (dir), ::closedir)                                      \
  X(chdir, int, (const char* path), (path), ::chdir)                                    \
  X(getcwd, char*, (char* buf, size_t size), (buf, size), ::getcwd)                     \
  X(flock, int, (int fd, int operation), (fd, operation), ::flock)                      \
  X(fcntl_lock, int, (int fd, int command, struct flock* lock), (fd, command, lock),    \
    sys_fcntl_lock)                                                                     \
  X(fcntl, int, (int fd, int command, long argument), (fd, command, argument),          \
    sys_fcntl)                                                                          \
  X(pipe2, int, (int fds[2], int flags), (fds, flags), ::pipe2)                         \
  X(dup2, int, (int fd, int to), (fd, to), ::dup2)                                      \
  X(shutdown, int, (int fd, int how), (fd, how), ::shutdown)                            \
  X(line_read, ssize_t, (int fd, void* buf, size_t count), (fd, buf, count), ::read)    \
  X(line_write, ssize_t, (int fd, const void* buf, size_t count), (fd, buf, count),     \
    ::write)                                                                            \
  X(line_send, ssize_t, (int fd, const void* buf, size_t count, int flags),             \
    (fd, buf, count, flags), ::send)                                                    \
  X(poll, int, (pollfd * fds, nfds_t count, int timeout_ms), (fds, count, timeout_ms),  \
    ::poll)                                                                             \
  X(isatty, int, (int fd), (fd), ::isatty)                                              \
  X(tcgetattr, int, (int fd, termios* settings), (fd, settings), ::tcgetattr)           \
  X(tcsetattr, int, (int fd, int when, const termios* settings), (fd, when, settings),  \
    ::tcsetattr)                                                                        \
  X(ioctl, int, (int fd, unsigned long request, void* argument),                        \
    (fd, request, argument), sys_ioctl)                                                 \
  X(posix_openpt, int, (int flags), (flags), ::posix_openpt)                            \
  X(fork, pid_t, (), (), ::fork)                                                        \
  X(waitpid, pid_t, (pid_t pid, int* status, int options), (pid, status, options),      \
    ::waitpid)                                                                          \
  X(kill, int, (pid_t pid, int signal), (pid, signal), ::kill)

// Numbered in list order from 0: k_open is 0, k_mkstemp 1, k_close 2. The enumerator after the
// list therefore equals the number of entries. Adding an entry in the middle shifts the indexes
// behind it, so code elsewhere should find an entry by name.
enum Index {
#define KELVARN_INDEX(name, result, params, args, system) k_##name,
  KELVARN_OS_CALLS(KELVARN_INDEX)
#undef KELVARN_INDEX
      kCallCount
};

// Bits 0 to 63 are available; the list now has 46 entries, which leaves room for 18 more.
static_assert(kCallCount <= 64, "a fault rule keeps its entries in 64 bits");

// One row of the table. `system` keeps its first value and is what a restore copies back;
// `current` is what calls go through. It is atomic so that one thread may replace an entry while
// another is calling it.
struct Entry {
  const char* name;
  SystemCall system;
  std::atomic<SystemCall> current;
};

// Checks at compile time that each system call has its entry's type.
template <typename Function>
SystemCall as_call(Function* call) {
  // The stored type is only a common container. A call is valid only after casting back to the
  // exact function type, which the wrappers do from the same list line.
  return reinterpret_cast<SystemCall>(call);
}

// Rows come from the same list as the enum, so table[k_close] is the row named "close".
Entry table[] = {
#define KELVARN_ENTRY(name, result, params, args, system) \
  {#name, as_call<result params>(system), as_call<result params>(system)},
    KELVARN_OS_CALLS(KELVARN_ENTRY)
#undef KELVARN_ENTRY
};

// What a failed call returns.
template <typename Result>
Result failure() {
  // Chosen by the result type: opendir, readdir and getcwd give nullptr, the others -1. For umask,
  // whose mode_t is unsigned, that becomes the type's largest value.
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return -1;
  }
}

}  // namespace

namespace os {

// Defines one public function per list line. A nonzero answer from the fault seam becomes errno
// and the system is not called at all; zero lets the call go on. The pointer is loaded once for
// each call, so a replacement made meanwhile takes effect from the next call. Relaxed order is
// enough to read the pointer whole, but it does not publish other data a replacement may depend
// on: set that up before the threads that use it start.
#define KELVARN_WRAPPER(name, result, params, args, system)            \
  result name params {                                                 \
    if (int error = fault_before_call(k_##name)) {                     \
      errno = error;                                                   \
      return failure<result>();                                        \
    }                                                                  \
    using Function = result(*) params;                                 \
    return reinterpret_cast<Function>(                                 \
        table[k_##name].current.load(std::memory_order_relaxed)) args; \
  }
KELVARN_OS_CALLS(KELVARN_WRAPPER)
#undef KELVARN_WRAPPER

}  // namespace os

int os_call_index(std::string_view name) {
  // Names must match exactly, case included. The scan is linear, but the wrappers use their fixed
  // index and never come here.
  for (int i = 0; i < kCallCount; ++i)
    if (name == table[i].name) return i;
  return -1;
}

const char* os_call_name(int index) {
  // The upper bound is what ends a caller's walk over the names: index 45 gives "kill", 46 gives
  // nullptr.
  return index >= 0 && index < kCallCount ? table[index].name : nullptr;
}

bool os_replace_call(std::string_view name, SystemCall call) {
  const int i = os_call_index(name);
  // An unknown name leaves the table untouched.
  if (i < 0) return false;
  table[i].current.store(call ? call : table[i].system);
  return true;
}

SystemCall os_system_call(std::string_view name) {
  const int i = os_call_index(name);
  // Gives the system's pointer and not the current one, so a replacement that passes calls on does
  // not call itself. A call through it also goes round the fault seam, which is asked in the
  // wrapper.
  return i < 0 ? nullptr : table[i].system;
}

void os_restore_calls() {
  // Entries that were never replaced just get the same pointer again, so running this twice does
  // no harm.
  for (Entry& entry : table) entry.current.store(entry.system);
}
// Makes the restore part of reset_process_state(), so a replacement left by one test does not
// reach the next that starts with a reset.
KELVARN_PROCESS_STATE(system_calls, os_restore_calls);

}  // namespace kelvarn

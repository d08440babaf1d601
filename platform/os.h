#pragma once
// The operating system as the door and its tools call it: one table of the
// system calls the project uses. Nothing outside platform/ calls the system
// itself, and platform's own modules call these functions, never the raw
// calls (a child between fork and exec excepted: it may only make
// async-signal-safe calls of its own).
//
// Each function behaves as the system call of its name: -1 (or nullptr) with
// errno on failure. Each entry is named by its function and can be replaced
// for a test (os_replace_call); every call first asks the fault seam
// (fault.h), which may fail it with an errno or kill the process there.
//
// The reads and writes of lines (the caller's line, the local screen, pipes to
// and from children) are entries of their own, line_read and line_write, so
// that counted file faults never land on terminal traffic, whose timing varies.

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

#include <string_view>

struct flock;

namespace kelvarn {

namespace os {

// Files.
int open(const char* path, int flags, mode_t mode = 0);
int mkstemp(char* name_template);  // the descriptor is close-on-exec
int close(int fd);
ssize_t read(int fd, void* buf, size_t count);
ssize_t write(int fd, const void* buf, size_t count);
ssize_t pread(int fd, void* buf, size_t count, off_t offset);
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t size);
int fsync(int fd);
int fchmod(int fd, mode_t mode);
int futimens(int fd, const timespec times[2]);
mode_t umask(mode_t mask);
int fstat(int fd, struct stat* st);
int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int access(const char* path, int mode);
int statvfs(const char* path, struct statvfs* st);
// flags: those of renameat2 (RENAME_NOREPLACE); 0 is a plain rename.
int rename(const char* from, const char* to, unsigned flags);
int link(const char* from, const char* to);  // never follows a symbolic link
int unlink(const char* path);

// Directories.
int mkdir(const char* path, mode_t mode);
int rmdir(const char* path);
DIR* opendir(const char* path);
dirent* readdir(DIR* dir);
int closedir(DIR* dir);
int chdir(const char* path);
char* getcwd(char* buf, size_t size);

// Locks.
int flock(int fd, int operation);
int fcntl_lock(int fd, int command, struct flock* lock);  // F_OFD_SETLK(W), ...

// Descriptors, lines and terminals.
int fcntl(int fd, int command, long argument = 0);  // F_GETFL, F_SETFL, F_GETFD
int pipe2(int fds[2], int flags);
int dup2(int fd, int to);
int shutdown(int fd, int how);  // a socket's connection
ssize_t line_read(int fd, void* buf, size_t count);
ssize_t line_write(int fd, const void* buf, size_t count);
ssize_t line_send(int fd, const void* buf, size_t count, int flags);  // a socket
int poll(pollfd* fds, nfds_t count, int timeout_ms);
int isatty(int fd);
int tcgetattr(int fd, termios* settings);
int tcsetattr(int fd, int when, const termios* settings);
int ioctl(int fd, unsigned long request, void* argument);
int posix_openpt(int flags);

// Processes.
pid_t fork();
pid_t waitpid(pid_t pid, int* status, int options);
int kill(pid_t pid, int signal);

}  // namespace os

// An entry of the table as stored: cast to and from the function's own type.
using SystemCall = void (*)();

// The index of the named entry, or -1.
int os_call_index(std::string_view name);

// The name of entry `index` (0, 1, ... while it returns non-null): the list of
// the names the fault seam and os_replace_call take.
const char* os_call_name(int index);

// Replaces the named entry with `call`, which must have the type of the
// function of that name above; nullptr puts the system's call back. False for
// an unknown name.
bool os_replace_call(std::string_view name, SystemCall call);

// Typed form: os_replace("read", &failing_read).
template <typename Function>
bool os_replace(std::string_view name, Function* call) {
  return os_replace_call(name, reinterpret_cast<SystemCall>(call));
}

// The system's own call behind the named entry (for a replacement that
// passes calls on), or nullptr for an unknown name.
SystemCall os_system_call(std::string_view name);

// Puts every entry's system call back.
void os_restore_calls();

}  // namespace kelvarn

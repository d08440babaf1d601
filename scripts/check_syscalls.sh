#!/usr/bin/env bash
# Fails on a system call made outside platform/: the door's and the tools'
# compiled code (every library but platform's, and the programs) may not call
# the C library's file, directory, lock, process, terminal or polling calls
# itself, only those of platform/os.h, so that the fault seam sees every one.
# Read from the objects' undefined symbols, so a call is caught however it is
# spelt (::open, std::rename, a macro). Tests, fuzz targets and benchmarks
# build their fixtures with the system's calls and are not checked.
set -euo pipefail
build=${1:?usage: check_syscalls.sh BUILD_DIR}
calls='open open64 __open_2 __open64_2 openat creat fopen fopen64 freopen popen system
read __read_chk write pread pread64 __pread_chk pwrite pwrite64 close lseek lseek64
rename renameat renameat2 unlink unlinkat mkdir mkdirat rmdir opendir fdopendir readdir
readdir64 closedir stat stat64 fstat fstat64 lstat lstat64 fstatat __xstat __fxstat
__lxstat statx statvfs statvfs64 access faccessat chmod fchmod utimensat futimens
umask truncate ftruncate ftruncate64 fsync fdatasync mkstemp mkstemp64 mkostemp
symlink link chdir getcwd flock fcntl fcntl64 lockf fork vfork execv execve execvp
execvpe execl execlp execle posix_spawn posix_spawnp waitpid wait wait4 kill pipe
pipe2 dup dup2 dup3 poll __poll_chk ppoll select pselect isatty tcgetattr tcsetattr
ioctl posix_openpt socket shutdown'
objects=()
for lib in "$build"/libkv_*.a; do
  case $(basename "$lib") in
    libkv_platform.a | libkv_test_* | libkv_bench_* | libkv_fuzz_*) ;;
    *) objects+=("$lib") ;;
  esac
done
for program in kelvarn kelvarn-net kelvarn-node; do
  objects+=($(find "$build/CMakeFiles/$program.dir" -name '*.o' 2>/dev/null))
done
[ ${#objects[@]} -gt 0 ] || { echo "check_syscalls: nothing built in $build"; exit 1; }
found=$(nm -A -u "${objects[@]}" 2>/dev/null |
  awk -v calls="$calls" '
    BEGIN { n = split(calls, c, /[ \n]+/); for (i = 1; i <= n; i++) bad[c[i]] = 1 }
    { symbol = $NF; sub(/@.*/, "", symbol) }
    symbol in bad { object = $1; sub(/:$/, "", object); sub(/.*\//, "", object)
                    print object ": " symbol }' | sort -u)
if [ -n "$found" ]; then
  echo "System calls outside platform/ (call them through platform/os.h):"
  echo "$found"
  exit 1
fi

// The door's PKUNZIP: ZIP archives read with libzip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

// Whether a member name is safe to extract, and the DOS name to extract it
// under: its last component, upper-cased, when that is a plain DOS file name
// and the stored path has no drive, no root and no "..". Empty otherwise.
std::string member_file_name(std::string_view stored_name);

// Extracts from the ZIP archive `archive` (a DOS name) into `directory` the
// members matching any of `members` (DOS names or wildcards, case-insensitive),
// or all members when it is empty, replacing files of the same name. A stored
// directory part is dropped; a member whose name member_file_name refuses is
// skipped with a line on the local console, and so is a pattern that matches
// nothing. Each file appears whole or not at all. An archive of more than
// 65,535 members is refused before anything is written, and so is a member
// whose stated size exceeds 2 GB - 1 or the free space of the disk.
// A member is also refused when it would leave less than unpack_reserve()
// bytes free.
// Result, as an exit code: 0 when the archive was read and every chosen member
// extracted; 1 otherwise, with a line on the local console.
struct ExtractReport;
int zip_extract(std::string_view archive, std::string_view directory,
                const std::vector<std::string>& members, ExtractReport* report = nullptr);

// What zip_extract could not extract, member by member, when the archive
// itself could be read.
struct ExtractReport {
  struct Member {
    std::uint64_t index = 0;  // in the archive
    std::string name;         // the DOS name it would have had
    std::string reason;
  };
  bool opened = false;  // the archive could be read as one, its members listed
  // Members whose data cannot be read: damaged (a CRC error), or stored by a
  // method or an encryption the reader lacks.
  std::vector<Member> unreadable;
  // Members readable but not extracted: the disk's free space or reserve, or
  // a failed write.
  std::vector<Member> refused;
};

// zip_extract of every member in two steps, for an unpack beside other work.
// Made on the thread that shows and places: the archive is opened and each
// member named and its file found. write(), on any thread, writes each
// member's file under a temporary name beside its own, showing nothing; a
// member `arrived` holds from this archive as it is now is taken from there
// instead of being inflated again.
// place() renames them into place in the archive's order and shows what was
// found; its result and report are those zip_extract would have given. The
// directory must not change between the two. What is not placed when the
// extraction goes (stopped, or place() never came) leaves no file behind.
struct ZipExtraction;
class ArrivedMembers;
class StagedExtraction {
 public:
  StagedExtraction(std::string_view archive, std::string_view directory);
  ~StagedExtraction();
  StagedExtraction(const StagedExtraction&) = delete;
  StagedExtraction& operator=(const StagedExtraction&) = delete;

  void write(ArrivedMembers* arrived = nullptr);
  // From any thread: write() ends at its next read of the archive.
  void stop();
  int place(ExtractReport* report = nullptr);

 private:
  std::unique_ptr<ZipExtraction> state_;
};

// PKZIP's archives hold at most 65,535 members; more is an attack on the
// work directory, refused before anything is written.
inline constexpr std::uint64_t kMostArchiveMembers = 65535;

// Why a member that states `size` bytes cannot be extracted into the host
// directory `directory`: more than a DOS file holds, more than the disk's free
// space, or so much that less than `reserve` bytes would stay free. "" when
// it can; the reason reads after "it".
std::string member_size_refusal(std::uint64_t size, const std::string& directory,
                                std::uint64_t reserve);

// The bytes unpacking keeps free on the disk it writes to: KELVARN_DISK_RESERVE
// kilobytes, 1024 when that is unset or no whole number from 1 up.
std::uint64_t unpack_reserve();

// The DOS names zip_extract gives the file members of `archive`, in the
// archive's order (names it refuses left out); empty when it cannot be read.
std::vector<std::string> zip_member_files(std::string_view archive);

}  // namespace kelvarn

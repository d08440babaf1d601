#include "exchange/zip_reader.h"

#include <zip.h>

#include <cerrno>
#include <cstring>

#include "exchange/shown_name.h"
#include "exchange/zip_archive_file.h"
#include "platform/dir_search.h"
#include "platform/directory_names.h"
#include "platform/dos_path.h"
#include "platform/file_replacement.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "support/env_flag.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

void note(std::string_view archive, std::string_view problem) {
  local_write("UNZIP " + std::string(archive) + ": " + std::string(problem) + "\r\n");
}

// PKZIP's archives hold at most 65,535 members; more is an attack on the
// work directory, refused before anything is written.
constexpr zip_int64_t kMaxMembers = 65535;
// The door's file services keep sizes and positions in signed 32 bits.
constexpr zip_uint64_t kMaxMemberSize = 0x7FFFFFFF;
constexpr long kDefaultReserveKilobytes = 1024;

// Why the member, as its headers state it, cannot be held; "" when it can.
std::string size_refusal(zip_t* zip, zip_uint64_t index, const std::string& path) {
  zip_stat_t st;
  if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return "states no size";
  if (st.size > kMaxMemberSize)
    return "states " + std::to_string(st.size) + " bytes, more than a DOS file holds";
  struct statvfs fs;
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  if (os::statvfs(dir.c_str(), &fs) == 0) {
    const zip_uint64_t room = zip_uint64_t{fs.f_bavail} * fs.f_frsize;
    if (st.size > room)
      return "states " + std::to_string(st.size) + " bytes, more than the " +
             std::to_string(room) + " bytes free";
    const zip_uint64_t reserve = unpack_reserve();
    if (st.size + reserve > room)
      return "states " + std::to_string(st.size) +
             " bytes, which would leave less than " + "the reserve of " +
             std::to_string(reserve) + " bytes free";
  }
  return "";
}

// The stored name of a file member; "" for a directory or a nameless member.
std::string_view stored_file_name(zip_t* zip, zip_uint64_t index) {
  const char* stored = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
  std::string_view name = stored == nullptr ? "" : stored;
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return "";
  return name;
}

// Why the member's data could not be read, briefly enough for the caller log.
std::string read_error(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
      return "CRC error";
    case ZIP_ER_COMPNOTSUPP:
      return "method not supported";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "encrypted";
    default:
      return zip_error_strerror(error);
  }
}

// Writes the member beside `path` and renames it into place once whole, so
// that a failed read leaves no half file under the member's name. "" when
// done; else why not, with `unreadable` telling whether the member's data was
// at fault rather than the disk. `io_error`: that of the archive's file
// (zip_open_host), which libzip's own error does not tell.
std::string extract_member(zip_t* zip, zip_uint64_t index, const std::string& path,
                           bool& unreadable, int& io_error) {
  unreadable = false;
  io_error = 0;
  zip_file_t* in = zip_fopen_index(zip, index, 0);
  if (in == nullptr) {
    unreadable = true;
    return io_error != 0 ? std::strerror(io_error) : read_error(zip_get_error(zip));
  }
  FileReplacement out(path);
  std::string problem =
      out.ok() ? "" : std::string("cannot be created: ") + std::strerror(errno);
  char buf[65536];
  while (problem.empty()) {
    zip_int64_t n = zip_fread(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {  // a read or CRC error
      unreadable = true;
      problem =
          io_error != 0 ? std::strerror(io_error) : read_error(zip_file_get_error(in));
    } else if (!out.write(buf, static_cast<size_t>(n))) {
      problem = std::string("cannot be written: ") + std::strerror(errno);
    }
  }
  zip_fclose(in);
  zip_stat_t st;
  const bool dated =
      zip_stat_index(zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME);
  if (problem.empty() && !out.commit(false, dated ? st.mtime : -1))
    problem = std::string("cannot be put in place: ") + std::strerror(errno);
  return problem;
}

}  // namespace

std::string member_file_name(std::string_view stored) {
  if (stored.empty() || stored[0] == '/' || stored[0] == '\\') return "";
  std::string_view last = stored;
  for (size_t start = 0;;) {
    size_t cut = stored.find_first_of("/\\", start);
    std::string_view part = stored.substr(start, cut - start);
    if (part == ".." || part.find(':') != std::string_view::npos) return "";
    if (cut == std::string_view::npos) {
      last = part;
      break;
    }
    start = cut + 1;
  }
  if (!is_dos_name(last)) return "";
  std::string name(last);
  upcase_text(name);
  return name;
}

std::uint64_t unpack_reserve() {
  return std::uint64_t(env_number("KELVARN_DISK_RESERVE", kDefaultReserveKilobytes)) *
         1024;
}

int zip_extract(std::string_view archive, std::string_view directory,
                const std::vector<std::string>& members, ExtractReport* report) {
  HostName source = host_name(archive);
  zip_error_t error;
  zip_error_init(&error);
  int io_error = 0;
  zip_t* zip = source.error == 0
                   ? zip_open_host(source.path, ZIP_RDONLY, &error, &io_error)
                   : nullptr;
  if (zip == nullptr) {
    note(archive, source.error != 0 ? "cannot be found"
                  : zip_error_system_type(&error) == ZIP_ET_SYS
                      ? std::string("cannot be read: ") + zip_error_strerror(&error)
                      : "cannot be opened as a ZIP archive");
    zip_error_fini(&error);
    return 1;
  }
  zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count > kMaxMembers) {
    note(archive, "holds " + std::to_string(count) + " members, more than " +
                      std::to_string(kMaxMembers) + "; nothing extracted");
    zip_discard(zip);
    return 1;
  }
  if (report != nullptr) report->opened = true;
  std::vector<bool> matched(members.size(), false);
  bool complete = true;
  DirectoryNames targets(directory);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const std::string_view stored_name = stored_file_name(zip, index);
    if (stored_name.empty()) continue;
    std::string name = member_file_name(stored_name);
    if (name.empty()) {
      note(archive,
           "member skipped, not a plain DOS file name: " + shown_name(stored_name));
      continue;
    }
    bool wanted = members.empty();
    for (size_t m = 0; m < members.size(); ++m) {
      if (dos_wildcard_match(members[m], name)) wanted = matched[m] = true;
    }
    if (!wanted) continue;
    HostName target = targets.entry(name);
    std::string refusal =
        target.error == 0 && !target.device ? size_refusal(zip, index, target.path) : "";
    bool unreadable = false;
    if (refusal.empty()) {
      refusal = target.error != 0 || target.device
                    ? "cannot be written there"
                    : extract_member(zip, index, target.path, unreadable, io_error);
    } else {
      refusal = "it " + refusal;
    }
    if (refusal.empty())
      targets.added(target.path.substr(target.path.find_last_of('/') + 1));
    if (!refusal.empty()) {
      note(archive, name + " not extracted: " + refusal);
      complete = false;
      if (report != nullptr) {
        (unreadable ? report->unreadable : report->refused)
            .push_back({index, name, refusal});
      }
    }
  }
  zip_discard(zip);
  for (size_t m = 0; m < members.size(); ++m) {
    if (!matched[m]) note(archive, "no member " + members[m]);
  }
  return complete ? 0 : 1;
}

std::vector<std::string> zip_member_files(std::string_view archive) {
  std::vector<std::string> names;
  HostName source = host_name(archive);
  zip_error_t error;
  zip_error_init(&error);
  zip_t* zip =
      source.error == 0 ? zip_open_host(source.path, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (zip == nullptr) return names;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && i <= kMaxMembers; ++i) {
    std::string name =
        member_file_name(stored_file_name(zip, static_cast<zip_uint64_t>(i)));
    if (!name.empty()) names.push_back(std::move(name));
  }
  zip_discard(zip);
  return names;
}

}  // namespace kelvarn

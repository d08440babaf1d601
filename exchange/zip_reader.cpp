#include "exchange/zip_reader.h"

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "exchange/arriving_unpack.h"
#include "exchange/shown_name.h"
#include "exchange/zip_archive_file.h"
#include "exchange/zip_library.h"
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

constexpr zip_int64_t kMaxMembers = kMostArchiveMembers;
// The door's file services keep sizes and positions in signed 32 bits.
constexpr std::uint64_t kMaxMemberSize = 0x7FFFFFFF;
constexpr long kDefaultReserveKilobytes = 1024;

// Why the member, as its headers state it, cannot be held; "" when it can,
// with its stated size in *size.
std::string size_refusal(zip_t* zip, zip_uint64_t index, const std::string& path,
                         std::uint64_t reserve, zip_uint64_t* size) {
  zip_stat_t st;
  if (zip_library().stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return "states no size";
  *size = st.size;
  return member_size_refusal(st.size, path.substr(0, path.find_last_of('/') + 1),
                             reserve);
}

// The stored name of a file member; "" for a directory or a nameless member.
std::string_view stored_file_name(zip_t* zip, zip_uint64_t index) {
  const char* stored = zip_library().get_name(zip, index, ZIP_FL_ENC_RAW);
  std::string_view name = stored == nullptr ? "" : stored;
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return "";
  return name;
}

// Why the member's data could not be read, briefly enough for the caller log.
std::string read_error(zip_error_t* error) {
  switch (zip_library().error_code_zip(error)) {
    case ZIP_ER_CRC:
      return "CRC error";
    case ZIP_ER_COMPNOTSUPP:
      return "method not supported";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "encrypted";
    default:
      return zip_library().error_strerror(error);
  }
}

}  // namespace

// An extraction, member by member: the plan (the archive opened, each chosen
// member named and its file found) on the thread that shows and places; each
// member's file written under its temporary name, on any thread; then put in
// place. zip_extract does the last two member after member, StagedExtraction
// all of the one and then all of the other.
struct ZipExtraction {
  struct Member {
    zip_uint64_t index = 0;
    std::string name;  // the DOS name
    std::string path;  // the host path; "" when it cannot be written there
    int mode = -1;     // the file's permissions when planned ahead, else -1
    std::unique_ptr<FileReplacement> file;  // written, not yet in place
    std::string refusal;                    // why not, once it is not
    bool unreadable = false;                // the member's data at fault
    std::string skipped;                    // not extracted at all: the note why
  };

  std::string archive;
  std::string host_path;  // of the archive
  zip_t* zip = nullptr;
  int io_error = 0;  // of the archive's file: libzip's own error does not tell
  std::uint64_t reserve = 0;
  std::vector<Member> members;
  std::vector<std::string> notes;      // for the local console, in order
  std::vector<std::string> unmatched;  // notes of wanted names no member had
  bool complete = true;
  bool opened = false;
  std::atomic<bool> stopped{false};

  ZipExtraction(std::string_view archive_name, std::string_view directory,
                const std::vector<std::string>& wanted, bool modes_ahead);
  ~ZipExtraction() {
    if (zip != nullptr) zip_library().discard(zip);
  }

  void write(Member& m, ArrivedMembers* arrived = nullptr);
  bool take_arrived(Member& m, ArrivedMembers& arrived);
  void place(Member& m, ExtractReport* report);
  // Shows the notes; the exit code of it all.
  int finish();
};

ZipExtraction::ZipExtraction(std::string_view archive_name, std::string_view directory,
                             const std::vector<std::string>& wanted, bool modes_ahead)
    : archive(archive_name), reserve(unpack_reserve()) {
  HostName source = host_name(archive);
  host_path = source.path;
  zip_error_t error;
  zip_library().error_init(&error);
  zip = source.error == 0 ? zip_open_host(source.path, ZIP_RDONLY, &error, &io_error)
                          : nullptr;
  if (zip == nullptr) {
    notes.push_back(source.error != 0 ? "cannot be found"
                    : zip_library().error_system_type(&error) == ZIP_ET_SYS
                        ? std::string("cannot be read: ") +
                              zip_library().error_strerror(&error)
                        : "cannot be opened as a ZIP archive");
    zip_library().error_fini(&error);
    complete = false;
    return;
  }
  zip_library().error_fini(&error);
  const zip_int64_t count = zip_library().get_num_entries(zip, 0);
  if (count > kMaxMembers) {
    notes.push_back("holds " + std::to_string(count) + " members, more than " +
                    std::to_string(kMaxMembers) + "; nothing extracted");
    zip_library().discard(zip);
    zip = nullptr;
    complete = false;
    return;
  }
  opened = true;
  std::vector<bool> matched(wanted.size(), false);
  DirectoryNames targets(directory);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const std::string_view stored_name = stored_file_name(zip, index);
    if (stored_name.empty()) continue;
    std::string name = member_file_name(stored_name);
    if (name.empty()) {
      Member skipped;
      skipped.skipped =
          "member skipped, not a plain DOS file name: " + shown_name(stored_name);
      members.push_back(std::move(skipped));
      continue;
    }
    bool chosen = wanted.empty();
    for (size_t w = 0; w < wanted.size(); ++w) {
      if (dos_wildcard_match(wanted[w], name)) chosen = matched[w] = true;
    }
    if (!chosen) continue;
    Member m;
    m.index = index;
    m.name = std::move(name);
    HostName target = targets.entry(m.name);
    if (target.error == 0 && !target.device) {
      m.path = target.path;
      if (modes_ahead) m.mode = static_cast<int>(replacement_mode(m.path));
      targets.added(m.path.substr(m.path.find_last_of('/') + 1));
    }
    members.push_back(std::move(m));
  }
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (!matched[w]) unmatched.push_back("no member " + wanted[w]);
  }
}

// Writes the member beside its file, whole before it is put in place, so that
// a failed read leaves no half file under the member's name.
void ZipExtraction::write(Member& m, ArrivedMembers* arrived) {
  if (!m.skipped.empty()) return;
  if (m.path.empty()) {
    m.refusal = "cannot be written there";
    return;
  }
  if (arrived != nullptr && take_arrived(m, *arrived)) return;
  // libzip checks the CRC only at the end and not the size at all: a member
  // that inflates past its stated size would fill the disk before that.
  zip_uint64_t left = 0;
  if (std::string why = size_refusal(zip, m.index, m.path, reserve, &left);
      !why.empty()) {
    m.refusal = "it " + why;
    return;
  }
  io_error = 0;
  zip_file_t* in = zip_library().fopen_index(zip, m.index, 0);
  if (in == nullptr) {
    m.unreadable = true;
    m.refusal = io_error != 0 ? std::strerror(io_error)
                              : read_error(zip_library().get_error(zip));
    return;
  }
  auto out = std::make_unique<FileReplacement>(m.path, m.mode);
  std::string problem =
      out->ok() ? "" : std::string("cannot be created: ") + std::strerror(errno);
  char buf[65536];
  while (problem.empty() && !stopped.load(std::memory_order_relaxed)) {
    zip_int64_t n = zip_library().fread(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {  // a read or CRC error
      m.unreadable = true;
      problem = io_error != 0 ? std::strerror(io_error)
                              : read_error(zip_library().file_get_error(in));
    } else if (static_cast<zip_uint64_t>(n) > left) {
      m.unreadable = true;
      problem = "holds more than its stated size";
    } else if (!out->write(buf, static_cast<size_t>(n))) {
      problem = std::string("cannot be written: ") + std::strerror(errno);
    } else {
      left -= static_cast<zip_uint64_t>(n);
    }
  }
  zip_library().fclose(in);
  if (stopped.load()) {  // the temporary file goes with `out`
    m.refusal = "stopped";
    return;
  }
  zip_stat_t st;
  const bool dated =
      zip_library().stat_index(zip, m.index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME);
  if (problem.empty() && !out->close(false, dated ? st.mtime : -1))
    problem = std::string("cannot be put in place: ") + std::strerror(errno);
  m.refusal = problem;
  if (problem.empty()) m.file = std::move(out);
}

// The member as it was inflated while the archive came in, when the central
// directory states it as its local header did; its time and permissions are
// set as write() sets them.
bool ZipExtraction::take_arrived(Member& m, ArrivedMembers& arrived) {
  constexpr zip_uint64_t kStated = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                   ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  zip_stat_t st;
  const char* stored = zip_library().get_name(zip, m.index, ZIP_FL_ENC_RAW);
  if (stored == nullptr || zip_library().stat_index(zip, m.index, 0, &st) != 0 ||
      (st.valid & kStated) != kStated || st.encryption_method != ZIP_EM_NONE)
    return false;
  std::string temporary =
      arrived.take({m.index, stored, st.comp_method, st.comp_size, st.size, st.crc});
  if (temporary.empty()) return false;
  auto file = FileReplacement::taken_over(m.path, std::move(temporary), m.mode);
  // One that cannot be finished goes with `file`: the member is inflated again.
  if (!file->ok() || !file->close(false, st.valid & ZIP_STAT_MTIME ? st.mtime : -1))
    return false;
  m.file = std::move(file);
  return true;
}

void ZipExtraction::place(Member& m, ExtractReport* report) {
  if (!m.skipped.empty()) {
    notes.push_back(m.skipped);
    return;
  }
  if (m.refusal.empty() && (m.file == nullptr || !m.file->put_in_place()))
    m.refusal = std::string("cannot be put in place: ") + std::strerror(errno);
  m.file.reset();
  if (m.refusal.empty()) return;
  notes.push_back(m.name + " not extracted: " + m.refusal);
  complete = false;
  if (report != nullptr) {
    (m.unreadable ? report->unreadable : report->refused)
        .push_back({m.index, m.name, m.refusal});
  }
}

int ZipExtraction::finish() {
  for (const std::string& problem : notes) note(archive, problem);
  for (const std::string& problem : unmatched) note(archive, problem);
  notes.clear();
  unmatched.clear();
  return complete ? 0 : 1;
}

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

std::string member_size_refusal(std::uint64_t size, const std::string& directory,
                                std::uint64_t reserve) {
  if (size > kMaxMemberSize)
    return "states " + std::to_string(size) + " bytes, more than a DOS file holds";
  struct statvfs fs;
  if (os::statvfs(directory.c_str(), &fs) == 0) {
    const std::uint64_t room = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    if (size > room)
      return "states " + std::to_string(size) + " bytes, more than the " +
             std::to_string(room) + " bytes free";
    if (size + reserve > room)
      return "states " + std::to_string(size) + " bytes, which would leave less than " +
             "the reserve of " + std::to_string(reserve) + " bytes free";
  }
  return "";
}

std::uint64_t unpack_reserve() {
  return std::uint64_t(env_number("KELVARN_DISK_RESERVE", kDefaultReserveKilobytes)) *
         1024;
}

int zip_extract(std::string_view archive, std::string_view directory,
                const std::vector<std::string>& members, ExtractReport* report) {
  ZipExtraction x(archive, directory, members, false);
  if (report != nullptr) report->opened = x.opened;
  for (ZipExtraction::Member& m : x.members) {
    x.write(m);
    x.place(m, report);
  }
  return x.finish();
}

StagedExtraction::StagedExtraction(std::string_view archive, std::string_view directory)
    : state_(std::make_unique<ZipExtraction>(archive, directory,
                                             std::vector<std::string>{}, true)) {}

StagedExtraction::~StagedExtraction() = default;

void StagedExtraction::write(ArrivedMembers* arrived) {
  if (arrived != nullptr && !arrived->from(state_->host_path)) arrived = nullptr;
  for (ZipExtraction::Member& m : state_->members) {
    if (state_->stopped.load()) return;
    state_->write(m, arrived);
  }
}

void StagedExtraction::stop() {
  state_->stopped.store(true);
}

int StagedExtraction::place(ExtractReport* report) {
  if (report != nullptr) report->opened = state_->opened;
  for (ZipExtraction::Member& m : state_->members) state_->place(m, report);
  return state_->finish();
}

std::vector<std::string> zip_member_files(std::string_view archive) {
  std::vector<std::string> names;
  HostName source = host_name(archive);
  zip_error_t error;
  zip_library().error_init(&error);
  zip_t* zip =
      source.error == 0 ? zip_open_host(source.path, ZIP_RDONLY, &error) : nullptr;
  zip_library().error_fini(&error);
  if (zip == nullptr) return names;
  const zip_int64_t count = zip_library().get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && i <= kMaxMembers; ++i) {
    std::string name =
        member_file_name(stored_file_name(zip, static_cast<zip_uint64_t>(i)));
    if (!name.empty()) names.push_back(std::move(name));
  }
  zip_library().discard(zip);
  return names;
}

}  // namespace kelvarn

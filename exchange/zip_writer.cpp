/*
 * Resolves DOS names and wildcards to host files and stores each one as a deflated member of a ZIP
 * archive. Every file gets a DeflatedSource behind a libzip callback, which either copies the
 * deflate stream kept from when the file was written or deflates the file itself. Adding a member
 * only registers its source: libzip pulls the data when zip_add closes the archive, so the files
 * and kept streams must still be there at that point. A source or member that fails is noted and
 * the others go on, while a failed open or close ends the call.
 */
#include "exchange/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "exchange/file_deflater.h"
#include "exchange/written_deflater.h"
#include "exchange/zip_archive_file.h"
#include "exchange/zip_library.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

struct Member {
  std::string name;       // as stored: upper-case DOS name
  std::string host_path;  // the file to read
};

constexpr uint8_t kAnyFile = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

void note(std::string_view archive, std::string_view problem) {
  local_write("ZIP " + std::string(archive) + ": " + std::string(problem) + "\r\n");
}

// Device and inode together identify a file, so the archive is recognised under whatever path a
// pattern reached it.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The files one source names, appended to members; false when it names none.
bool collect(std::string_view source, std::vector<Member>& members) {
  if (source.find_first_of("*?") != std::string_view::npos) {
    std::vector<DirEntry> found;
    dir_search(source, kAnyFile, found);
    for (auto& entry : found) members.push_back({entry.name, entry.host_path});
    return !found.empty();
  }
  // Cuts after the last separator or drive colon: both "C:\NET\A.TXT" and "C:A.TXT" give "A.TXT".
  size_t cut = source.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? source : source.substr(cut + 1));
  upcase_text(name);
  HostName host = host_name(source);
  struct stat st;
  if (host.error != 0 || host.device || !is_dos_name(name) ||
      os::stat(host.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  members.push_back({name, host.path});
  return true;
}

// A member's data for libzip, deflated already: libzip stores it as it comes
// and takes the CRC and size from the last stat, made once the data is read.
// The stream made as the file was written (written_deflater.h) is copied from
// its spill; any other file is deflated here.
struct DeflatedSource {
  // The spill is read in steps of this size, libzip's 8 KiB reads served
  // from memory.
  static constexpr std::size_t kReadStep = std::size_t{1} << 18;

  FileDeflater deflater;
  // Not owned. Null selects the deflater in every method below; otherwise the deflater is never
  // started.
  const WrittenDeflater* written;
  // Counts bytes handed to libzip, not bytes read from the spill. The two agree only when the
  // buffer is used up, which is when read() takes this as its file offset.
  std::uint64_t copied = 0;
  std::vector<std::uint8_t> spilled;  // of the spill, from copied on
  std::size_t served = 0;             // of spilled
  struct stat file {};
  zip_error_t error{};

  DeflatedSource(const std::string& host_path, const struct stat& st)
      : deflater(host_path), written(written_stream_of(host_path, st)), file(st) {
    zip_library().error_init(&error);
  }
  ~DeflatedSource() { zip_library().error_fini(&error); }

  // Records errno as it stands, so nothing that could change it may come between the failing call
  // and this one.
  zip_int64_t fail(int code) {
    zip_library().error_set(&error, code, errno);
    return -1;
  }

  // Starts from the beginning each time, so a source that is opened again delivers the whole
  // stream again.
  bool open() {
    copied = 0;
    spilled.clear();
    served = 0;
    return written != nullptr || deflater.start();
  }

  long read(void* data, std::size_t length) {
    if (written == nullptr) return deflater.read(data, length);
    // Also true on the first read, when both are 0. A stream of 300,000 bytes is fetched as
    // 262,144 and then 37,856; after that the step is 0 and the read returns 0, the end of the
    // data.
    if (served == spilled.size()) {
      const std::size_t step = static_cast<std::size_t>(
          std::min<std::uint64_t>(kReadStep, written->stream_size() - copied));
      spilled.resize(step);
      served = 0;
      const ssize_t got = step == 0 ? 0
                                    : os::pread(written->spill_fd(), spilled.data(), step,
                                                static_cast<off_t>(copied));
      // With bytes still due, a read of 0 means the spill is shorter than its stated size, and
      // that is an error rather than an end.
      if (got <= 0 && step > 0) return -1;
      // A short read keeps only the bytes that arrived; the next refill goes on from there.
      spilled.resize(static_cast<std::size_t>(got));
    }
    const std::size_t n = std::min(length, spilled.size() - served);
    std::memcpy(data, spilled.data() + served, n);
    served += n;
    copied += n;
    return static_cast<long>(n);
  }

  bool ended() const {
    return written != nullptr ? copied == written->stream_size() : deflater.ended();
  }
  std::uint32_t crc() const {
    return written != nullptr ? written->crc() : deflater.crc();
  }
  std::uint64_t size() const {
    return written != nullptr ? written->size() : deflater.size();
  }
};

zip_int64_t deflated_source(void* state, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
  auto* source = static_cast<DeflatedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return source->open() ? 0 : source->fail(ZIP_ER_OPEN);
    case ZIP_SOURCE_READ: {
      const long n = source->read(data, length);
      return n >= 0 ? n : source->fail(ZIP_ER_READ);
    }
    case ZIP_SOURCE_CLOSE:
      source->deflater.finish();
      // The swap gives the buffer's memory back, which clear() would not. The copied count stays,
      // so ended() still holds for a kept stream when libzip asks for the stat after closing.
      std::vector<std::uint8_t>().swap(source->spilled);
      source->served = 0;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_library().stat_init(st);
      st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      // Naming deflate here, the same method put_member sets, is what makes libzip store the bytes
      // without compressing them again.
      st->comp_method = ZIP_CM_DEFLATE;
      st->size = static_cast<zip_uint64_t>(source->file.st_size);
      st->mtime = source->file.st_mtime;
      // Until the data is read through, the size is the one the file had when the source was made
      // and no CRC is claimed. Afterwards both come from the stream itself.
      if (source->ended()) {
        st->valid |= ZIP_STAT_CRC;
        st->crc = source->crc();
        st->size = source->size();
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_library().error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      // Once source_function has succeeded, libzip owns the state and this is where it ends.
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_library().source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
          ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_library().error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_source_t* deflated_file(zip_t* zip, const std::string& host_path) {
  struct stat st;
  if (os::stat(host_path.c_str(), &st) != 0) return nullptr;
  auto* state = new DeflatedSource(host_path, st);
  zip_source_t* source = zip_library().source_function(zip, deflated_source, state);
  // No source was made, so no free command will come for the state.
  if (source == nullptr) delete state;
  return source;
}

// Adds or replaces one member; false when libzip refused it.
bool put_member(zip_t* zip, const Member& member) {
  zip_source_t* source = deflated_file(zip, member.host_path);
  if (source == nullptr) return false;
  // Members added earlier in the same run are found too, so when two sources give the same name
  // the later one wins.
  zip_int64_t index = zip_library().name_locate(zip, member.name.c_str(), ZIP_FL_NOCASE);
  if (index >= 0) {
    if (zip_library().file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0)
      index = -1;
  } else {
    index = zip_library().file_add(zip, member.name.c_str(), source, ZIP_FL_ENC_CP437);
  }
  if (index < 0) {
    // libzip takes the source over only when the add or replace succeeds. After a refusal it is
    // still ours, and freeing it also deletes its DeflatedSource; after a success it must not be
    // freed here.
    zip_library().source_free(source);
    return false;
  }
  return zip_library().set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                            ZIP_CM_DEFLATE, 0) == 0;
}

}  // namespace

int zip_add(std::string_view archive, const std::vector<std::string>& sources) {
  HostName target = host_name(archive);
  if (target.error != 0 || target.device) {
    note(archive, "cannot be written");
    return 1;
  }
  bool complete = true;
  std::vector<Member> members;
  for (const auto& source : sources) {
    if (!collect(source, members)) {
      note(archive, "no file " + source);
      complete = false;
    }
  }
  // A pattern may take in the archive itself.
  struct stat archive_stat;
  // Fails when the archive is yet to be created, and then there is nothing to leave out. Dropping
  // the archive does not clear `complete`, so a pattern that matched only the archive still counts
  // as satisfied.
  if (os::stat(target.path.c_str(), &archive_stat) == 0) {
    std::erase_if(members, [&](const Member& m) {
      struct stat st;
      return os::stat(m.host_path.c_str(), &st) == 0 && same_file(st, archive_stat);
    });
  }

  zip_error_t why;
  zip_t* zip = zip_open_host(target.path, ZIP_CREATE, &why);
  if (zip == nullptr) {
    note(archive, zip_library().error_strerror(&why));
    zip_library().error_fini(&why);
    return 1;
  }
  zip_library().error_fini(&why);
  for (const auto& member : members) {
    if (!put_member(zip, member)) {
      note(archive, member.name + ": " + zip_library().strerror(zip));
      complete = false;
    }
  }
  // Counts the members already in the archive as well, so an existing archive passes even when no
  // source gave a file.
  if (zip_library().get_num_entries(zip, 0) == 0) {
    note(archive, "nothing to store");
    zip_library().discard(zip);
    return 1;
  }
  // The members are read and written here, so a file that cannot be read shows up now. A failed
  // close leaves the handle open: its error text can still be fetched, and it must be discarded.
  if (zip_library().close(zip) != 0) {
    note(archive, zip_library().strerror(zip));
    zip_library().discard(zip);
    return 1;
  }
  return complete ? 0 : 1;
}

}  // namespace kelvarn

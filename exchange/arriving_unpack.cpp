#include "exchange/arriving_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "exchange/export_ahead.h"
#include "exchange/zip_reader.h"
#include "netfiles/exchange_run.h"
#include "platform/background_work.h"
#include "platform/dos_path.h"
#include "platform/file_identity.h"
#include "platform/file_replacement.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "support/byte_record.h"
#include "support/name_text.h"
#include "support/record_fields.h"

namespace kelvarn {

namespace {

constexpr std::uint64_t kMostInflation = 64;  // what it writes over the packet's size
constexpr std::size_t kChunk = std::size_t{1} << 18;

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// General-purpose flags it does not follow: encryption (bits 0 and 6) and
// sizes in a data descriptor after the data (bit 3).
constexpr std::uint16_t kUnfollowedFlags = 0x0001 | 0x0008 | 0x0040;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;

// A ZIP local file header, as it stands before the member's name.
class LocalHeader : public ByteRecord<30> {
 public:
  std::uint32_t signature() const { return u32(0); }
  std::uint16_t flags() const { return u16(6); }
  std::uint16_t method() const { return u16(8); }
  std::uint32_t crc() const { return u32(14); }
  std::uint32_t compressed_size() const { return u32(18); }
  std::uint32_t size() const { return u32(22); }
  std::uint16_t name_length() const { return u16(26); }
  std::uint16_t extra_length() const { return u16(28); }

 private:
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(field_int16(bytes_.data(), at));
  }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(field_int32(bytes_.data(), at));
  }
};

}  // namespace

ArrivedMembers::~ArrivedMembers() {
  for (const Inflated& i : inflated_) {
    if (!i.temporary.empty()) os::unlink(i.temporary.c_str());
  }
}

bool ArrivedMembers::from(const std::string& host_path) const {
  struct stat now;
  return os::stat(host_path.c_str(), &now) == 0 && same_file_unwritten(whole_, now);
}

std::string ArrivedMembers::take(const ArrivedMember& entry) {
  for (Inflated& i : inflated_) {
    if (i.member == entry) return std::exchange(i.temporary, std::string());
  }
  return "";
}

// The thread's state. The receive only ever appends to the packet's file, and
// `on_disk` says how far it is written: the thread reads no further.
struct ArrivingUnpack::State {
  std::string directory;
  int fd = -1;
  std::uint64_t reserve = 0;
  std::unique_ptr<ArrivedMembers> made = std::make_unique<ArrivedMembers>();

  std::mutex mutex;
  std::condition_variable more;
  std::uint64_t on_disk = 0;
  zmodem::FileState file = zmodem::FileState::writing;
  struct stat whole {};  // the packet's file once it came whole
  bool stopped = false;

  // The packet read in order: buffer[begin, end) holds its bytes up to `read`.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kChunk);
  std::size_t begin = 0, end = 0;
  std::uint64_t read = 0;

  // Started last: a BackgroundWork with no thread to be had runs its work
  // here and now, and this work would wait for bytes the receive cannot send.
  const std::thread::id starter = std::this_thread::get_id();
  std::unique_ptr<BackgroundWork> thread;

  bool halted() {
    std::lock_guard lock(mutex);
    return stopped;
  }
  void compact();
  bool fill();
  bool have(std::size_t count);
  bool skip(std::uint64_t count);
  void unpack();
  bool inflate(const LocalHeader& header, ArrivedMember member, const std::string& name);
};

// The bytes not yet taken moved to the buffer's start.
void ArrivingUnpack::State::compact() {
  std::memmove(buffer.data(), buffer.data() + begin, end - begin);
  end -= begin;
  begin = 0;
}

// More of the packet in the buffer, waiting for the receive; false at the end
// of what it wrote, or once stopped.
bool ArrivingUnpack::State::fill() {
  if (begin == end || end == buffer.size()) compact();
  std::uint64_t ready = 0;
  {
    std::unique_lock lock(mutex);
    more.wait(lock, [&] {
      return stopped || on_disk > read || file != zmodem::FileState::writing;
    });
    if (stopped || file == zmodem::FileState::deleted) return false;
    ready = on_disk;
  }
  if (ready <= read) return false;
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(buffer.size() - end, ready - read));
  const ssize_t got = os::pread(fd, buffer.data() + end, want, static_cast<off_t>(read));
  if (got <= 0) return false;
  end += static_cast<std::size_t>(got);
  read += static_cast<std::uint64_t>(got);
  return true;
}

bool ArrivingUnpack::State::have(std::size_t count) {
  while (end - begin < count) {
    if (buffer.size() - begin < count) compact();
    if (!fill()) return false;
  }
  return true;
}

bool ArrivingUnpack::State::skip(std::uint64_t count) {
  while (count > 0) {
    if (begin == end && !fill()) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - begin));
    begin += n;
    count -= n;
  }
  return true;
}

// Inflates the member whose data starts at `begin` into a temporary file;
// false when the packet ends or the thread stops before its data does. A
// member whose data is not what its header states is not kept.
bool ArrivingUnpack::State::inflate(const LocalHeader& header, ArrivedMember member,
                                    const std::string& name) {
  std::uint64_t left = member.compressed_size;
  FileReplacement out(directory + name, 0600);
  if (!out.ok()) return skip(left);
  z_stream z{};
  if (member.method == kDeflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return skip(left);
  std::vector<std::uint8_t> inflated(member.method == kDeflated ? kChunk : 0);
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool sound = true, ended = member.method == kStored;
  while (left > 0) {
    if (begin == end && !fill()) {
      if (member.method == kDeflated) inflateEnd(&z);
      return false;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, end - begin));
    const std::uint8_t* in = buffer.data() + begin;
    begin += n;
    left -= n;
    if (!sound) continue;
    if (member.method == kStored) {
      crc = static_cast<std::uint32_t>(crc32(crc, in, static_cast<uInt>(n)));
      size += n;
      sound = out.write(in, n);
      continue;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    // A full output may leave output pending with all input taken: inflate
    // again until it has room to spare (Z_BUF_ERROR then: it wants input).
    do {
      z.next_out = inflated.data();
      z.avail_out = static_cast<uInt>(inflated.size());
      const int result = ::inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = inflated.size() - z.avail_out;
      size += produced;
      ended = result == Z_STREAM_END;
      sound = (result == Z_OK || ended || (result == Z_BUF_ERROR && z.avail_in == 0)) &&
              size <= member.size && out.write(inflated.data(), produced);
      crc = static_cast<std::uint32_t>(
          crc32(crc, inflated.data(), static_cast<uInt>(produced)));
    } while (sound && !ended && (z.avail_in > 0 || z.avail_out == 0));
    // The stream must end exactly where the header says the data does.
    if (ended && (z.avail_in > 0 || left > 0)) sound = false;
    if (halted()) sound = false;
  }
  if (member.method == kDeflated) inflateEnd(&z);
  if (!sound || !ended || size != member.size || crc != header.crc()) return true;
  std::string temporary = out.release();
  if (!temporary.empty())
    made->inflated_.push_back({std::move(member), std::move(temporary)});
  return true;
}

// The members one after the other, up to the central directory or the first
// thing this does not follow.
void ArrivingUnpack::State::unpack() {
  if (std::this_thread::get_id() == starter) return;
  std::uint64_t stated = 0;  // the sizes of the members it inflates
  for (std::uint64_t index = 0; index < kMostArchiveMembers; ++index) {
    LocalHeader header;
    if (!have(LocalHeader::kSize)) return;
    std::memcpy(header.bytes().data(), buffer.data() + begin, LocalHeader::kSize);
    if (header.signature() != kLocalSignature || (header.flags() & kUnfollowedFlags) ||
        header.compressed_size() == kZip64Size || header.size() == kZip64Size)
      return;
    begin += LocalHeader::kSize;
    if (!have(header.name_length())) return;
    ArrivedMember member;
    member.index = index;
    member.stored_name.assign(reinterpret_cast<const char*>(buffer.data() + begin),
                              header.name_length());
    begin += header.name_length();
    if (!skip(header.extra_length())) return;
    member.method = header.method();
    member.compressed_size = header.compressed_size();
    member.size = header.size();
    member.crc = header.crc();
    const std::string name = member_file_name(member.stored_name);
    // What it writes stays within kMostInflation times the packet so far.
    const std::uint64_t data_end = read - (end - begin) + member.compressed_size;
    const bool wanted = !name.empty() &&
                        (member.method == kStored || member.method == kDeflated) &&
                        stated + member.size <= kMostInflation * data_end + kChunk &&
                        member_size_refusal(member.size, directory, reserve).empty();
    if (wanted) stated += member.size;
    if (!(wanted ? inflate(header, std::move(member), name)
                 : skip(header.compressed_size())))
      return;
  }
}

ArrivingUnpack::ArrivingUnpack(std::string directory, int fd, std::uint64_t reserve)
    : state_(std::make_unique<State>()) {
  state_->directory = std::move(directory);
  state_->fd = fd;
  state_->reserve = reserve;
  state_->thread = std::make_unique<BackgroundWork>([s = state_.get()] { s->unpack(); });
}

ArrivingUnpack::~ArrivingUnpack() {
  stop();
  state_->thread.reset();
  os::close(state_->fd);
}

void ArrivingUnpack::written(std::uint64_t on_disk, zmodem::FileState state) {
  // The packet as it came whole: a file written over later is not the one
  // inflated, even under the same name and size.
  struct stat whole {};
  if (state == zmodem::FileState::whole &&
      (os::fstat(state_->fd, &whole) != 0 ||
       static_cast<std::uint64_t>(whole.st_size) != on_disk))
    state = zmodem::FileState::deleted;
  {
    std::lock_guard lock(state_->mutex);
    state_->on_disk = on_disk;
    state_->file = state;
    state_->whole = whole;
  }
  state_->more.notify_one();
}

void ArrivingUnpack::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->more.notify_one();
}

std::unique_ptr<ArrivedMembers> ArrivingUnpack::finish() {
  state_->thread->wait();
  std::lock_guard lock(state_->mutex);
  if (state_->stopped || state_->file != zmodem::FileState::whole) return nullptr;
  state_->made->whole_ = state_->whole;
  return std::move(state_->made);
}

namespace {

struct Following {
  std::unique_ptr<ArrivingUnpack> unpack;
  std::string name;      // the packet's, upper-cased
  bool current = false;  // the receive's current file is the packet
};

Following& following() {
  static Following f;
  return f;
}

}  // namespace

void start_arriving_unpack(const std::string& received_name, std::uint64_t size) {
  Following& f = following();
  std::string name = received_name;
  upcase_text(name);
  if (f.unpack != nullptr) {
    // The packet ended before (a packet cut short gives nothing to take).
    if (name == f.name) f.unpack.reset();
    f.current = false;
    return;
  }
  if (packet_worked_ahead(received_name, size).empty()) return;
  // The file the receive made, whatever the case of its name.
  const HostName packet =
      host_name(exchange_run().settings.work_directory() + received_name);
  if (packet.error != 0 || packet.device) return;
  const int fd = os::open(packet.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  f.unpack = std::make_unique<ArrivingUnpack>(
      packet.path.substr(0, packet.path.find_last_of('/') + 1), fd, unpack_reserve());
  f.name = name;
  f.current = true;
}

void arriving_file_written(std::uint64_t on_disk, zmodem::FileState state) {
  Following& f = following();
  if (f.unpack == nullptr || !f.current) return;
  f.unpack->written(on_disk, state);
  if (state != zmodem::FileState::writing) f.current = false;
}

std::unique_ptr<ArrivingUnpack> take_arriving_unpack() {
  following().current = false;
  return std::move(following().unpack);
}

void stop_arriving_unpack() {
  following() = Following();
}
KELVARN_PROCESS_STATE(arriving_unpack, stop_arriving_unpack);

}  // namespace kelvarn

#include "exchange/written_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <utility>

#include "exchange/zip_reader.h"
#include "platform/file_identity.h"
#include "platform/os.h"
#include "platform/process_state.h"

namespace kelvarn {

WrittenDeflater::WrittenDeflater(std::string host_path)
    : host_path_(std::move(host_path)), reserve_(unpack_reserve()) {}

WrittenDeflater::~WrittenDeflater() = default;

void WrittenDeflater::add(const std::uint8_t* data, std::size_t size) {
  if (failed_ || ended_) return;
  while (size > 0) {
    if (filling_ == nullptr) filling_ = DeflatePiece::primed(primer_, size_);
    const std::size_t room = filling_->room();
    const std::size_t n = std::min(room, size);
    filling_->input.insert(filling_->input.end(), data, data + n);
    data += n;
    size -= n;
    size_ += n;
    if (n == room) submit(false);
    if (failed_) return;
  }
}

// The piece being filled goes to a thread; once as many are in hand as may
// be, the oldest is waited for and spilled.
void WrittenDeflater::submit(bool last) {
  if (filling_ == nullptr) filling_ = DeflatePiece::primed(primer_, size_);
  filling_->last = last;
  primer_ = filling_->next_primer();
  in_hand_.add(std::move(filling_));
  while (!failed_ && in_hand_.full()) spill_front();
}

void WrittenDeflater::spill_front() {
  const std::unique_ptr<DeflatePiece> piece = in_hand_.take_oldest();
  if (spill_ == nullptr) spill_ = std::make_unique<FileReplacement>(host_path_);
  if (!piece->ok || !spill_->ok() || !room_for(piece->out.size()) ||
      !spill_->write(piece->out.data(), piece->out.size()))
    return fail();
  crc_ = static_cast<std::uint32_t>(
      crc32_combine(crc_, piece->crc, static_cast<z_off_t>(piece->size())));
  stream_size_ += piece->out.size();
}

// The spill never takes the disk's reserve: the export's own files and the
// packet come first.
bool WrittenDeflater::room_for(std::size_t bytes) const {
  struct statvfs fs;
  const std::string directory = host_path_.substr(0, host_path_.find_last_of('/') + 1);
  if (os::statvfs(directory.c_str(), &fs) != 0) return false;
  return std::uint64_t{fs.f_bavail} * fs.f_frsize >= bytes + reserve_;
}

void WrittenDeflater::fail() {
  failed_ = true;
  in_hand_.clear();
  filling_.reset();
  spill_.reset();
}

void WrittenDeflater::end() {
  if (failed_ || ended_) return;
  submit(true);
  while (!failed_ && !in_hand_.empty()) spill_front();
  ended_ = true;
  if (!failed_ && os::stat(host_path_.c_str(), &file_) != 0) fail();
  if (!failed_ && static_cast<std::uint64_t>(file_.st_size) != size_) fail();
}

bool WrittenDeflater::take(const EndedStream& stream) {
  spill_ = FileReplacement::taken_over(host_path_, stream.spill_path);
  stream_size_ = stream.stream_size;
  crc_ = stream.crc;
  size_ = stream.size;
  ended_ = true;
  failed_ = !spill_->ok() || os::stat(host_path_.c_str(), &file_) != 0 ||
            static_cast<std::uint64_t>(file_.st_size) != size_;
  return !failed_;
}

// The change time too: a write puts back the size and a program may put back
// the modification time (a copy keeping times), but none can set the change
// time, which every write and every setting of the times moves.
bool WrittenDeflater::matches(const struct stat& file) const {
  return ended_ && !failed_ && same_file_unwritten(file_, file) &&
         file.st_ctim.tv_sec == file_.st_ctim.tv_sec &&
         file.st_ctim.tv_nsec == file_.st_ctim.tv_nsec;
}

namespace {

std::map<std::string, std::unique_ptr<WrittenDeflater>>& deflaters() {
  static std::map<std::string, std::unique_ptr<WrittenDeflater>> run;
  return run;
}

}  // namespace

WrittenDeflater& deflate_as_written(const std::string& host_path, bool restart) {
  std::unique_ptr<WrittenDeflater>& deflater = deflaters()[host_path];
  if (restart || deflater == nullptr) {
    deflater.reset();  // its spill goes before the new one is made
    deflater = std::make_unique<WrittenDeflater>(host_path);
  }
  return *deflater;
}

void end_written_deflaters() {
  for (auto& [path, deflater] : deflaters()) deflater->end();
}

const WrittenDeflater* written_stream_of(const std::string& host_path,
                                         const struct stat& file) {
  const auto found = deflaters().find(host_path);
  if (found == deflaters().end() || !found->second->matches(file)) return nullptr;
  return found->second.get();
}

std::vector<EndedStream> ended_written_streams() {
  std::vector<EndedStream> streams;
  for (const auto& [path, deflater] : deflaters()) {
    if (!deflater->ended_ || deflater->failed_ || deflater->spill_ == nullptr) continue;
    streams.push_back({path, deflater->spill_->temporary_path(), deflater->stream_size_,
                       deflater->crc_, deflater->size_});
  }
  return streams;
}

void drop_written_deflaters() {
  deflaters().clear();
}
KELVARN_PROCESS_STATE(written_deflaters, drop_written_deflaters);

std::vector<std::unique_ptr<WrittenDeflater>> take_written_deflaters() {
  std::vector<std::unique_ptr<WrittenDeflater>> taken;
  for (auto& [path, deflater] : deflaters()) taken.push_back(std::move(deflater));
  deflaters().clear();
  return taken;
}

}  // namespace kelvarn

#include "exchange/file_deflater.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os.h"

namespace kelvarn {

namespace {

constexpr int kLevel = 6;
constexpr std::size_t kWindow = 32768;  // what deflate may refer back to

std::size_t pieces_in_hand() {
  const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, FileDeflater::kMaxThreads);
  return threads + 2;
}

// The piece compressed on a thread of its own, or later on the caller's when
// no thread can be had.
template <typename Piece>
std::future<void> compress_later(Piece* piece) {
  try {
    return std::async(std::launch::async, [piece] { piece->compress(); });
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, [piece] { piece->compress(); });
  }
}

}  // namespace

// One piece: its primer, then its own bytes, in `input`.
struct FileDeflater::Piece {
  std::vector<std::uint8_t> input;
  std::size_t primer_size = 0;
  bool last = false;

  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;
  bool ok = false;

  const std::uint8_t* data() const { return input.data() + primer_size; }
  std::size_t size() const { return input.size() - primer_size; }

  void compress() {
    crc = static_cast<std::uint32_t>(crc32(0, data(), static_cast<uInt>(size())));
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return;
    if (primer_size > 0)
      deflateSetDictionary(&z, input.data(), static_cast<uInt>(primer_size));
    // Room for the whole piece and its flush marker; more if ever needed.
    out.resize(deflateBound(&z, size()) + 16);
    z.next_in = const_cast<Bytef*>(data());
    z.avail_in = static_cast<uInt>(size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (z.total_out == out.size()) out.resize(2 * out.size());
      z.next_out = out.data() + z.total_out;
      z.avail_out = static_cast<uInt>(out.size() - z.total_out);
      const int result = deflate(&z, flush);
      if (last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
      if (result != Z_OK && result != Z_BUF_ERROR) {
        deflateEnd(&z);
        return;
      }
    }
    out.resize(z.total_out);
    ok = true;
    // A piece left open after its sync flush makes this say "data error".
    deflateEnd(&z);
  }
};

FileDeflater::FileDeflater(std::string host_path) : host_path_(std::move(host_path)) {}

FileDeflater::~FileDeflater() {
  finish();
}

bool FileDeflater::start() {
  finish();
  fd_ = os::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  in_hand_ = pieces_in_hand();
  crc_ = 0;
  size_ = 0;
  file_ended_ = ended_ = failed_ = false;
  return true;
}

void FileDeflater::finish() {
  pending_.clear();  // waits for the pieces still being compressed
  current_.reset();
  served_ = 0;
  std::vector<std::uint8_t>().swap(primer_);
  if (fd_ >= 0) os::close(fd_);
  fd_ = -1;
}

// Reads pieces until as many are in hand as may be, each handed to a thread as
// soon as it is read. A file that ends on a piece's edge gets an empty last
// piece of its own.
bool FileDeflater::read_ahead() {
  while (!file_ended_ && pending_.size() < in_hand_) {
    auto piece = std::make_unique<Piece>();
    piece->primer_size = primer_.size();
    piece->input.resize(primer_.size() + kPieceSize);
    std::copy(primer_.begin(), primer_.end(), piece->input.begin());
    std::size_t filled = primer_.size();
    while (filled < piece->input.size()) {
      const ssize_t n =
          os::read(fd_, piece->input.data() + filled, piece->input.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        file_ended_ = true;
        break;
      }
      filled += static_cast<std::size_t>(n);
    }
    piece->input.resize(filled);
    piece->last = file_ended_;
    const std::size_t keep = std::min(kWindow, filled);
    primer_.assign(piece->input.end() - static_cast<std::ptrdiff_t>(keep),
                   piece->input.end());
    Piece* work = piece.get();
    pending_.push_back({std::move(piece), compress_later(work)});
  }
  return true;
}

long FileDeflater::read(void* dest, std::size_t count) {
  if (failed_ || fd_ < 0) return -1;
  while (current_ == nullptr || served_ == current_->out.size()) {
    if (!read_ahead()) {
      failed_ = true;
      return -1;
    }
    if (pending_.empty()) {
      ended_ = true;
      return 0;
    }
    pending_.front().done.get();
    current_ = std::move(pending_.front().piece);
    pending_.pop_front();
    served_ = 0;
    if (!current_->ok) {
      failed_ = true;
      return -1;
    }
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, current_->crc, static_cast<z_off_t>(current_->size())));
    size_ += current_->size();
  }
  const std::size_t n = std::min(count, current_->out.size() - served_);
  std::memcpy(dest, current_->out.data() + served_, n);
  served_ += n;
  return static_cast<long>(n);
}

}  // namespace kelvarn

#include "exchange/file_deflater.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace kelvarn {

namespace {

constexpr int kLevel = 6;
constexpr std::size_t kWindow = 32768;  // what deflate may refer back to

unsigned machine_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, FileDeflater::kMaxThreads);
}

}  // namespace

struct FileDeflater::Piece {
  const std::uint8_t* primer = nullptr;
  std::size_t primer_size = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool last = false;

  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;
  bool ok = false;

  void compress() {
    crc = static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return;
    if (primer_size > 0) deflateSetDictionary(&z, primer, static_cast<uInt>(primer_size));
    // Room for the whole piece and its flush marker; more if ever needed.
    out.resize(deflateBound(&z, size) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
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
  fd_ = ::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  threads_ = machine_threads();
  input_.clear();
  primer_ = 0;
  output_.clear();
  served_ = 0;
  crc_ = 0;
  size_ = 0;
  file_ended_ = ended_ = failed_ = false;
  return true;
}

void FileDeflater::finish() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::vector<std::uint8_t>().swap(input_);
  std::vector<std::uint8_t>().swap(output_);
}

// Reads the next pieces, one per thread, and compresses them side by side.
bool FileDeflater::next_round() {
  // The last 32 KiB read prime the round's first piece.
  const std::size_t keep = std::min(kWindow, input_.size());
  if (keep > 0) std::memmove(input_.data(), input_.data() + input_.size() - keep, keep);
  primer_ = keep;
  input_.resize(keep + threads_ * kPieceSize);
  std::size_t filled = keep;
  while (filled < input_.size()) {
    const ssize_t n = ::read(fd_, input_.data() + filled, input_.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      file_ended_ = true;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  input_.resize(filled);

  // A file that ends on a round's edge gets an empty last piece of its own.
  const std::size_t bytes = filled - keep;
  const std::size_t count = bytes == 0 ? 1 : (bytes + kPieceSize - 1) / kPieceSize;
  std::vector<Piece> pieces(count);
  for (std::size_t i = 0; i < count; ++i) {
    Piece& piece = pieces[i];
    const std::size_t at = keep + i * kPieceSize;
    piece.data = input_.data() + at;
    piece.size = std::min(kPieceSize, filled - at);
    piece.primer_size = std::min(kWindow, at);
    piece.primer = piece.data - piece.primer_size;
    piece.last = file_ended_ && i + 1 == count;
  }
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < count; ++i)
    helpers.emplace_back([&piece = pieces[i]] { piece.compress(); });
  pieces[0].compress();
  for (std::thread& helper : helpers) helper.join();

  output_.clear();
  served_ = 0;
  for (const Piece& piece : pieces) {
    if (!piece.ok) return false;
    output_.insert(output_.end(), piece.out.begin(), piece.out.end());
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.size)));
    size_ += piece.size;
  }
  return true;
}

long FileDeflater::read(void* dest, std::size_t count) {
  if (failed_ || fd_ < 0) return -1;
  while (served_ == output_.size()) {
    if (file_ended_) {
      ended_ = true;
      return 0;
    }
    if (!next_round()) {
      failed_ = true;
      return -1;
    }
  }
  const std::size_t n = std::min(count, output_.size() - served_);
  std::memcpy(dest, output_.data() + served_, n);
  served_ += n;
  return static_cast<long>(n);
}

}  // namespace kelvarn

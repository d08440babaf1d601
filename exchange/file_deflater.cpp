/*
 * Turns a file into one raw deflate stream that the caller draws off in buffers of its own size.
 * After start(), read() serves the current piece; once that is used up it refills the hand and
 * takes the oldest piece, so the output keeps the file's order. A failure sticks until the next
 * start().
 */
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

FileDeflater::FileDeflater(std::string host_path) : host_path_(std::move(host_path)) {}

FileDeflater::~FileDeflater() {
  finish();
}

bool FileDeflater::start() {
  finish();
  fd_ = os::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  crc_ = 0;
  size_ = 0;
  read_ = 0;
  file_ended_ = ended_ = failed_ = false;
  return true;
}

// Leaves crc_, size_ and ended_ alone, so they can still be asked for until the next start().
void FileDeflater::finish() {
  in_hand_.clear();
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
  while (!file_ended_ && !in_hand_.full()) {
    auto piece = DeflatePiece::primed(primer_, read_);
    std::size_t filled = piece->primer_size;
    piece->input.resize(filled + piece->full_size);
    while (filled < piece->input.size()) {
      const ssize_t n =
          os::read(fd_, piece->input.data() + filled, piece->input.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      // A file of exactly 128 KiB fills two pieces without coming here; the third reads 0 at once
      // and goes out empty, marked last.
      if (n == 0) {
        file_ended_ = true;
        break;
      }
      filled += static_cast<std::size_t>(n);
    }
    piece->input.resize(filled);
    read_ += piece->size();
    piece->last = file_ended_;
    primer_ = piece->next_primer();
    in_hand_.add(std::move(piece));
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
    // read_ahead() succeeds only with a full hand or at the file's end, so an empty hand means
    // every piece has been served.
    if (in_hand_.empty()) {
      ended_ = true;
      return 0;
    }
    current_ = in_hand_.take_oldest();
    served_ = 0;
    if (!current_->ok) {
      failed_ = true;
      return -1;
    }
    // Counts the whole piece before any of its bytes are served.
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

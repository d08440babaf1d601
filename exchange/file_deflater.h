// FileDeflater: one file's contents as a single raw deflate stream (zlib's
// level 6, as PKZIP's normal compression), made by several threads at once.
//
// The file is cut into pieces (deflate_piece.h: 64 KiB over its first 16 MiB,
// 256 KiB after); each piece is compressed on a thread, primed with the 32 KiB
// before it, and all but the last end on a byte boundary with a sync flush, so
// the pieces laid end to end are one valid stream that any inflater reads. The
// stream depends only on the file's bytes, never on the number of threads.
// Pieces are read ahead while there is room in hand (PiecesInHand); the next
// is read as soon as the first is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/deflate_piece.h"

namespace kelvarn {

class FileDeflater {
 public:
  // Cores counted: those of the machine, at most kMaxThreads.
  static constexpr unsigned kMaxThreads = DeflatePiece::kMaxThreads;

  explicit FileDeflater(std::string host_path);
  ~FileDeflater();
  FileDeflater(const FileDeflater&) = delete;
  FileDeflater& operator=(const FileDeflater&) = delete;

  // Opens the file and starts the stream from its beginning; false when the
  // file cannot be opened.
  bool start();
  // Up to `count` further bytes of the stream: 0 at its end, -1 when the file
  // could not be read or a piece could not be compressed.
  long read(void* dest, std::size_t count);
  void finish();

  // Of the bytes read so far; the file's when the stream has ended.
  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }
  bool ended() const { return ended_; }

 private:
  bool read_ahead();

  std::string host_path_;
  int fd_ = -1;
  PiecesInHand in_hand_;                   // read ahead, in the stream's order
  std::vector<std::uint8_t> primer_;       // the last 32 KiB read
  std::unique_ptr<DeflatePiece> current_;  // the piece read() serves from
  std::size_t served_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;  // into pieces
  bool file_ended_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace kelvarn

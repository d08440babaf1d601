// The deflate stream of a file made while the file is written (a conference
// message file as the export writes it), so that packing it is a copy. The
// writer hands on each byte it wrote, in order; the pieces are compressed by
// the process's compressing threads (deflate_piece.h), and their output goes into a spill
// file beside the file, under a temporary name the door's searches pass by.
// The spill is written on the writer's own thread, at points that the bytes
// alone decide (a piece is taken once as many as may be are in hand), so the
// writes a fault sweep counts are the same in every run. The stream is the one
// FileDeflater makes of the finished file, byte for byte.
//
// What is deflated in a run is kept by host path until the packing is done:
// the packing takes a stream only when the file is still the one it was made
// of (same file, size, modification and change time as when it ended) and
// deflates the file itself otherwise. A spill that cannot be written, or would
// take the disk's reserve (unpack_reserve), costs nothing but the time saved.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/deflate_piece.h"
#include "platform/file_replacement.h"

namespace kelvarn {

// An ended stream as handed from one process of the door to another: the
// file it was made of, its spill and what the packing needs of it.
struct EndedStream {
  std::string host_path;
  std::string spill_path;
  std::uint64_t stream_size = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

class WrittenDeflater {
 public:
  explicit WrittenDeflater(std::string host_path);
  ~WrittenDeflater();
  WrittenDeflater(const WrittenDeflater&) = delete;
  WrittenDeflater& operator=(const WrittenDeflater&) = delete;

  // The next bytes written to the file.
  void add(const std::uint8_t* data, std::size_t size);
  // The file is finished: the stream is ended and the file's state taken.
  void end();

  // Takes in the ended stream another process of the door made of this
  // deflater's file (then under another name); false when its spill cannot be
  // opened or the file is not the size the stream was made of.
  bool take(const EndedStream& stream);

  // Whether the stream is that of `file` (its stat now).
  bool matches(const struct stat& file) const;
  int spill_fd() const { return spill_ ? spill_->fd() : -1; }
  std::uint64_t stream_size() const { return stream_size_; }
  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }

 private:
  friend std::vector<EndedStream> ended_written_streams();

  void submit(bool last);
  void spill_front();
  bool room_for(std::size_t bytes) const;
  void fail();

  std::string host_path_;
  std::unique_ptr<FileReplacement> spill_;
  std::unique_ptr<DeflatePiece> filling_;
  std::vector<std::uint8_t> primer_;
  PiecesInHand in_hand_;
  std::uint64_t reserve_;
  std::uint64_t stream_size_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;  // of the bytes added
  bool ended_ = false;
  bool failed_ = false;
  struct stat file_ {};  // as it was when the stream ended
};

// The run's ended streams, in the order of their files' host paths.
std::vector<EndedStream> ended_written_streams();

// The run's deflater of the file at `host_path`, made when there is none;
// `restart`: the file is written again from its start, a new one is made.
WrittenDeflater& deflate_as_written(const std::string& host_path, bool restart);

// Every deflater of the run ended (the writing of their files is done).
void end_written_deflaters();

// The ended stream of the file at `host_path` whose stat is `file`, or null.
const WrittenDeflater* written_stream_of(const std::string& host_path,
                                         const struct stat& file);

// Every deflater of the run dropped, their spills removed.
void drop_written_deflaters();

// Every deflater of the run handed over (their spills go with them), the run
// left with none.
std::vector<std::unique_ptr<WrittenDeflater>> take_written_deflaters();

}  // namespace kelvarn

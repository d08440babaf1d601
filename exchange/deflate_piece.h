// One piece of a deflate stream made by several threads at once (FileDeflater,
// WrittenDeflater): its primer (the 32 KiB of the stream before it), then its
// own bytes, compressed by one of the process's compressing threads. All but
// the last end on a byte boundary with a sync flush, so the pieces laid end to
// end are one valid stream, and the stream depends only on the bytes, never on
// the threads.
//
// Where a piece ends is fixed by where it starts (own_size_at): short pieces
// over the first 16 MiB of a stream, so that the pieces still being compressed
// when a small file ends take little time; long ones after, where a piece's
// flush and primer cost less.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

namespace kelvarn {

struct DeflatePiece {
  static constexpr std::size_t kShortSize = std::size_t{1} << 16;  // of its own bytes
  static constexpr std::size_t kLongSize = std::size_t{1} << 18;
  static constexpr std::uint64_t kShortUntil = std::uint64_t{1} << 24;  // of the stream
  static constexpr std::size_t kWindow = 32768;  // what deflate may refer back to
  static constexpr unsigned kMaxThreads = 16;    // cores counted at most

  std::vector<std::uint8_t> input;  // the primer, then its own bytes
  std::size_t primer_size = 0;
  std::size_t full_size = 0;  // of its own bytes, once full
  bool last = false;

  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;  // of its own bytes
  bool ok = false;

  const std::uint8_t* data() const { return input.data() + primer_size; }
  std::size_t size() const { return input.size() - primer_size; }
  // Of its own bytes, what it takes before it is full.
  std::size_t room() const { return primer_size + full_size - input.size(); }

  // How many bytes of its own the piece whose own bytes start at `offset` of
  // the stream holds when full.
  static std::size_t own_size_at(std::uint64_t offset);
  // A new piece primed with `primer`, starting at `offset` of the stream, its
  // own bytes still to come.
  static std::unique_ptr<DeflatePiece> primed(const std::vector<std::uint8_t>& primer,
                                              std::uint64_t offset);
  // The primer of the piece after this one: the last kWindow bytes of input.
  std::vector<std::uint8_t> next_primer() const;

  // Compresses (zlib's level 6, as PKZIP's normal compression); sets ok.
  void compress();
};

// The compressing threads a process starts at its first piece: one a core (at
// most kMaxThreads), or fewer once limited.
unsigned compressing_threads();
// Limits them, before the first piece (a copy of the door at work beside the
// run leaves cores to the run's own work).
void limit_compressing_threads(unsigned threads);

// The pieces handed to the process's compressing threads (as many as the
// machine's cores, at most kMaxThreads, started at the first piece and kept)
// and not yet taken back, in the stream's order. There is room for more while
// they hold less than the bytes of three long pieces a thread. Pieces are
// taken back oldest first, and while the oldest is held up (its thread put
// off by other work, or harder bytes) the pieces done after it keep their
// room: with two rounds of room behind the round being compressed the other
// threads work on through such a hold-up (with a round and two pieces they
// idled). A count the bytes alone decide, whatever the pieces' lengths; a
// long piece in hand holds about half a megabyte. When no thread can be had,
// a piece is compressed by the thread that takes it.
class PiecesInHand {
 public:
  PiecesInHand();
  ~PiecesInHand();  // waits for the pieces still being compressed
  PiecesInHand(const PiecesInHand&) = delete;
  PiecesInHand& operator=(const PiecesInHand&) = delete;

  bool full() const { return bytes_ >= limit_; }
  bool empty() const { return pending_.empty(); }

  // Hands `piece` to a thread; a last piece with none in hand before it is
  // compressed at once by the calling thread, which would only wait for it.
  void add(std::unique_ptr<DeflatePiece> piece);
  // The oldest piece, once compressed.
  std::unique_ptr<DeflatePiece> take_oldest();
  // Every piece dropped, once their threads are done with them.
  void clear();

 private:
  struct Pending {
    std::unique_ptr<DeflatePiece> piece;
    std::future<void> done;
  };

  std::deque<Pending> pending_;
  std::size_t bytes_ = 0;  // of the pieces' own when full
  std::size_t limit_;
};

}  // namespace kelvarn

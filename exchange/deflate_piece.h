// One piece of a deflate stream made by several threads at once (FileDeflater,
// WrittenDeflater): its primer (the 32 KiB of the stream before it), then its
// own bytes, compressed on a thread of its own. All but the last end on a byte
// boundary with a sync flush, so the pieces laid end to end are one valid
// stream, and the stream depends only on the bytes, never on the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace kelvarn {

struct DeflatePiece {
  static constexpr std::size_t kSize = std::size_t{1} << 18;  // of its own bytes
  static constexpr std::size_t kWindow = 32768;  // what deflate may refer back to
  static constexpr unsigned kMaxThreads = 16;    // cores counted at most

  std::vector<std::uint8_t> input;  // the primer, then its own bytes
  std::size_t primer_size = 0;
  bool last = false;

  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;  // of its own bytes
  bool ok = false;

  const std::uint8_t* data() const { return input.data() + primer_size; }
  std::size_t size() const { return input.size() - primer_size; }

  // A new piece primed with `primer`, its own bytes still to come.
  static std::unique_ptr<DeflatePiece> primed(const std::vector<std::uint8_t>& primer);
  // The primer of the piece after this one: the last kWindow bytes of input.
  std::vector<std::uint8_t> next_primer() const;

  // Compresses (zlib's level 6, as PKZIP's normal compression); sets ok.
  void compress();
};

// A piece being compressed, and what its compression is waited for by.
struct PendingPiece {
  std::unique_ptr<DeflatePiece> piece;
  std::future<void> done;
};

// The piece compressed on a thread of its own, or, when no thread can be had,
// on the thread that waits for it.
PendingPiece compress_later(std::unique_ptr<DeflatePiece> piece);

// How many pieces are in hand at a time: the machine's cores (at most
// kMaxThreads) and two more, so that none idles.
std::size_t deflate_pieces_in_hand();

}  // namespace kelvarn

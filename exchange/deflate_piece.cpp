#include "exchange/deflate_piece.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace kelvarn {

namespace {

constexpr int kLevel = 6;

}  // namespace

std::unique_ptr<DeflatePiece> DeflatePiece::primed(
    const std::vector<std::uint8_t>& primer) {
  auto piece = std::make_unique<DeflatePiece>();
  piece->input.reserve(primer.size() + kSize);
  piece->input = primer;
  piece->primer_size = primer.size();
  return piece;
}

std::vector<std::uint8_t> DeflatePiece::next_primer() const {
  const std::size_t keep = std::min(kWindow, input.size());
  return std::vector<std::uint8_t>(input.end() - static_cast<std::ptrdiff_t>(keep),
                                   input.end());
}

void DeflatePiece::compress() {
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

PendingPiece compress_later(std::unique_ptr<DeflatePiece> piece) {
  DeflatePiece* work = piece.get();
  PendingPiece pending{std::move(piece), {}};
  try {
    pending.done = std::async(std::launch::async, [work] { work->compress(); });
  } catch (const std::system_error&) {
    pending.done = std::async(std::launch::deferred, [work] { work->compress(); });
  }
  return pending;
}

std::size_t deflate_pieces_in_hand() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, DeflatePiece::kMaxThreads) +
         2;
}

}  // namespace kelvarn

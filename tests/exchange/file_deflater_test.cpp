#include "exchange/file_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

// Text that deflate finds matches in, also across the pieces' edges.
std::string mail_text(std::size_t size) {
  static const char* const kWords[] = {"hub ",    "node ",      "echo ",  "mail ",
                                       "packet ", "zmodem\r\n", "sysop ", "reply "};
  std::string text;
  unsigned state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 8];
    if ((state >> 8) % 5 == 0) text += std::to_string(state % 1000);
  }
  text.resize(size);
  return text;
}

std::string inflate_raw(const std::string& stream, bool& complete) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out;
  char chunk[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  complete = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

TEST(FileDeflater, StreamInflatesToTheFileAtEveryPieceAndRoundEdge) {
  constexpr std::size_t kPiece = FileDeflater::kPieceSize;
  constexpr std::size_t kRound = FileDeflater::kMaxThreads * kPiece;
  testing::TempHub hub;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece,
                                 kPiece + 1, kRound, kRound + 1, 3 * kRound + 777}) {
    SCOPED_TRACE(size);
    const std::string text = mail_text(size);
    hub.write("DATA", text);
    FileDeflater deflater(hub.path("DATA"));
    ASSERT_TRUE(deflater.start());
    std::string stream;
    char chunk[10000];  // reads that do not line up with the pieces
    for (long n; (n = deflater.read(chunk, sizeof chunk)) > 0;) stream.append(chunk, n);
    EXPECT_TRUE(deflater.ended());
    EXPECT_EQ(deflater.read(chunk, sizeof chunk), 0);
    bool complete = false;
    EXPECT_TRUE(inflate_raw(stream, complete) == text);
    EXPECT_TRUE(complete);
    EXPECT_EQ(deflater.size(), size);
    EXPECT_EQ(deflater.crc(), crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                    static_cast<uInt>(text.size())));
    if (size >= kPiece) {
      EXPECT_LT(stream.size(), size / 2);  // it does compress
    }
  }
}

TEST(FileDeflater, StartingAgainGivesTheSameStreamAndAMissingFileFails) {
  testing::TempHub hub;
  hub.write("DATA", mail_text(3 * FileDeflater::kPieceSize));
  FileDeflater deflater(hub.path("DATA"));
  std::string first, second;
  char chunk[65536];
  ASSERT_TRUE(deflater.start());
  for (long n; (n = deflater.read(chunk, sizeof chunk)) > 0;) first.append(chunk, n);
  ASSERT_TRUE(deflater.start());
  deflater.read(chunk, 100);  // a start in the middle begins the stream anew
  ASSERT_TRUE(deflater.start());
  for (long n; (n = deflater.read(chunk, sizeof chunk)) > 0;) second.append(chunk, n);
  EXPECT_TRUE(first == second);

  FileDeflater missing(hub.path("NONE"));
  EXPECT_FALSE(missing.start());
  EXPECT_EQ(missing.read(chunk, sizeof chunk), -1);
}

}  // namespace
}  // namespace kelvarn

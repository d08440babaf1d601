#include "exchange/file_deflater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/written_deflater.h"
#include "exchange/zip_writer.h"
#include "platform/dos_path.h"
#include "platform/fault.h"
#include "tests/common/hub_files.h"
#include "tests/exchange/file_checks.h"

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

// The sizes around the pieces' edges: short pieces, a round of them on every
// thread, the change to long pieces, and long ones.
std::vector<std::size_t> piece_edges() {
  constexpr std::size_t kShort = DeflatePiece::kShortSize;
  constexpr std::size_t kRound = DeflatePiece::kMaxThreads * kShort;
  constexpr std::size_t kLongFrom = DeflatePiece::kShortUntil;
  return {0,
          1,
          kShort - 1,
          kShort,
          kShort + 1,
          kRound,
          kRound + 1,
          kLongFrom - 1,
          kLongFrom,
          kLongFrom + 1,
          kLongFrom + DeflatePiece::kLongSize + 777};
}

TEST(FileDeflater, StreamInflatesToTheFileAtEveryPieceAndRoundEdge) {
  testing::TempHub hub;
  const std::string longest = mail_text(piece_edges().back());
  for (const std::size_t size : piece_edges()) {
    SCOPED_TRACE(size);
    const std::string text = longest.substr(0, size);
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
    if (size >= DeflatePiece::kShortSize) {
      EXPECT_LT(stream.size(), size / 2);  // it does compress
    }
  }
}

TEST(FileDeflater, StartingAgainGivesTheSameStreamAndAMissingFileFails) {
  testing::TempHub hub;
  hub.write("DATA", mail_text(3 * DeflatePiece::kShortSize));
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

// A file deflated as it is written (handed on in uneven runs, as the export
// writes messages) gives, through zip_add, the very archive that deflating the
// finished file gives, without reading the file again. A file changed since,
// even to the same size with its modification time put back, is deflated
// anew. (The archives are made of the file at one modification time: a
// member's DOS time has two-second steps.)
TEST(WrittenDeflater, PackingTakesTheStreamOfTheFileAsWrittenByteForByte) {
  constexpr std::size_t kShort = DeflatePiece::kShortSize;
  constexpr std::size_t kLongFrom = DeflatePiece::kShortUntil;
  testing::TempHub hub;
  setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
  reset_drives();
  const std::string file = hub.path("NET/WORK/GEN");
  const std::vector<std::size_t> sizes = {0,
                                          1,
                                          kShort,
                                          kShort + 1,
                                          40 * kShort + 777,
                                          kLongFrom + DeflatePiece::kLongSize + 1};
  const std::string longest = mail_text(sizes.back());
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string text = longest.substr(0, size);
    hub.write("NET/WORK/GEN", "");
    WrittenDeflater& deflater = deflate_as_written(file, true);
    {
      std::ofstream out(file, std::ios::binary);
      for (std::size_t at = 0, run = 1; at < size; at += run, run = run * 7 % 1000 + 1) {
        run = std::min(run, size - at);
        out.write(text.data() + at, static_cast<std::streamsize>(run));
        out.flush();
        deflater.add(reinterpret_cast<const std::uint8_t*>(text.data() + at), run);
      }
    }
    end_written_deflaters();
    struct stat written;
    ASSERT_EQ(stat(file.c_str(), &written), 0);
    ASSERT_TRUE(arm_faults("read:1+:EIO"));  // the file is not read again
    EXPECT_EQ(zip_add("C:\\NET\\WRITTEN.ZIP", {"C:\\NET\\WORK\\*."}), 0);
    disarm_faults();

    // Changed after its stream ended; the same size and times where it can.
    std::string changed = size == 0 ? "more" : text;
    if (size > 0) changed[size / 2] ^= 0x20;
    const struct timespec times[2] = {written.st_atim, written.st_mtim};
    hub.write("NET/WORK/GEN", changed);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(zip_add("C:\\NET\\CHANGED.ZIP", {"C:\\NET\\WORK\\*."}), 0);
    EXPECT_TRUE(testing::shell("unzip -p '" + hub.path("NET/CHANGED.ZIP") + "'") ==
                changed);
    drop_written_deflaters();
    EXPECT_EQ(testing::listing(hub.path("NET/WORK")), std::vector<std::string>{"GEN"});

    // The file as written, at the same time, deflated by the packing itself.
    hub.write("NET/WORK/GEN", text);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(zip_add("C:\\NET\\PLAIN.ZIP", {"C:\\NET\\WORK\\*."}), 0);
    EXPECT_TRUE(hub.read("NET/WRITTEN.ZIP") == hub.read("NET/PLAIN.ZIP"));
    for (const char* name : {"NET/PLAIN.ZIP", "NET/WRITTEN.ZIP", "NET/CHANGED.ZIP"})
      std::filesystem::remove(hub.path(name));
  }
  unsetenv("KELVARN_DRIVES");
}

// The spill never takes the disk's reserve, nor survives a failed write: the
// stream is dropped, nothing is left beside the file, and the packing deflates
// the file itself.
TEST(WrittenDeflater, ASpillThatCannotBeWrittenLeavesThePackingAsBefore) {
  testing::TempHub hub;
  const std::string file = hub.path("NET/WORK/GEN");
  const std::string text = mail_text(5 * DeflatePiece::kShortSize + 99);
  for (const char* setting : {"reserve", "write:1+:ENOSPC"}) {
    SCOPED_TRACE(setting);
    hub.write("NET/WORK/GEN", text);
    if (std::string(setting) == "reserve")
      setenv("KELVARN_DISK_RESERVE", "2000000000", 1);
    WrittenDeflater& deflater = deflate_as_written(file, true);
    if (std::string(setting) != "reserve") {
      ASSERT_TRUE(arm_faults(setting));
    }
    deflater.add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    end_written_deflaters();
    disarm_faults();
    unsetenv("KELVARN_DISK_RESERVE");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(written_stream_of(file, st), nullptr);
    EXPECT_EQ(testing::listing(hub.path("NET/WORK")), std::vector<std::string>{"GEN"});
    drop_written_deflaters();
  }
}

}  // namespace
}  // namespace kelvarn

#include "support/record_file.h"

#include <string>

#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

class RecordFileTest : public MappedHub {
 protected:
  // n records of `size` bytes, record i filled with the letter 'A' + i.
  static std::string records(int n, size_t size) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(size, static_cast<char>('A' + i));
    return out;
  }
  RecordFile file;
};

TEST_F(RecordFileTest, CapacityIsCutToTheBufferLimit) {
  hub.write("NET/F.DAT", "");
  struct Case {
    uint16_t asked, size, capacity;
  } cases[] = {
      {25, 3421, 19}, {250, 128, 250}, {255, 70, 255}, {500, 2, 500}, {1, 65535, 1}};
  for (const Case& c : cases) {
    rec_open(file, "C:\\NET\\F.DAT", c.asked, c.size);
    EXPECT_EQ(file.capacity, c.capacity) << c.size;
    EXPECT_EQ(file.buffer_bytes, uint32_t{c.capacity} * c.size);
    rec_close(file);
  }
}

TEST_F(RecordFileTest, ScanReadsNineteenRegistryRecordsPerFill) {
  hub.write("NET/BBS.NET", records(20, 3421));
  rec_open(file, "C:\\NET\\BBS.NET", 25, 3421);
  std::string got(3421, '?');
  rec_read(file, got.data());
  EXPECT_EQ(file.count, 19);
  int read = 1;
  while (rec_read(file, got.data()), !rec_status()) ++read;
  EXPECT_EQ(read, 20);
  EXPECT_EQ(got, std::string(3421, 'A' + 19));
  rec_close(file);
}

TEST_F(RecordFileTest, ReadPastTheEndLeavesTheDestination) {
  hub.write("NET/F.DAT", records(2, 10));
  rec_open(file, "C:\\NET\\F.DAT", 5, 10);
  char dest[10];
  rec_read(file, dest);
  rec_read(file, dest);
  EXPECT_FALSE(rec_status());
  std::string marker(10, '#');
  rec_read(file, marker.data());
  EXPECT_TRUE(rec_status());
  EXPECT_EQ(marker, std::string(10, '#'));
  EXPECT_EQ(rec_position(file), 2u);
  EXPECT_TRUE(rec_at_end(file));
  rec_close(file);
}

TEST_F(RecordFileTest, RewriteInPlaceAfterRead) {
  hub.write("NET/F.DAT", records(6, 8));
  rec_open(file, "C:\\NET\\F.DAT", 25, 8);
  char dest[8];
  for (int i = 0; i < 5; ++i) rec_read(file, dest);
  rec_seek(file, rec_position(file) - 1);
  rec_write(file, "changed!");
  EXPECT_EQ(hub.read("NET/F.DAT"), records(6, 8));  // not on disk before the flush
  rec_close(file);
  std::string want = records(6, 8);
  want.replace(4 * 8, 8, "changed!");
  EXPECT_EQ(hub.read("NET/F.DAT"), want);
}

TEST_F(RecordFileTest, DirtyRecordReadBackAfterSeekInsideTheBuffer) {
  rec_create("C:\\NET\\F.DAT");
  rec_open(file, "C:\\NET\\F.DAT", 10, 4);
  for (const char* r : {"rec0", "rec1", "rec2", "rec3"}) rec_write(file, r);
  rec_seek(file, 1);
  char dest[5] = {};
  rec_read(file, dest);
  EXPECT_EQ(std::string(dest), "rec1");
  rec_write(file, "REC2");
  rec_seek(file, 4);  // one past the buffered records
  rec_write(file, "rec4");
  EXPECT_EQ(hub.read("NET/F.DAT"), "");
  rec_close(file);
  EXPECT_EQ(hub.read("NET/F.DAT"), "rec0rec1REC2rec3rec4");
}

TEST_F(RecordFileTest, AppendOverStrayTrailingBytes) {
  hub.write("NET/F.DAT", records(3, 128) + std::string(100, 'x'));
  rec_open(file, "C:\\NET\\F.DAT", 50, 128);
  char dest[128];
  int read = 0;
  while (rec_read(file, dest), !rec_status()) ++read;
  EXPECT_EQ(read, 3);
  rec_seek_end(file);
  EXPECT_EQ(rec_position(file), 3u);
  rec_write(file, std::string(128, 'N').data());
  rec_close(file);
  EXPECT_EQ(hub.read("NET/F.DAT"), records(3, 128) + std::string(128, 'N'));
}

TEST_F(RecordFileTest, WritePastTheEndExtendsTheFile) {
  hub.write("NET/F.DAT", records(2, 4));
  rec_open(file, "C:\\NET\\F.DAT", 1, 4);
  rec_seek(file, 5);
  rec_write(file, "last");
  rec_close(file);
  EXPECT_EQ(hub.read("NET/F.DAT"), records(2, 4) + std::string(12, '\0') + "last");
}

TEST_F(RecordFileTest, WritesSpanningSeveralBufferFills) {
  rec_create("C:\\NET\\F.DAT");
  rec_open(file, "C:\\NET\\F.DAT", 3, 1);
  for (char c : std::string("abcdefgh")) rec_write(file, &c);
  rec_close(file);
  EXPECT_EQ(hub.read("NET/F.DAT"), "abcdefgh");
  rec_open(file, "C:\\NET\\F.DAT", 3, 1);
  std::string back;
  while (!rec_at_end(file)) {
    char c;
    rec_read(file, &c);
    back += c;
  }
  rec_close(file);
  EXPECT_EQ(back, "abcdefgh");
}

TEST_F(RecordFileTest, FailedOpenTouchesNothing) {
  rec_open(file, "C:\\NET\\NONE.DAT", 10, 4);
  EXPECT_TRUE(rec_status());
  EXPECT_EQ(file.handle, -1);
  EXPECT_FALSE(file.buffer);
  std::string dest = "keep";
  rec_read(file, dest.data());
  rec_seek(file, 3);
  rec_write(file, "data");
  rec_seek_end(file);
  rec_close(file);
  EXPECT_EQ(dest, "keep");
  EXPECT_FALSE(hub.exists("NET/NONE.DAT"));
  EXPECT_EQ(console, "");
}

TEST_F(RecordFileTest, ShortWriteInAFlushSetsTheStatus) {
  rec_open(file, "/dev/full", 4, 4);
  ASSERT_FALSE(rec_status());
  rec_write(file, "full");
  EXPECT_FALSE(rec_status());
  rec_flush(file);
  EXPECT_TRUE(rec_status());
  EXPECT_EQ(file.count, 0);
  rec_close(file);
}

// Runs of records read and written at once behave as the same number of
// single reads and writes: same bytes, same position, same status, across
// buffer fills, after a seek, and at the end of the file.
TEST_F(RecordFileTest, RunsOfRecordsMatchSingleRecords) {
  struct Case {
    uint16_t capacity;
    int records_in_file;
    uint32_t start;
    size_t run;
  } cases[] = {{4, 10, 0, 3}, {4, 10, 1, 9}, {4, 10, 3, 4},  {4, 10, 0, 10},
               {4, 10, 7, 5}, {3, 5, 5, 2},  {250, 9, 2, 4}, {1, 6, 2, 3}};
  for (const Case& c : cases) {
    const std::string label = "capacity " + std::to_string(c.capacity) + " start " +
                              std::to_string(c.start) + " run " + std::to_string(c.run);
    hub.write("NET/ONE.DAT", records(c.records_in_file, 8));
    hub.write("NET/RUN.DAT", records(c.records_in_file, 8));
    RecordFile one, run;
    rec_open(one, "C:\\NET\\ONE.DAT", c.capacity, 8);
    rec_open(run, "C:\\NET\\RUN.DAT", c.capacity, 8);
    rec_seek(one, c.start);
    rec_seek(run, c.start);

    std::string singly(8 * c.run, '?'), together(8 * c.run, '?');
    size_t read_singly = 0;
    for (; read_singly < c.run; ++read_singly) {
      rec_read(one, singly.data() + 8 * read_singly);
      if (rec_status()) break;
    }
    const bool status_singly = rec_status();
    EXPECT_EQ(rec_read_many(run, together.data(), c.run), read_singly) << label;
    EXPECT_EQ(rec_status(), status_singly) << label;
    EXPECT_EQ(together, singly) << label;
    EXPECT_EQ(rec_position(run), rec_position(one)) << label;

    // Written back over and past the end, from where the reads stopped.
    const std::string fresh = records(static_cast<int>(c.run), 8);
    for (size_t k = 0; k < c.run; ++k) rec_write(one, fresh.data() + 8 * k);
    rec_write_many(run, fresh.data(), c.run);
    EXPECT_FALSE(rec_status()) << label;
    EXPECT_EQ(rec_position(run), rec_position(one)) << label;
    rec_close(one);
    rec_close(run);
    EXPECT_EQ(hub.read("NET/RUN.DAT"), hub.read("NET/ONE.DAT")) << label;
  }
}

// Runs read in place, one after another from a start, hold the bytes that
// rec_read_many copies, whether a run lies in the buffer or needs the records
// left in it moved up and more read behind them; a run the file cannot finish
// gives nullptr and leaves the position where it was.
TEST_F(RecordFileTest, RunsReadInPlaceMatchRunsCopied) {
  struct Case {
    uint16_t capacity;
    int records_in_file;
    uint32_t start;
    size_t run;
  } cases[] = {{4, 10, 0, 2}, {4, 10, 1, 2}, {5, 10, 0, 2},    {6, 10, 2, 3},
               {8, 30, 3, 4}, {8, 9, 0, 4},  {64, 100, 3, 32}, {64, 70, 5, 31}};
  for (const Case& c : cases) {
    const std::string label = "capacity " + std::to_string(c.capacity) + " start " +
                              std::to_string(c.start) + " run " + std::to_string(c.run);
    std::string contents;
    for (int i = 0; i < c.records_in_file; ++i)
      contents += std::string(128, static_cast<char>(i));
    hub.write("NET/RUN.DAT", contents);
    RecordFile copied;
    rec_open(copied, "C:\\NET\\RUN.DAT", c.capacity, 128);
    rec_open(file, "C:\\NET\\RUN.DAT", c.capacity, 128);
    rec_seek(copied, c.start);
    rec_seek(file, c.start);
    std::string want(128 * c.run, '?');
    while (rec_read_many(copied, want.data(), c.run) == c.run) {
      const uint8_t* run = rec_read_run(file, c.run);
      ASSERT_NE(run, nullptr) << label;
      EXPECT_FALSE(rec_status()) << label;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), want.size()), want)
          << label;
      EXPECT_EQ(rec_position(file), rec_position(copied)) << label;
    }
    const uint32_t position = rec_position(file);
    EXPECT_EQ(rec_read_run(file, c.run), nullptr) << label;
    EXPECT_TRUE(rec_status()) << label;
    EXPECT_EQ(rec_position(file), position) << label;
    // What was left is still there to read one by one.
    char left[128];
    for (uint32_t k = position; k < static_cast<uint32_t>(c.records_in_file); ++k) {
      rec_read(file, left);
      ASSERT_FALSE(rec_status()) << label;
      EXPECT_EQ(left[0], static_cast<char>(k)) << label;
    }
    rec_close(copied);
    rec_close(file);
  }
  RecordFile closed;
  EXPECT_EQ(rec_read_run(closed, 1), nullptr);
  EXPECT_TRUE(rec_status());
}

// What the buffer holds already is shown without a read: the records from
// the position on, as far as the buffer goes, and never the ones behind it.
TEST_F(RecordFileTest, BufferedRecordsAreShownWithoutARead) {
  hub.write("NET/B.DAT", records(10, 16));
  rec_open(file, "C:\\NET\\B.DAT", 4, 16);
  EXPECT_EQ(rec_buffered(file, 1), nullptr);  // nothing read yet
  char got[16];
  rec_read(file, got);  // records 0 to 3 in the buffer, 1 to 3 still to read
  const uint8_t* next = rec_buffered(file, 3);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(next), 48),
            records(4, 16).substr(16));
  EXPECT_EQ(rec_buffered(file, 4), nullptr);
  EXPECT_EQ(rec_position(file), 1u);
  EXPECT_EQ(file.count, 4);
  rec_read(file, got);
  EXPECT_EQ(got[0], 'B');
  rec_close(file);
  RecordFile closed;
  EXPECT_EQ(rec_buffered(closed, 1), nullptr);
}

TEST_F(RecordFileTest, RunWrittenToAFileThatIsNotOpenSetsTheStatus) {
  RecordFile closed;
  rec_write_many(closed, "abcdefgh", 1);
  EXPECT_TRUE(rec_status());
  std::string dest(8, '?');
  EXPECT_EQ(rec_read_many(closed, dest.data(), 1), 0u);
  EXPECT_TRUE(rec_status());
  EXPECT_EQ(dest, std::string(8, '?'));
}

TEST_F(RecordFileTest, BufferStartingInsideAPageFillsToThePageBoundary) {
  // 128-byte records, 64 to the buffer: from record 3 the first fill ends at
  // the second 4 KiB boundary (record 64), later fills take whole buffers.
  hub.write("NET/M.DAT", records(3, 128));
  rec_open(file, "C:\\NET\\M.DAT", 64, 128);
  rec_seek_end(file);
  const std::string run = records(26, 128) + records(26, 128) + records(26, 128);
  rec_write_many(file, run.data(), 78);
  EXPECT_FALSE(rec_status());
  EXPECT_EQ(file.base, 64u);
  EXPECT_EQ(file.count, 17);
  rec_close(file);
  EXPECT_EQ(hub.read("NET/M.DAT"), records(3, 128) + run);

  rec_open(file, "C:\\NET\\M.DAT", 64, 128);
  rec_seek(file, 3);
  std::string got(78 * 128, '?');
  EXPECT_EQ(rec_read_many(file, got.data(), 78), 78u);
  EXPECT_EQ(got, run);
  EXPECT_EQ(file.base, 64u);
  rec_close(file);
}

}  // namespace
}  // namespace kelvarn::testing

#include "support/dos_file.h"

#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

using DosFile = MappedHub;

TEST(DosErrorLine, Texts) {
  EXPECT_EQ(dos_error_text(2), "file not found");
  EXPECT_EQ(dos_error_text(3), "dir not found");
  EXPECT_EQ(dos_error_text(4), "too many open files");
  EXPECT_EQ(dos_error_text(5), "access denied");
  // Codes 6 and 32 have no wording, so the number itself becomes the text.
  EXPECT_EQ(dos_error_text(6), "6");
  EXPECT_EQ(dos_error_text(32), "32");
}

TEST_F(DosFile, OpenOfAMissingFileIsSilent) {
  EXPECT_EQ(dos_open("C:\\NET\\NONE.DAT", kAccessRead), -1);
  EXPECT_EQ(console, "");
  // Nothing is printed, yet the code and the name stay behind for the caller to ask about.
  EXPECT_EQ(dos_file_state().last_error, 2);
  EXPECT_EQ(dos_name(), "C:\\NET\\NONE.DAT");
}

TEST_F(DosFile, CreateInAMissingDirectoryWritesTheErrorLine) {
  EXPECT_EQ(dos_create("C:\\NONE\\X.DAT"), -1);
  EXPECT_EQ(console, "DOS error [dir not found] on C:\\NONE\\X.DAT\r\n");
}

TEST_F(DosFile, HandleErrorsNameTheLastNamedFile) {
  hub.write("NET/A.DAT", "a");
  int h = dos_open("C:\\NET\\A.DAT", kAccessRead);
  ASSERT_GE(h, 0);
  // Closed on purpose: the calls below then fail with code 6. They carry only a handle, so the
  // line shows the name from the last open.
  dos_close(h);
  char c = 0;
  EXPECT_EQ(dos_read_block(h, &c, 1), -1);
  EXPECT_EQ(dos_write_block(h, &c, 1), -1);
  EXPECT_TRUE(dos_short_write());
  EXPECT_EQ(console,
            "DOS error [6] on C:\\NET\\A.DAT\r\nDOS error [6] on C:\\NET\\A.DAT\r\n");
}

TEST_F(DosFile, SeekTextEnd) {
  // position is where the byte 0x1A lies, or the file's size if it has none. 260 + 1 + 39 bytes
  // make 300, and the seek must stop at 260.
  struct Case {
    std::string contents;
    int64_t position;
  } cases[] = {
      {"", 0},
      {std::string(299, 'x') + "\x1a", 299},
      {std::string(300, 'x'), 300},
      {std::string(260, 'x') + "\x1a" + std::string(39, 'y'), 260},
      {std::string(100, 'x') + "\x1a" + std::string(27, 'y'),
       100},  // last block starts at 0
      {std::string(128, 'x') + "\x1a", 128},
  };
  for (const Case& c : cases) {
    hub.write("PCB/CALLER.LOG", c.contents);
    int h = dos_open("C:\\PCB\\CALLER.LOG", kAccessReadWrite);
    ASSERT_GE(h, 0);
    dos_seek_text_end(h);
    // A seek by 0 from the current position moves nothing and returns where the handle stands.
    EXPECT_EQ(dos_seek(h, 0, kSeekCurrent), c.position) << c.contents.size();
    dos_close(h);
  }
  EXPECT_EQ(console, "");
}

TEST_F(DosFile, SeekTextEndOfAnUnreadableHandleAppends) {
  hub.write("PCB/CALLER.LOG", std::string(200, 'x') + "\x1a");
  // Opened for writing only, so the tail can't be searched for the mark and the position becomes
  // the full size, 200 + 1.
  int h = dos_open("C:\\PCB\\CALLER.LOG", kAccessWrite);
  dos_seek_text_end(h);
  EXPECT_EQ(dos_position(), 201);
  dos_close(h);
}

TEST_F(DosFile, SeekRecordAndPosition) {
  hub.write("NET/F.DAT", std::string(1000, 'x'));
  int h = dos_open("C:\\NET\\F.DAT", kAccessRead);
  EXPECT_EQ(dos_seek_record(h, 7, 128, kSeekStart), 896);
  EXPECT_EQ(dos_position(), 896);
  EXPECT_EQ(dos_seek(h, -10, kSeekEnd), 990);
  EXPECT_EQ(dos_position(), 990);
  dos_close(h);
}

TEST_F(DosFile, DeleteIsSilent) {
  hub.write("NET/A.DAT", "a");
  dos_delete("C:\\NET\\A.DAT");
  dos_delete("C:\\NET\\A.DAT");
  EXPECT_FALSE(hub.exists("NET/A.DAT"));
  EXPECT_EQ(console, "");
}

}  // namespace
}  // namespace kelvarn::testing

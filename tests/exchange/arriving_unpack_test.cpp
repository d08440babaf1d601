// The packet inflated as it comes in: whatever the packet holds, the unpack
// that takes those members gives what an unpack of the packet alone gives,
// and only members whose headers agree are taken.
#include "exchange/arriving_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "tests/common/hub_files.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/raw_zip.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::member;
using testing::raw_zip;
using zmodem::FileState;

std::string varied_text(std::size_t size) {
  std::string text;
  for (long i = 0; text.size() < size; ++i)
    text += std::to_string(i * 7919 % 100003) + ' ';
  return text;
}

class ArrivingUnpackTest : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    set_local_sink([this](std::string_view text) { console += text; });
    fs::create_directories(hub.path("NET/WORK"));
    fs::create_directories(hub.path("NET/BASE"));
    fs::create_directories(hub.path("NET/SRC"));
  }
  void TearDown() override { unsetenv("KELVARN_DRIVES"); }

  // An archive of the door's own packing.
  std::string packed(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      hub.write("NET/SRC/" + name, bytes);
      names.push_back("C:\\NET\\SRC\\" + name);
    }
    EXPECT_EQ(zip_add("C:\\NET\\SRC\\ABC.OUT", names), 0) << console;
    return hub.read("NET/SRC/ABC.OUT");
  }

  // The packet written into the work directory piece by piece, as the
  // receive writes it, and told to an unpack as it goes; what it made.
  // With `written_over`, a byte of the file is written again, the same byte,
  // once the unpack has heard that it came whole.
  std::unique_ptr<ArrivedMembers> arrive(const std::string& archive, FileState end,
                                         std::size_t stop_at = std::string::npos,
                                         bool written_over = false) {
    const std::string packet = hub.path("NET/WORK/ABC.OUT");
    const int out = ::open(packet.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ArrivingUnpack unpack(hub.path("NET/WORK") + "/",
                          ::open(packet.c_str(), O_RDONLY | O_CLOEXEC), 1024);
    constexpr std::size_t kPiece = 7919;  // cuts headers and names anywhere
    for (std::size_t at = 0; at < archive.size() && at < stop_at; at += kPiece) {
      const std::string piece = archive.substr(at, kPiece);
      EXPECT_EQ(::write(out, piece.data(), piece.size()),
                static_cast<ssize_t>(piece.size()));
      unpack.written(at + piece.size(), FileState::writing);
    }
    ::close(out);
    if (stop_at != std::string::npos) {
      unpack.stop();
      return unpack.finish();
    }
    unpack.written(archive.size(), end);
    if (written_over) {  // in place, its first byte again: only its time changes
      const int again = ::open(packet.c_str(), O_WRONLY);
      EXPECT_EQ(::pwrite(again, archive.data(), 1, 0), 1);
      ::close(again);
    }
    return unpack.finish();
  }

  // The temporary files in the work directory, as host paths.
  std::vector<std::string> temporaries() {
    std::vector<std::string> paths;
    for (const std::string& name : testing::listing(hub.path("NET/WORK")))
      if (name.rfind(".kv", 0) == 0) paths.push_back(hub.path("NET/WORK/" + name));
    return paths;
  }
  int temporary_files() { return static_cast<int>(temporaries().size()); }

  testing::TempHub hub;
  std::string console;
};

struct Case {
  const char* name;
  std::function<std::string(ArrivingUnpackTest&)> archive;
  FileState end = FileState::whole;
  int inflated = 0;           // members inflated as it came in
  int taken = 0;              // of them taken by the unpack
  bool touched = false;       // the packet's file changed after it came in
  bool written_over = false;  // written again while the unpack was at work
};

class ArrivingUnpackCases : public ArrivingUnpackTest,
                            public ::testing::WithParamInterface<Case> {};

// Byte `at` of the archive set to `value`.
std::string with_byte(std::string archive, std::size_t at, char value) {
  archive[at] = value;
  return archive;
}

// Some fifty times what it packs into: a piece of the packet inflates to more
// than one write of the unpack's.
std::string sparse_text() {
  std::mt19937 random(7);
  std::string text;
  for (int line = 0; line < 1000; ++line) {
    for (int i = 0; i < 40; ++i) text += static_cast<char>('!' + random() % 94);
    text.append(2000, ' ');
  }
  return text;
}

const std::string kInf = "the node's record";
const std::string kGeneral = varied_text(300000);

std::string two_stored() {
  return raw_zip({member("ABC.INF", kInf), member("GENERAL", kGeneral)});
}

TEST_P(ArrivingUnpackCases, TheUnpackGivesWhatThePacketAloneGives) {
  const Case& c = GetParam();
  const std::string archive = c.archive(*this);
  hub.write("NET/BASE/ABC.OUT", archive);
  ExtractReport alone;
  const int alone_result =
      zip_extract("C:\\NET\\BASE\\ABC.OUT", "C:\\NET\\BASE\\", {}, &alone);

  std::unique_ptr<ArrivedMembers> arrived =
      arrive(archive, c.end, std::string::npos, c.written_over);
  EXPECT_EQ(temporary_files(), c.inflated);
  if (c.touched) {
    const timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, hub.path("NET/WORK/ABC.OUT").c_str(), times, 0);
  }
  ExtractReport report;
  int result = 0;
  {
    StagedExtraction staged("C:\\NET\\WORK\\ABC.OUT", "C:\\NET\\WORK\\");
    staged.write(arrived.get());
    result = staged.place(&report);
  }
  EXPECT_EQ(temporary_files(), c.inflated - c.taken);
  arrived.reset();
  EXPECT_EQ(temporary_files(), 0);

  EXPECT_EQ(result, alone_result);
  EXPECT_EQ(report.unreadable.size(), alone.unreadable.size());
  EXPECT_EQ(report.refused.size(), alone.refused.size());
  const std::vector<std::string> names = testing::listing(hub.path("NET/BASE"));
  ASSERT_EQ(testing::listing(hub.path("NET/WORK")), names);
  for (const std::string& name : names) {
    EXPECT_TRUE(hub.read("NET/WORK/" + name) == hub.read("NET/BASE/" + name)) << name;
    if (name != "ABC.OUT") {
      EXPECT_EQ(fs::last_write_time(hub.path("NET/WORK/" + name)),
                fs::last_write_time(hub.path("NET/BASE/" + name)))
          << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packets, ArrivingUnpackCases,
    ::testing::Values(
        Case{"packed_by_the_door",
             [](ArrivingUnpackTest& t) {
               return t.packed({{"ABC.INF", kInf},
                                {"GENERAL", varied_text(3 << 20)},
                                {"NETWORK.LST", "roster"}});
             },
             FileState::whole, 3, 3},
        Case{"packed_fifty_fold",
             [](ArrivingUnpackTest& t) {
               return t.packed({{"ABC.INF", kInf}, {"GENERAL", sparse_text()}});
             },
             FileState::whole, 2, 2},
        Case{"stored", [](ArrivingUnpackTest&) { return two_stored(); }, FileState::whole,
             2, 2},
        // The local header names "XBC.INF", the central directory "ABC.INF".
        Case{"a_local_name_the_directory_does_not_state",
             [](ArrivingUnpackTest&) { return with_byte(two_stored(), 30, 'X'); },
             FileState::whole, 2, 1},
        Case{"damaged_data",
             [](ArrivingUnpackTest&) { return with_byte(two_stored(), 30 + 7 + 3, '!'); },
             FileState::whole, 1, 1},
        Case{"far_more_than_it_takes_packed",
             [](ArrivingUnpackTest& t) {
               return t.packed(
                   {{"ABC.INF", kInf}, {"GENERAL", std::string(4 << 20, ' ')}});
             },
             FileState::whole, 1, 1},
        // Bit 3 of the first local header's flags: sizes after the data.
        Case{"sizes_in_a_data_descriptor",
             [](ArrivingUnpackTest&) { return with_byte(two_stored(), 6, 0x08); },
             FileState::whole, 0, 0},
        Case{"cut_short", [](ArrivingUnpackTest&) { return two_stored(); },
             FileState::deleted, 0, 0},
        Case{"changed_after_it_came", [](ArrivingUnpackTest&) { return two_stored(); },
             FileState::whole, 2, 0, true},
        Case{"written_over_while_inflated",
             [](ArrivingUnpackTest&) { return two_stored(); }, FileState::whole, 2, 0,
             false, true}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.name);
    });

// Before the node is verified, a packet of members that each inflate a
// thousandfold cannot make the hub write much more than 64 times the packet.
TEST_F(ArrivingUnpackTest, WhatIsInflatedAheadStaysWithinSixtyFourTimesThePacket) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i)
    files.emplace_back("SPACES." + std::to_string(i), std::string(200000, ' '));
  const std::string archive = packed(files);
  std::unique_ptr<ArrivedMembers> arrived = arrive(archive, FileState::whole);
  std::uintmax_t written = 0;
  for (const std::string& path : temporaries()) written += fs::file_size(path);
  EXPECT_GT(written, 0u);
  EXPECT_LE(written, 64 * archive.size() + (256 << 10));
}

TEST_F(ArrivingUnpackTest, AnUnpackStoppedWhileThePacketComesInLeavesNothing) {
  const std::string archive = two_stored();
  EXPECT_EQ(arrive(archive, FileState::writing, archive.size() / 2), nullptr);
  EXPECT_EQ(temporary_files(), 0);
}

}  // namespace
}  // namespace kelvarn

// Both sides of the door's ZMODEM against each other on an in-memory line, with
// the faults of real lines.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "memory_line.h"
#include "zmodem/frame.h"
#include "zmodem/zmodem.h"

namespace kelvarn::zmodem {
namespace {

namespace fs = std::filesystem;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  const char* name;
  std::size_t size;
  Options send;
  Options receive;
  LineFaults faults;
  bool receiver_on_a = false;  // the faults hit what the receiver sends
  std::string offered = "DEMO.OUT";
  bool ok = true;
  const char* error = "";  // part of the receiver's error when not ok
  const char* sender_error = "";
};

Options with(std::function<void(Options&)> change) {
  Options o;
  o.timeout_ms = 1500;
  o.max_errors = 4;
  change(o);
  return o;
}
const Options kPlain = with([](Options&) {});

// Cancels the session at the 20th subpacket.
Options cancelling() {
  return with([](Options& o) {
    auto count = std::make_shared<int>(0);
    o.carry_on = [count] { return ++*count < 20; };
  });
}

class ZmodemSession : public testing::TestWithParam<Case> {};

TEST_P(ZmodemSession, FileArrivesExactlyOrBothSidesFail) {
  const Case& c = GetParam();
  fs::path root = fs::temp_directory_path() /
                  ("kv_zm_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root);
  fs::create_directories(root / "in");
  const std::string data = random_bytes(c.size, 7);
  { std::ofstream(root / "src.bin", std::ios::binary) << data; }

  MemoryWire wire(c.faults);
  Line& send_end = c.receiver_on_a ? static_cast<Line&>(wire.b()) : wire.a();
  Line& receive_end = c.receiver_on_a ? static_cast<Line&>(wire.a()) : wire.b();
  Result sent;
  std::vector<Progress> reports;
  Options receive = c.receive;
  receive.progress = [&](const Progress& p) { reports.push_back(p); };
  // What is told as on the disk is there, and only grows.
  std::vector<std::pair<std::uint64_t, FileState>> written;
  bool written_true = true;
  receive.file_written = [&](std::uint64_t on_disk, FileState state) {
    if (state == FileState::writing)
      written_true = written_true &&
                     (written.empty() || on_disk > written.back().first) &&
                     fs::file_size(root / "in" / "DEMO.OUT") == on_disk;
    written.emplace_back(on_disk, state);
  };
  std::thread sender([&] {
    sent = send_files(send_end, {{(root / "src.bin").string(), c.offered}}, c.send);
  });
  Result got = receive_files(receive_end, (root / "in").string(), receive);
  sender.join();

  EXPECT_EQ(got.ok, c.ok) << got.error;
  EXPECT_EQ(sent.ok, c.ok) << sent.error;
  if (c.ok) {
    ASSERT_EQ(got.files.size(), 1u);
    EXPECT_EQ(got.files[0].name, "DEMO.OUT");
    EXPECT_EQ(got.files[0].bytes, c.size);
    EXPECT_TRUE(read_file(root / "in" / "DEMO.OUT") == data);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().done);
    EXPECT_EQ(reports.back().bytes, c.size);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), std::make_pair(std::uint64_t{c.size}, FileState::whole));
  } else {
    if (!written.empty()) {
      EXPECT_EQ(written.back().second, FileState::deleted);
    }
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    EXPECT_NE(sent.error.find(c.sender_error), std::string::npos) << sent.error;
    // Nothing half-done is left behind.
    EXPECT_TRUE(fs::is_empty(root / "in"));
  }
  EXPECT_TRUE(written_true);
  if (c.receive.buffer_size != 0) {
    // Never more than a buffer-full (with its framing) before the receiver answers.
    EXPECT_LT(wire.longest_run(), c.receive.buffer_size * 11 / 10 + 100);
  }
  fs::remove_all(root);
}

const std::size_t kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, ZmodemSession,
    testing::Values(
        Case{"small", 100, kPlain, kPlain, {}}, Case{"empty", 0, kPlain, kPlain, {}},
        Case{"crc16_1k",
             kMiB,
             with([](Options& o) { o.subpacket_size = 1024; }),
             with([](Options& o) { o.crc32 = false; }),
             {}},
        Case{"crc32_8k_receiver_escapes",
             kMiB,
             with([](Options& o) { o.subpacket_size = 8192; }),
             with([](Options& o) { o.escape_controls = true; }),
             {}},
        Case{"sender_escapes",
             50000,
             with([](Options& o) { o.escape_controls = true; }),
             kPlain,
             {}},
        Case{"damaged_byte", kMiB, kPlain, kPlain, {.damage_at = 300000}},
        // Each damage is mended before the next: more in a file than
        // max_errors, never two in a row (a long file on a noisy line).
        Case{"damaged_now_and_then",
             kMiB,
             kPlain,
             kPlain,
             {.damage_at = 50000, .damage_every = 90000}},
        Case{"damaged_byte_crc16",
             200000,
             kPlain,
             with([](Options& o) { o.crc32 = false; }),
             {.damage_at = 100000}},
        Case{"buffer_1024_no_overlap",
             300000,
             kPlain,
             with([](Options& o) {
               o.buffer_size = 1024;
               o.overlapped_io = false;
             }),
             {}},
        Case{"no_overlap_streams_nothing",
             100000,
             kPlain,
             with([](Options& o) { o.overlapped_io = false; }),
             {}},
        Case{"path_unix", 5000, kPlain, kPlain, {}, false, "out/DEMO.OUT"},
        Case{"path_dos", 5000, kPlain, kPlain, {}, false, "C:\\OUT\\DEMO.OUT"},
        Case{"path_absolute", 5000, kPlain, kPlain, {}, false, "/var/spool/DEMO.OUT"},
        Case{"bad_name",
             5000,
             kPlain,
             kPlain,
             {},
             false,
             "../NOT A DOS NAME",
             false,
             "refused"},
        Case{"sender_cancels",
             kMiB,
             cancelling(),
             kPlain,
             {},
             false,
             "DEMO.OUT",
             false,
             "cancelled by the sender",
             "cancelled here"},
        Case{"receiver_cancels",
             kMiB,
             kPlain,
             cancelling(),
             {},
             false,
             "DEMO.OUT",
             false,
             "cancelled here",
             "cancelled by the receiver"},
        Case{"cans_on_the_line",
             kMiB,
             kPlain,
             kPlain,
             {.cans_at = 200000},
             false,
             "DEMO.OUT",
             false,
             "cancelled by the sender"},
        Case{"line_cut",
             kMiB,
             kPlain,
             kPlain,
             {.cut_at = 500000},
             false,
             "DEMO.OUT",
             false,
             "lost"},
        Case{"over_the_limit",
             kMiB,
             kPlain,
             with([](Options& o) { o.max_file_size = 100000; }),
             {},
             false,
             "DEMO.OUT",
             false,
             "over the limit",
             "cancelled by the receiver"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.name);
    });

TEST(ZmodemSession, SeveralFilesAndWhatFollowsTheSessionIsLeftOnTheLine) {
  fs::path root =
      fs::temp_directory_path() / ("kv_zm_multi_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "in");
  std::vector<SendItem> items;
  for (int i = 0; i < 3; ++i) {
    std::string name = "F" + std::to_string(i) + ".BIN";
    std::ofstream(root / name, std::ios::binary) << random_bytes(10000 * i + 1, i);
    items.push_back({(root / name).string(), name});
  }
  MemoryWire wire;
  Result sent;
  std::thread sender([&] {
    sent = send_files(wire.a(), items, kPlain);
    const std::string after = "text after the transfer";
    wire.a().write(reinterpret_cast<const std::uint8_t*>(after.data()), after.size());
  });
  Result got = receive_files(wire.b(), (root / "in").string(), kPlain);
  sender.join();
  ASSERT_TRUE(got.ok) << got.error << " / " << sent.error;
  ASSERT_TRUE(sent.ok) << sent.error;
  ASSERT_EQ(got.files.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_file(root / "in" / items[i].name), read_file(items[i].path));
  // The receiver stops reading at "OO"; whatever it had read beyond is handed back.
  std::uint8_t rest[64];
  long n = wire.b().read(rest, sizeof rest, 500);
  std::string tail =
      wire.b().unread_bytes + std::string(reinterpret_cast<char*>(rest), n > 0 ? n : 0);
  EXPECT_EQ(tail, "text after the transfer");
  fs::remove_all(root);
}

// The sender against a receiver played by hand: its ZRINIT states `buffer`, it
// answers the offer with `to_offer` and then says nothing more.
struct ByHand {
  Result sent;
  std::size_t after_offer = 0;  // bytes the sender sent after the offer
  int waits = 0;                // of them, buffer-fulls ended with ZCRCW
};
ByHand against_receiver_by_hand(std::size_t size, const Options& send,
                                std::uint32_t buffer, const Header& to_offer) {
  fs::path root =
      fs::temp_directory_path() / ("kv_zm_hand_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  { std::ofstream(root / "src.bin", std::ios::binary) << random_bytes(size, 3); }
  MemoryWire wire;
  std::atomic<bool> done{false};
  ByHand got;
  std::thread sender([&] {
    got.sent = send_files(wire.a(), {{(root / "src.bin").string(), "DEMO.OUT"}}, send);
    done = true;
  });
  Encoder encoder;
  auto answer = [&](const Header& h) {
    std::string out;
    encoder.header(out, HeaderStyle::hex, h);
    wire.b().write(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  };
  Header init = Header::flags(kZrinit, kCanFdx | kCanOvio | kCanFc32);
  init.bytes[0] = static_cast<std::uint8_t>(buffer);
  init.bytes[1] = static_cast<std::uint8_t>(buffer >> 8);
  answer(init);
  bool offered = false, zdle = false;
  for (;;) {
    const bool ended = done;  // then the rest is read once more
    std::uint8_t buf[65536];
    long n = wire.b().read(buf, sizeof buf, 20);
    for (long i = 0; i < n; ++i) {
      const bool zcrcw = zdle && buf[i] == kZcrcw;
      zdle = !zdle && buf[i] == 0x18;
      if (offered) {
        ++got.after_offer;
        got.waits += zcrcw;
      } else if (zcrcw) {
        offered = true;  // the ZFILE's subpacket
        answer(to_offer);
      }
    }
    if (ended && n <= 0) break;
  }
  sender.join();
  fs::remove_all(root);
  return got;
}

// A receiver that falls silent mid-file: the sender gives up after its errors'
// worth of waits, not one wait per buffer-full of the whole file.
TEST(ZmodemSession, ASenderGivesUpWhenTheReceiverFallsSilentMidFile) {
  Options send = with([](Options& o) {
    o.timeout_ms = 100;
    o.max_errors = 3;
  });
  ByHand got = against_receiver_by_hand(kMiB, send, 8192, Header::at(kZrpos, 0));
  EXPECT_FALSE(got.sent.ok);
  EXPECT_NE(got.sent.error.find("stopped answering"), std::string::npos)
      << got.sent.error;
  EXPECT_LE(got.waits, send.max_errors + 1);
}

// A receiver that holds a larger file asks to resume past the end: the sender
// ends the session and puts nothing of the file (nor anything else) on the line.
TEST(ZmodemSession, AResumePastTheEndEndsTheSessionWithNothingSent) {
  ByHand got = against_receiver_by_hand(100000, kPlain, 0, Header::at(kZrpos, 300000));
  EXPECT_FALSE(got.sent.ok);
  EXPECT_NE(got.sent.error.find("past the end"), std::string::npos) << got.sent.error;
  EXPECT_LE(got.after_offer, 40u);  // the rest of the offer (CRC, XON) and the cancel
}

TEST(ZmodemSession, StoredNameIsTheLastComponentWhenPlain) {
  EXPECT_EQ(stored_name("a/b/C.OUT"), "C.OUT");
  EXPECT_EQ(stored_name("C:\\X\\Y.IN"), "Y.IN");
  EXPECT_EQ(stored_name("C:Y.IN"), "Y.IN");
  EXPECT_EQ(stored_name("dir/"), "");
  EXPECT_EQ(stored_name("TOOLONGNAME.OUT"), "");
  EXPECT_EQ(stored_name(".."), "");
}

}  // namespace
}  // namespace kelvarn::zmodem

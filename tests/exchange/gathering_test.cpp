/*
 * Runs gather_outbound_mail inside the test process on a temporary hub tree and checks what it
 * leaves behind. The fixture writes the roster and CONF.NET and fills the shared records for
 * caller N1; each gathering test then writes message bases, adjusts those records and gathers.
 * Results are read from the members of W/N1.IN, from the files left in the work directory and from
 * the conference pointers in the pending record. Gathering changes the shared records as well, so
 * a test that gathers twice has to set them again in between.
 */
#include "exchange/gathering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "exchange/export_ahead.h"
#include "exchange/identify.h"
#include "exchange/roster.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "runtime/door_state.h"
#include "support/record_fields.h"
#include "tests/common/hub_files.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::MailSetup;
using testing::Message;

// The limit is in units of 1000 bytes and is inclusive: at limit 50, a packet of 50000 bytes
// passes and one of 50001 does not. A limit of 3000000 means 3000000000 bytes, which a signed
// 32-bit product cannot hold, so the last two cases fail if the multiplication is done in that
// type.
TEST(OutgoingPacketLimit, IsInThousandsOfBytesAndZeroMeansNone) {
  struct Case {
    std::uint32_t size;
    std::int32_t limit;
    bool too_large;
  };
  for (const Case& c :
       {Case{50001, 50, true}, Case{50000, 50, false}, Case{4000000000u, 0, false},
        Case{4000000000u, -5, false}, Case{4000000000u, 3000000, true},
        Case{2999999999u, 3000000, false}}) {
    EXPECT_EQ(outgoing_packet_too_large(c.size, c.limit), c.too_large)
        << c.size << " " << c.limit;
  }
}

// Lists the archive with the system's unzip, one name per output line. Errors are discarded, so an
// archive that is missing or unreadable gives an empty list, and the caller's comparison fails on
// that.
std::vector<std::string> zip_members(const std::string& path) {
  std::vector<std::string> names;
  FILE* pipe = popen(("unzip -Z1 '" + path + "' 2>/dev/null").c_str(), "r");
  char line[512];
  while (pipe && fgets(line, sizeof line, pipe)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.push_back(name);
  }
  if (pipe) pclose(pipe);
  std::sort(names.begin(), names.end());
  return names;
}

// Message files are binary, so the member is read in blocks with fread and may hold zero bytes. A
// member that is not there gives "".
std::string zip_member(const std::string& path, const std::string& name) {
  std::string bytes;
  FILE* pipe = popen(("unzip -p '" + path + "' '" + name + "' 2>/dev/null").c_str(), "r");
  char chunk[4096];
  std::size_t n = 0;
  while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, n);
  if (pipe) pclose(pipe);
  return bytes;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

class Gathering : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(setup_.path("SEND"));
    ExchangeRun& run = exchange_run();
    set_counted_text(run.settings.bytes().data(), 87, 78, setup_.path("SEND") + "/");
    door_state().params = {"NONE", "PCB", setup_.path(""), setup_.path("pkzip"),
                           setup_.path("")};
    roster_state().file_name = setup_.path("NETWORK.LST");
    setup_.write("NETWORK.LST", std::string(90, 'r'));
    caller_state().code = "N1";

    // GENERAL and NEWS are at the hub; NEWS has lost its base, LOCAL is not here.
    std::vector<testing::Conference> conferences = {
        {"GENERAL", setup_.path("GENERAL"), 'Y', ' '},
        {"NEWS", setup_.path("NEWS"), 'Y', ' '}};
    setup_.write("CONF.NET", testing::conf_net(conferences));
    read_conference_table(run.network_directory, conference_table());
    NodeRecord& pending = registry_state().pending;
    const char* carried[] = {"LOCAL", "NEWS", "GENERAL"};
    // Slots count from 1. All are freed first so that the three names set below are the only ones
    // in the record: LOCAL in 1, NEWS in 2, GENERAL in 3. The tests read pointers by these
    // numbers.
    for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i)
      pending.free_conference(i);
    for (std::size_t i = 0; i < 3; ++i) {
      pending.set_conference_name(i + 1, carried[i]);
      // Pointer 1 counts message 1 as sent already, so message 2 is the first one due.
      pending.set_conference_pointer(i + 1, number_to_mbf(1));
    }
    NodeRecord& own = registry_state().own_record;
    own.set_accepts_files_flag('Y');
    // Gathering clears this flag, so it must be set again before a second gathering in the same
    // test.
    registry_state().own_record_loaded = true;
  }

  // The fixed seed gives the same texts on every call with the same arguments. With 90 equally
  // likely characters, each carries about 6.5 bits, so packing can save only about a fifth; the
  // packet limit test depends on that.
  void write_general(int messages, std::size_t text_size) {
    std::mt19937 random(5);
    std::vector<Message> base;
    for (int n = 1; n <= messages; ++n) {
      Message m;
      m.number = n;
      m.text.resize(text_size);
      for (char& c : m.text) c = static_cast<char>('!' + random() % 90);
      base.push_back(m);
    }
    setup_.write_base("GENERAL", base);
  }

  MailSetup setup_;
};

TEST_F(Gathering, ExportsCarriedConferencesAndPacksThemWithTheRosterAndFiles) {
  write_general(3, 100);
  setup_.write("W/N1.FIL", "distributed files");
  setup_.write("W/N1.OUT", "the node's packet");
  // The entry is there so that the check for an absent list below has something to prove.
  node_user_list().append(7);
  gather_outbound_mail();

  EXPECT_EQ(zip_members(setup_.path("W/N1.IN")),
            (std::vector<std::string>{"--------", "GENERAL", "N1.FIL", "NETWORK.LST"}));
  // GENERAL and N1.FIL are gone once packed, while the node's own N1.OUT must stay.
  EXPECT_EQ(files_in(setup_.work()), (std::vector<std::string>{"N1.IN", "N1.OUT"}));
  const NodeRecord& pending = registry_state().pending;
  EXPECT_EQ(mbf_to_number(pending.conference_pointer(3)), 3);
  EXPECT_EQ(mbf_to_number(pending.conference_pointer(2)), 1);  // NEWS: no base
  // The tables of the export are given back, and CONF.NET is read again.
  EXPECT_FALSE(node_user_list().present());
  EXPECT_FALSE(registry_state().own_record_loaded);
  EXPECT_EQ(conference_table().count(), 2u);
}

// The waiting N1.FIL is left out of the packet, and it is deleted from the work directory too.
TEST_F(Gathering, ANodeThatTakesNoFilesGetsNoFileArchive) {
  write_general(2, 10);
  setup_.write("W/N1.FIL", "distributed files");
  registry_state().own_record.set_accepts_files_flag('N');
  gather_outbound_mail();
  EXPECT_EQ(zip_members(setup_.path("W/N1.IN")),
            (std::vector<std::string>{"--------", "GENERAL", "NETWORK.LST"}));
  EXPECT_FALSE(setup_.exists("W/N1.FIL"));
}

TEST_F(Gathering, ThePackedFilesLeaveTheWorkDirectoryBeforeTheSend) {
  // As in a run, with the export ahead's directory in use.
  exchange_run().settings_loaded = true;
  write_general(3, 100);
  gather_outbound_mail();
  // Names with a leading dot are passed over because the export ahead's directory may still be
  // being removed at this point. A packed GENERAL or NETWORK.LST left behind would still show up.
  std::vector<std::string> dos_named;
  for (const std::string& name : files_in(setup_.work()))
    if (name[0] != '.') dos_named.push_back(name);
  EXPECT_EQ(dos_named, (std::vector<std::string>{"N1.IN"}));
  EXPECT_EQ(zip_members(setup_.path("W/N1.IN")),
            (std::vector<std::string>{"--------", "GENERAL", "NETWORK.LST"}));
  clear_export_ahead();  // once the removal is done
  EXPECT_EQ(files_in(setup_.work()), (std::vector<std::string>{"N1.IN"}));
}

TEST_F(Gathering, ALongPkzipDirectoryStillNamesPkzip) {
  write_general(2, 10);
  // The directory is long and holds spaces and an apostrophe, and packing must still work.
  door_state().params[3] = "C:\\THE HUB'S OWN PROGRAMS\\ARCHIVERS\\PKZIP\\VERSION 2";
  gather_outbound_mail();
  EXPECT_EQ(zip_members(setup_.path("W/N1.IN")),
            (std::vector<std::string>{"--------", "GENERAL", "NETWORK.LST"}));
}

TEST_F(Gathering, APacketOverTheNodesLimitCarriesWhatFits) {
  struct Case {
    const char* what;
    // At 200 characters the 19 texts need about 3000 packed bytes, so only some fit into 1000. At
    // 3000 characters one text alone needs over 2400, so none fits.
    std::size_t text_size;  // of each of messages 2 to 20, which do not compress
    bool some_fit;
  } cases[] = {{"small messages", 200, true}, {"each over the limit", 3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_general(20, c.text_size);
    // The previous round moved the pointer, cleared the loaded flag and removed N1.IN's claim to
    // be new, so each round restores its own starting state.
    registry_state().pending.set_conference_pointer(3, number_to_mbf(1));
    registry_state().own_record.set_outgoing_packet_limit(1);
    registry_state().own_record_loaded = true;
    read_conference_table(exchange_run().network_directory, conference_table());
    // Without this, a gathering that wrote nothing would pass on the archive of the round before.
    std::filesystem::remove(setup_.path("W/N1.IN"));
    gather_outbound_mail();

    EXPECT_LE(std::filesystem::file_size(setup_.path("W/N1.IN")), 1000u);
    const double pointer = mbf_to_number(registry_state().pending.conference_pointer(3));
    // When not even the first message fits, the packet still goes with the roster, and the pointer
    // stays at 1 so that nothing is skipped.
    if (!c.some_fit) {
      EXPECT_EQ(zip_members(setup_.path("W/N1.IN")),
                (std::vector<std::string>{"--------", "NETWORK.LST"}));
      EXPECT_EQ(pointer, 1);
      continue;
    }
    // The pointer is at the last message packed: the rest go next time.
    const auto packed =
        testing::split_messages(zip_member(setup_.path("W/N1.IN"), "GENERAL"));
    ASSERT_FALSE(packed.empty());
    // Messages 2 to 20 make 19 due. Fewer than 19, starting at 2, shows that the packet was cut at
    // its end.
    EXPECT_LT(packed.size(), 19u);
    EXPECT_EQ(testing::header_number(packed.front()), 2);
    EXPECT_EQ(pointer, testing::header_number(packed.back()));
  }
}

TEST_F(Gathering, TheExportAgeLimitOfTheNodePutsTheCutoffInForce) {
  std::vector<Message> base(2);
  base[0].number = 1;
  base[0].date = "01-01-20";
  base[1].number = 2;
  base[1].date = "12-20-26";
  setup_.write_base("GENERAL", base);
  // With pointer 0 both messages are due by number, so only the date can hold back message 1.
  registry_state().pending.set_conference_pointer(3, number_to_mbf(0));
  registry_state().own_record.set_export_age_limit(30);
  // The clock is fixed at 12-22-26, which puts a limit of 30 days at 11-22-26: the message of
  // 12-20-26 passes, the one of 01-01-20 does not.
  clock_set(ClockReading{2026, 12, 22, 12, 0, 0, 0, 0}, false);
  gather_outbound_mail();
  const auto exported =
      testing::split_messages(zip_member(setup_.path("W/N1.IN"), "GENERAL"));
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(testing::header_number(exported[0]), 2);
}

}  // namespace
}  // namespace kelvarn

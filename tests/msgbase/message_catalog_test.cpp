// The catalog beside a base: kept from call to call, caught up with what other
// programs append, read again whole when the base was changed otherwise or the
// file is damaged or half written, and never an answer a full read would not
// give. `kelvarn-net check` holds it against the base.
#include "msgbase/message_catalog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msgbase/base_walk.h"
#include "msgbase/catalog_check.h"
#include "msgbase/message_blocks.h"
#include "platform/fault.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::MailSetup;
using testing::Message;

constexpr std::string_view kSysop = "HUB SYSOP                ";

std::vector<Message> messages(int first, int last) {
  std::vector<Message> all = testing::numbered_messages(first, last);
  for (Message& m : all) {
    const int n = static_cast<int>(m.number);
    m.to = n % 3 == 0 ? "SYSOP" : "USER " + std::to_string(n % 5);
    m.body_blocks = 1 + n % 4;
    if (n % 7 == 0) m.active = 0;
    if (n % 4 == 0) m.reference = n - 2;
    if (n % 11 == 0) m.text = "Some text.";  // the same first block as others
  }
  return all;
}

class Catalog : public ::testing::Test {
 public:  // the cases below change the base through the fixture
  void SetUp() override { setup_.write_base("GEN", messages(1, 40)); }

  std::string base() const { return setup_.path("GEN"); }
  // The byte offset of the header of message k (from 1) of the base.
  std::size_t header_at(std::size_t k) const {
    const std::string bytes = setup_.read("GEN");
    std::size_t at = testing::kBlock;
    for (std::size_t i = 1; i < k; ++i)
      at += testing::kBlock * testing::header_blocks(bytes.substr(at));
    return at;
  }
  std::string catalog_file() const { return base() + ".KVX"; }

  // Appends messages as the host does: at the end, with the header's counts.
  void host_appends(int first, int last) {
    std::string bytes = setup_.read("GEN");
    int active = 0;
    for (const Message& m : messages(first, last)) {
      bytes += testing::message_bytes(m);
      active += m.active == 225;
    }
    const double count = testing::mbf_value(bytes.substr(8, 4)) + active;
    bytes.replace(0, 4, testing::mbf(last));
    bytes.replace(8, 4, testing::mbf(count));
    setup_.write("GEN", bytes);
  }

  // Opens the catalog, answers what the door asks of it, saves it, and holds
  // every answer against a full read of the base. What the open did.
  struct Opened {
    bool read_whole = false, caught_up = false;
  };
  // With `bulk`, the tables are read whole first, as for a large import.
  Opened use_and_compare(std::string_view sysop = kSysop, bool bulk = false) {
    RecordFile file;
    open_message_file(file, base());
    std::vector<CatalogEntry> full;
    MessageBuffer buffer;
    walk_base_messages(
        file, buffer, sysop, 1,
        [&](const MessageBuffer& m, std::uint32_t r) { full.emplace_back(m, r); });
    MessageCatalog catalog;
    catalog.open(base(), file, sysop);
    if (bulk) catalog.expect_lookups(std::size_t{1} << 20);
    Opened opened{catalog.read_whole(), catalog.caught_up()};
    EXPECT_EQ(catalog.count(), full.size());
    std::set<Fingerprint> seen;
    std::map<Fingerprint, std::size_t> first_of_print;
    std::map<double, std::set<std::size_t>> by_number;
    for (std::size_t j = full.size(); j >= 1; --j) {
      first_of_print[full[j - 1].fingerprint()] = j;
      by_number[mbf_to_number(full[j - 1].message_number())].insert(j);
    }
    for (std::size_t i = 1; i <= full.size() && i <= catalog.count(); ++i) {
      const CatalogEntry& want = full[i - 1];
      EXPECT_EQ(catalog.entry(i).bytes(), want.bytes()) << "entry " << i;
      EXPECT_TRUE(catalog.contains_digest(want.digest())) << "entry " << i;
      EXPECT_EQ(catalog.find_fingerprint(want.fingerprint()),
                first_of_print[want.fingerprint()]);
      std::set<std::size_t> numbered;
      const double number = mbf_to_number(want.message_number());
      catalog.each_with_number(number, [&](std::size_t j) { numbered.insert(j); });
      EXPECT_EQ(numbered, by_number[number]) << "entry " << i;
      seen.insert(want.fingerprint());
    }
    EXPECT_FALSE(catalog.contains_digest(0x1234567890ABCDEFull));
    for (Fingerprint f = 1; f < 200; ++f)
      if (!seen.count(f)) {
        EXPECT_EQ(catalog.find_fingerprint(f), 0u);
      }
    std::size_t above = 1;
    while (above <= full.size() && mbf_to_number(full[above - 1].message_number()) <= 20)
      ++above;
    EXPECT_EQ(catalog.first_above(20), above);
    EXPECT_FALSE(catalog.damaged());
    catalog.save(file);
    rec_close(file);
    return opened;
  }

  MailSetup setup_;
};

TEST_F(Catalog, IsKeptFromCallToCallAndCaughtUpWithWhatTheHostAppends) {
  EXPECT_TRUE(use_and_compare().read_whole);  // the first use reads the base
  Opened again = use_and_compare();
  EXPECT_FALSE(again.read_whole);
  EXPECT_FALSE(again.caught_up);
  host_appends(41, 45);
  again = use_and_compare();
  EXPECT_FALSE(again.read_whole);
  EXPECT_TRUE(again.caught_up);
  // The caught-up messages were written: the next open reads nothing again.
  again = use_and_compare();
  EXPECT_FALSE(again.read_whole);
  EXPECT_FALSE(again.caught_up);
  // Past the entries kept apart from the tables, everything is written again.
  host_appends(46, 4200);
  EXPECT_FALSE(use_and_compare().read_whole);
  EXPECT_GT(std::filesystem::file_size(catalog_file()), 4100u * 32);
  EXPECT_FALSE(use_and_compare().read_whole);
}

TEST_F(Catalog, ABaseChangedOtherwiseThanByAppendingIsReadAgainWhole) {
  struct Case {
    const char* change;
    std::function<void(Catalog&)> make;
  };
  const std::vector<Case> cases = {
      {"cut",
       [](Catalog& t) { t.setup_.write("GEN", t.setup_.read("GEN").substr(0, 3000)); }},
      {"rebuilt, the same size",
       [](Catalog& t) {
         std::vector<Message> other = messages(1, 40);
         for (Message& m : other) m.subject = "OTHER";
         t.setup_.write_base("GEN", other);
       }},
      {"packed, then grown again",
       [](Catalog& t) {
         t.setup_.write_base("GEN", messages(5, 40));
         t.host_appends(41, 60);
       }},
      {"a message deleted in place",
       [](Catalog& t) {
         std::string bytes = t.setup_.read("GEN");
         bytes[t.header_at(20) + 120] = 0;  // the active flag
         bytes.replace(8, 4, testing::mbf(testing::mbf_value(bytes.substr(8, 4)) - 1));
         t.setup_.write("GEN", bytes);
       }},
      {"the active count edited",
       [](Catalog& t) {
         std::string bytes = t.setup_.read("GEN");
         bytes.replace(8, 4, testing::mbf(99));
         t.setup_.write("GEN", bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    SetUp();
    use_and_compare();
    c.make(*this);
    EXPECT_TRUE(use_and_compare().read_whole);
    EXPECT_FALSE(use_and_compare().read_whole);
  }
  // Fingerprints depend on the sysop's name: another name, another catalog.
  EXPECT_TRUE(use_and_compare("OTHER SYSOP              ").read_whole);
}

TEST_F(Catalog, ADamagedCatalogCostsAFullReadAndNeverGivesAWrongAnswer) {
  struct Case {
    const char* damage;
    std::function<void(std::string&)> make;
  };
  // The regions of a catalog of 35 entries (tables of 128 slots), zeroed: a
  // lookup there would answer "none".
  const auto zero = [](std::size_t at, std::size_t count) {
    return [at, count](std::string& bytes) { bytes.replace(at, count, count, '\0'); };
  };
  const std::size_t entries = 128 + 262144, digests = entries + 32 * 35,
                    numbers = digests + 16 * 128;
  const std::vector<Case> cases = {
      {"deleted", nullptr},
      {"cut", [](std::string& bytes) { bytes.resize(1000); }},
      {"grown", [](std::string& bytes) { bytes += "xyz"; }},
      {"a header byte", [](std::string& bytes) { bytes[40] ^= 1; }},
      {"the fingerprint table", zero(128, 262144)},
      {"an entry", [=](std::string& bytes) { bytes[entries + 32 * 10 + 9] ^= 1; }},
      {"the digest table", zero(digests, 16 * 128)},
      {"the number table", zero(numbers, 8 * 128)},
      {"an appended entry", [](std::string& bytes) { bytes[bytes.size() - 20] ^= 1; }},
  };
  for (const bool bulk : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.damage) + (bulk ? ", tables read whole" : ""));
      SetUp();
      std::filesystem::remove(catalog_file());
      use_and_compare();
      host_appends(41, 43);
      use_and_compare();  // the appended messages follow the tables
      std::string bytes = setup_.read("GEN.KVX");
      if (c.make) {
        c.make(bytes);
        setup_.write("GEN.KVX", bytes);
      } else {
        std::filesystem::remove(catalog_file());
      }
      use_and_compare(kSysop, bulk);
      EXPECT_FALSE(use_and_compare().read_whole);
    }
  }
}

// A large append into a base whose tables have room goes into them where they
// stand; once they would be more than three quarters full, everything is
// written again. Neither reads the base again.
TEST_F(Catalog, ALargeAppendGoesIntoTheTablesUntilTheyFillUp) {
  setup_.write_base("GEN", messages(1, 6000));
  EXPECT_TRUE(use_and_compare().read_whole);
  const auto before = std::filesystem::file_size(catalog_file());
  host_appends(6001, 11000);
  EXPECT_TRUE(use_and_compare().caught_up);
  // The tables kept their place: the file grew by the new entries alone.
  std::size_t kept = 0;  // the walk passes over inactive messages
  for (const Message& m : messages(6001, 11000)) kept += m.active == 225;
  EXPECT_EQ(std::filesystem::file_size(catalog_file()), before + kept * 32);
  Opened again = use_and_compare();
  EXPECT_FALSE(again.read_whole);
  EXPECT_FALSE(again.caught_up);
  host_appends(11001, 16000);
  EXPECT_FALSE(use_and_compare(kSysop, true).read_whole);
  again = use_and_compare();
  EXPECT_FALSE(again.read_whole);
  EXPECT_FALSE(again.caught_up);
}

TEST_F(Catalog, AKillAtAnyWriteLeavesACatalogThatIsRightOrReadAgain) {
  enum Case { kFirstUse, kSmallAppend, kLargeAppend };
  for (const Case use : {kFirstUse, kSmallAppend, kLargeAppend}) {
    const bool first_use = use == kFirstUse;
    long kills = 0;
    for (long nth = 1;; ++nth) {
      SetUp();
      if (use == kLargeAppend) setup_.write_base("GEN", messages(1, 6000));
      std::filesystem::remove(catalog_file());
      if (use == kSmallAppend) {
        use_and_compare();
        host_appends(41, 44);
      } else if (use == kLargeAppend) {
        use_and_compare();
        host_appends(6001, 11000);
      }
      const pid_t child = fork();
      if (child == 0) {
        arm_faults("write:" + std::to_string(nth) + ":kill");
        RecordFile file;
        open_message_file(file, base());
        MessageCatalog catalog;
        catalog.open(base(), file, kSysop);
        catalog.save(file);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFSIGNALED(status)) break;
      ++kills;
      use_and_compare();
      if (HasFailure()) break;
    }
    EXPECT_GE(kills, first_use ? 4 : 2) << use;
  }
}

TEST_F(Catalog, TheCheckHoldsACatalogInUseAgainstTheBase) {
  EXPECT_EQ(check_catalog(base()).state, CatalogCheck::State::kMissing);
  use_and_compare();
  CatalogCheck check = check_catalog(base());
  EXPECT_EQ(check.state, CatalogCheck::State::kCurrent) << check.problem;
  EXPECT_EQ(check.messages, 35u);
  host_appends(43, 44);
  check = check_catalog(base());
  EXPECT_EQ(check.state, CatalogCheck::State::kCurrent) << check.problem;
  EXPECT_EQ(check.appended, 2u);
  // The check only reads: the appended messages are still to be caught up.
  EXPECT_TRUE(use_and_compare().caught_up);

  // A catalog the door would not use only costs a full read.
  std::string bytes = setup_.read("GEN");
  setup_.write("GEN", bytes.substr(0, bytes.size() - 128));
  EXPECT_EQ(check_catalog(base()).state, CatalogCheck::State::kStale);
  setup_.write("GEN", bytes);

  // One it would use that disagrees with the base is a fault: an edit in
  // place of a message's text, which the door does not look for.
  bytes[header_at(2) + testing::kBlock + 5] ^= 1;  // message 2's first body block
  setup_.write("GEN", bytes);
  check = check_catalog(base());
  EXPECT_EQ(check.state, CatalogCheck::State::kWrong);
  EXPECT_NE(check.problem.find("message 2 "), std::string::npos) << check.problem;
}

}  // namespace
}  // namespace kelvarn

/*
 * Builds CONF.NET files in a temporary hub, reads them into a ConferenceTable and checks the
 * entries, which are numbered from 1 in file order. Reading asks the shared file probe first, and
 * asks again while the file is reported as held. The last test needs no file: it works on the
 * bytes of one ConferenceEntry to pin the offsets its setters may touch.
 */
#include "netfiles/conference_table.h"

#include <gtest/gtest.h>

#include <string>

#include "netfiles/shared_file_wait.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

class ConferenceTableTest : public ::testing::Test {
 protected:
  std::string net() const { return hub.path("NET") + "/"; }
  testing::TempHub hub;
  ConferenceTable table;
};

TEST_F(ConferenceTableTest, EntriesInFileOrderWithTheirFields) {
  hub.write("NET/CONF.NET",
            testing::conf_net({{"GENERAL", "C:\\BASES\\GEN", 'Y', 'N'},
                               {"general", "C:\\BASES\\LOW", 'Y', 'n'},
                               {"TECH", "C:\\BASES\\TECH", 'y', 'N'},
                               {"GENERAL", "C:\\BASES\\GEN2", 'Y', 'X'}}));
  std::vector<std::string> waited;
  // True means held. The name is added before the size is tested, so calls one and two see sizes 1
  // and 2 and report held, and the third reports free.
  set_shared_file_probe([&](std::string_view name) {
    waited.emplace_back(name);
    return waited.size() < 3;  // held twice, then free
  });
  ASSERT_TRUE(read_conference_table(net(), table));
  EXPECT_EQ(waited, std::vector<std::string>(3, net() + "CONF.NET"));
  ASSERT_EQ(table.count(), 4u);
  EXPECT_EQ(table.entry(1).base_path(), "C:\\BASES\\GEN");
  EXPECT_TRUE(table.entry(1).exchanged());
  EXPECT_TRUE(table.entry(1).wants_origin());
  EXPECT_FALSE(table.entry(2).wants_origin());  // "n"
  EXPECT_FALSE(table.entry(3).exchanged());     // "y"
  EXPECT_FALSE(table.entry(4).wants_origin());
  // A name may occur more than once, so find returns every matching position. Case and full length
  // count: "general" matches entry 2 alone and "GENERA" matches none.
  EXPECT_EQ(table.find("GENERAL"), (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(table.find("general"), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(table.find("GENERA").empty());
}

TEST_F(ConferenceTableTest, EmptyMissingAndOversizedFiles) {
  hub.write("NET/CONF.NET", "");
  ASSERT_TRUE(read_conference_table(net(), table));
  EXPECT_EQ(table.count(), 0u);

  std::vector<testing::Conference> many;
  // The table keeps the first 255 entries of the 260; the rest and the five stray bytes are
  // dropped without failing the read.
  for (int i = 1; i <= 260; ++i)
    many.push_back({"C" + std::to_string(i), "C:\\B" + std::to_string(i)});
  hub.write("NET/CONF.NET", testing::conf_net(many) + "stray");
  ASSERT_TRUE(read_conference_table(net(), table));
  ASSERT_EQ(table.count(), 255u);
  EXPECT_EQ(table.entry(255).name(), "C255");

  hub.remove("NET/CONF.NET");
  // A failed read also empties the table, which held 255 entries until now.
  EXPECT_FALSE(read_conference_table(net(), table));
  EXPECT_EQ(table.count(), 0u);
}

TEST(ConferenceEntry, SettersKeepUnusedBytes) {
  ConferenceEntry e;
  for (std::size_t i = 0; i < ConferenceEntry::kSize; ++i)
    e.bytes()[i] = static_cast<std::uint8_t>(i + 100);
  const auto before = e.bytes();
  e.set_name("TECH");
  e.set_base_path("C:\\B");
  e.set_exchange_flag('Y');
  e.set_origin_flag('N');
  for (std::size_t i = 0; i < ConferenceEntry::kSize; ++i) {
    // Offsets the setters may write: 0 to 4 are the length byte and "TECH", 9 to 13 the length
    // byte and the four characters of the path, 56 and 64 the two flags. Bytes 5 to 8 of the name
    // field must keep their old values.
    const bool named = i <= 4 || (i >= 9 && i <= 13) || i == 56 || i == 64;
    if (!named) {
      EXPECT_EQ(e.bytes()[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(e.bytes()[0], 4);
  EXPECT_EQ(e.name(), "TECH");
  e.bytes()[0] = 200;  // a length past the field's maximum is cut to it
  EXPECT_EQ(e.name().size(), 8u);
}

}  // namespace
}  // namespace kelvarn

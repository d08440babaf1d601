// Export of a conference whose message file this run has written already: a
// conference carried twice by the node, or two bases of one name at the hub.
#include <gtest/gtest.h>

#include "msgbase/export.h"
#include "msgbase/origin_block.h"
#include "netfiles/registry.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::header_number;
using testing::MailSetup;
using testing::Message;
using testing::split_messages;

ConferenceEntry conference(const MailSetup& setup, const std::string& base) {
  ConferenceEntry entry;
  entry.set_name("GENERAL");
  entry.set_base_path(setup.path(base));
  entry.set_exchange_flag('Y');
  entry.set_origin_flag(' ');
  return entry;
}

TEST(ExportIntoAWrittenFile, AddsToItAndOnlyThenEmptiesAnOlderOne) {
  MailSetup setup;
  origin_state().block = origin_block_for("Tag of the hub");
  setup.write_base("GENERAL", testing::numbered_messages(1, 4));
  setup.write_base("OTHER", testing::numbered_messages(7, 8));
  setup.write("W/GENERAL", std::string(128, 'o'));  // left over: emptied
  NodeRecord& pending = registry_state().pending;
  for (std::size_t i : {1, 2}) pending.set_conference_name(i, "GENERAL");
  pending.set_conference_pointer(1, number_to_mbf(1));
  pending.set_conference_pointer(2, number_to_mbf(3));

  struct Step {
    std::size_t entry;
    const char* base;
    bool add;
    int count;
  };
  for (const Step& s : {Step{1, "GENERAL", false, 3}, Step{2, "GENERAL", true, 1},
                        Step{2, "OTHER", true, 2}}) {
    EXPECT_EQ(export_conference(s.entry, conference(setup, s.base), s.add), s.count)
        << s.base;
  }
  std::vector<double> numbers;
  for (const std::string& m : split_messages(setup.read("W/GENERAL")))
    numbers.push_back(header_number(m));
  // Every message whose pointer moved past it is in the file.
  EXPECT_EQ(numbers, (std::vector<double>{2, 3, 4, 4, 7, 8}));
  EXPECT_EQ(mbf_to_number(pending.conference_pointer(1)), 4);
  EXPECT_EQ(mbf_to_number(pending.conference_pointer(2)), 8);
}

}  // namespace
}  // namespace kelvarn

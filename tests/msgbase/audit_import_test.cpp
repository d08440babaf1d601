// Import: one incoming conference message file into every base of its name
// (CONF.NET may hold two exchanged records of one conference), and the node's
// pointer when the base received messages after the export.
#include <gtest/gtest.h>

#include "exchange/identify.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::Message;

Message incoming_message(int seed) {
  Message m;
  m.number = 500 + seed;
  m.text = "Incoming text " + std::to_string(seed);
  return m;
}

ConferenceEntry general_at(const std::string& base_path) {
  ConferenceEntry entry;
  entry.set_name("GENERAL");
  entry.set_base_path(base_path);
  entry.set_exchange_flag('Y');
  return entry;
}

TEST(ImportIntoBasesOfOneName, EachBaseReceivesEveryMessageAndTheFileGoesAfterTheLast) {
  testing::MailSetup setup;
  caller_state().code = "N1";
  registry_state().pending.set_conference_name(1, "GENERAL");
  setup.write("W/GENERAL", testing::message_bytes(incoming_message(1)) +
                               testing::message_bytes(incoming_message(2)));
  for (const char* base : {"GENERAL", "OTHER"}) {
    conference_table().append(general_at(setup.path(base)));
    setup.write_base(base, {});
  }
  merge_incoming_mail();
  for (const char* base : {"GENERAL", "OTHER"}) {
    const std::vector<std::string> stored = testing::split_messages(setup.read(base), 2);
    ASSERT_EQ(stored.size(), 2u) << base;
    EXPECT_EQ(testing::header_text(stored[1], 128, 16), "Incoming text 2 ") << base;
  }
  EXPECT_FALSE(setup.exists("W/GENERAL"));
}

TEST(ImportPointer, MovesPastTheNewMessagesOnlyWhenNothingArrivedAfterTheExport) {
  struct Case {
    double exported_to;  // the pointer the export left
    double after;
  };
  // The base holds 1 to 5; the node's message becomes 6. At 3, messages 4 and
  // 5 came in after the export (a caller of the host, a door on another line):
  // the node has not had them, so the pointer stays for the next call.
  for (const Case& c : {Case{5, 6}, Case{3, 3}}) {
    testing::MailSetup setup;
    caller_state().code = "N1";
    conference_table().append(general_at(setup.path("GENERAL")));
    std::vector<Message> base;
    for (int n = 1; n <= 5; ++n) {
      base.push_back(incoming_message(100 + n));
      base.back().number = n;
    }
    setup.write_base("GENERAL", base);
    setup.write("W/GENERAL", testing::message_bytes(incoming_message(1)));
    NodeRecord& pending = registry_state().pending;
    pending.set_conference_name(1, "GENERAL");
    pending.set_conference_pointer(1, number_to_mbf(c.exported_to));
    merge_incoming_mail();
    EXPECT_EQ(mbf_to_number(pending.conference_pointer(1)), c.after) << c.exported_to;
  }
}

}  // namespace
}  // namespace kelvarn

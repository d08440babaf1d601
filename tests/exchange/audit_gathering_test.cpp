// Gathering where one conference message file receives more than one export:
// two CONF.NET records of one name, or a name the node carries twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "exchange/gathering.h"
#include "exchange/identify.h"
#include "exchange/roster.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "runtime/door_state.h"
#include "support/record_fields.h"
#include "tests/common/hub_files.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::Message;

// Runs unzip -p and collects the member's bytes from the pipe. Errors go to /dev/null, so a
// missing archive or member gives an empty string and shows up only in the caller's comparison.
// Both names are put in single quotes for the shell and must not contain one.
std::string packed_member(const std::string& archive, const std::string& name) {
  std::string bytes;
  FILE* pipe =
      popen(("unzip -p '" + archive + "' '" + name + "' 2>/dev/null").c_str(), "r");
  char chunk[4096];
  std::size_t n = 0;
  while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, n);
  if (pipe) pclose(pipe);
  return bytes;
}

// In the first case one entry with pointer 0 draws on both bases, so 1 to 3 and 7 to 8 land in one
// member. In the second, two entries read the same base of 1 to 3: pointer 1 gives 2 and 3,
// pointer 2 gives 3 again, and the repeat is kept.
TEST(GatheringOfOneNameTwice, PacksEveryMessageWhosePointerMoved) {
  struct Case {
    const char* what;
    std::vector<const char*> bases;  // of the CONF.NET records named GENERAL
    std::vector<double> pointers;    // of the carried entries named GENERAL
    std::vector<double> packed;
  };
  for (const Case& c :
       {Case{"two bases of one name", {"GENERAL", "OTHER"}, {0}, {1, 2, 3, 7, 8}},
        Case{"carried twice", {"GENERAL"}, {1, 2}, {2, 3, 3}}}) {
    testing::MailSetup setup;
    std::filesystem::create_directories(setup.path("SEND"));
    ExchangeRun& run = exchange_run();
    set_counted_text(run.settings.bytes().data(), 87, 78, setup.path("SEND") + "/");
    door_state().params = {"NONE", "PCB", setup.path(""), setup.path("pkzip"),
                           setup.path("")};
    roster_state().file_name = setup.path("NETWORK.LST");
    setup.write("NETWORK.LST", "roster");
    caller_state().code = "N1";
    std::vector<testing::Conference> conferences;
    for (const char* base : c.bases)
      conferences.push_back({"GENERAL", setup.path(base), 'Y', ' '});
    setup.write("CONF.NET", testing::conf_net(conferences));
    // The table is filled from the CONF.NET just written, so this has to follow that write.
    read_conference_table(run.network_directory, conference_table());
    setup.write_base("GENERAL", testing::numbered_messages(1, 3));
    setup.write_base("OTHER", testing::numbered_messages(7, 8));
    NodeRecord& pending = registry_state().pending;
    // The registry state outlives a case, so every entry is freed first. Entries count from 1,
    // hence the i + 1 below.
    for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i)
      pending.free_conference(i);
    for (std::size_t i = 0; i < c.pointers.size(); ++i) {
      pending.set_conference_name(i + 1, "GENERAL");
      pending.set_conference_pointer(i + 1, number_to_mbf(c.pointers[i]));
    }
    // The record was filled in by hand above, so the flag is set by hand too.
    registry_state().own_record_loaded = true;

    gather_outbound_mail();
    std::vector<double> packed;
    for (const std::string& m :
         testing::split_messages(packed_member(setup.path("W/N1.IN"), "GENERAL")))
      packed.push_back(testing::header_number(m));
    EXPECT_EQ(packed, c.packed) << c.what;
  }
}

}  // namespace
}  // namespace kelvarn

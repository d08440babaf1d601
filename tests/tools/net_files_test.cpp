// kelvarn-net on the network files: what it writes reads back field for field
// through the door's own records, bytes it does not name stay as they were,
// `show` reads every kind of file, and bad input gets one line and exit code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "netfiles/node_record.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

// Cuts a file's bytes into records of kSize and copies each into a Record, so that the tests read
// fields through the door's accessors and not through the tool's own output. The division rounds
// down: bytes at the end that do not fill a record are dropped, and a file shorter than one record
// gives an empty vector. The tests therefore assert the size before they index.
template <typename Record>
std::vector<Record> records(const std::string& bytes) {
  std::vector<Record> out(bytes.size() / Record::kSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::memcpy(out[i].bytes().data(), bytes.data() + i * Record::kSize, Record::kSize);
  return out;
}

ToolRun net(const std::vector<std::string>& args, const std::string& input = "") {
  return run_tool("kelvarn-net", args, input);
}

TEST(NetFileEdits, GlobalSettingsReadBackFieldForField) {
  TempDir dir;
  const std::string file = dir.path("GLOBAL.NET");
  // The values are chosen to show what the tool changes on the way in. The lower-case y must be
  // stored as Y, the work directory lacks its final backslash and must gain one, and the send
  // directory has one and must not get a second. The closed time 02:05-04:00 has four different
  // numbers, 2, 5, 4 and 0, so a mix-up of hours and minutes or of start and end would show.
  ToolRun r = net({"global",
                   file,
                   "--create",
                   "--sysop",
                   "JOHN Q SYSOP",
                   "--hub-code",
                   "HUB1",
                   "--work-dir",
                   "C:\\NET\\WORK",
                   "--send-dir",
                   "C:\\NET\\SEND\\",
                   "--verify",
                   "y",
                   "--import-age",
                   "30",
                   "--incoming-files",
                   "Y",
                   "--packet-limit",
                   "2048",
                   "--closed",
                   "02:05-04:00",
                   "--tag-line",
                   "The tag line"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("hub code: HUB1"), std::string::npos) << r.out;
  const auto s = records<NetSettings>(dir.read("GLOBAL.NET"));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].sysop_name(), "JOHN Q SYSOP");
  EXPECT_EQ(s[0].hub_code(), "HUB1");
  EXPECT_EQ(s[0].work_directory(), "C:\\NET\\WORK\\");  // the backslash the door needs
  EXPECT_EQ(s[0].file_send_directory(), "C:\\NET\\SEND\\");
  EXPECT_EQ(s[0].verification_flag(), 'Y');
  EXPECT_EQ(s[0].import_age_limit(), 30);
  EXPECT_EQ(s[0].incoming_files_flag(), 'Y');
  EXPECT_EQ(s[0].incoming_packet_limit(), 2048);
  EXPECT_EQ(s[0].closed_from_hour(), 2);
  EXPECT_EQ(s[0].closed_from_minute(), 5);
  EXPECT_EQ(s[0].closed_until_hour(), 4);
  EXPECT_EQ(s[0].closed_until_minute(), 0);
  EXPECT_EQ(s[0].tag_line(), "The tag line");
}

TEST(NetFileEdits, EditingOneFieldKeepsEveryOtherByte) {
  TempDir dir;
  const std::string before = testing::global_net({});
  dir.write("GLOBAL.NET", before);
  ToolRun r =
      net({"global", dir.path("GLOBAL.NET"), "--verify", "Y", "--closed", "none"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected = before;
  // Byte 166, counted from 0, is the only one that may differ. "--closed none" is in the same
  // command but must leave the bytes as global_net made them.
  expected[166] = 'Y';
  EXPECT_EQ(dir.read("GLOBAL.NET"), expected);
}

TEST(NetFileEdits, ConferencesAddSetRemove) {
  TempDir dir;
  const std::string file = dir.path("CONF.NET");
  ASSERT_EQ(net({"conf", file, "add", "GENERAL", "--base", "C:\\BASES\\GEN"}).exit_code,
            0);
  ASSERT_EQ(net({"conf", file, "add", "TECH", "--base", "C:\\BASES\\TECH", "--exchange",
                 "N", "--origin", "y"})
                .exit_code,
            0);
  // CHAT is there only to be removed again, so that the removal has two entries it must leave
  // alone.
  ASSERT_EQ(net({"conf", file, "add", "CHAT", "--base", "C:\\BASES\\CHAT"}).exit_code, 0);
  ASSERT_EQ(net({"conf", file, "set", "GENERAL", "--base", "D:\\GENERAL"}).exit_code, 0);
  ASSERT_EQ(net({"conf", file, "remove", "CHAT"}).exit_code, 0);
  const auto c = records<ConferenceEntry>(dir.read("CONF.NET"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name(), "GENERAL");
  EXPECT_EQ(c[0].base_path(), "D:\\GENERAL");
  // GENERAL was added without flags and its later set named only the base path, so Y and N here
  // are the defaults of add, kept through the edit. TECH was given the opposite of both.
  EXPECT_EQ(c[0].exchange_flag(), 'Y');
  EXPECT_EQ(c[0].origin_flag(), 'N');
  EXPECT_EQ(c[1].name(), "TECH");
  EXPECT_EQ(c[1].base_path(), "C:\\BASES\\TECH");
  EXPECT_EQ(c[1].exchange_flag(), 'N');
  EXPECT_EQ(c[1].origin_flag(), 'Y');
}

TEST(NetFileEdits, NodesAddPointerRemove) {
  TempDir dir;
  const std::string file = dir.path("BBS.NET");
  ToolRun r =
      net({"node", file, "add", "N1", "--sysop", "NODE ONE", "--tag-line", "Node one",
           "--regional-hub", "E", "--conf", "GENERAL=5", "--conf", "TECH"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(net({"node", file, "add", "N2", "--conf", "GENERAL"}).exit_code, 0);
  ASSERT_EQ(net({"node", file, "pointer", "N1", "TECH", "700"}).exit_code, 0);
  auto n = records<NodeRecord>(dir.read("BBS.NET"));
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].bbs_code(), "N1");
  EXPECT_EQ(n[0].sysop(), "NODE ONE");
  EXPECT_EQ(n[0].tag_line(), "Node one");
  EXPECT_EQ(n[0].regional_hub(), 'E');
  EXPECT_EQ(n[0].last_sent(), "");
  EXPECT_EQ(n[0].conference_name(1), "GENERAL");
  EXPECT_EQ(mbf_to_number(n[0].conference_pointer(1)), 5);
  EXPECT_EQ(n[0].conference_name(2), "TECH");
  EXPECT_EQ(mbf_to_number(n[0].conference_pointer(2)), 700);
  // Conference slots count from 1. The two named conferences fill slots 1 and 2 in the order of
  // the options, so slot 3 is the first that must be free, with a pointer of 0.
  EXPECT_TRUE(n[0].conference_free(3));
  EXPECT_TRUE(n[0].conference_free(255));
  EXPECT_EQ(mbf_to_number(n[0].conference_pointer(3)), 0);

  // Removes the first record and not the last, so N2 has to move up to the start of the file.
  ASSERT_EQ(net({"node", file, "remove", "N1"}).exit_code, 0);
  n = records<NodeRecord>(dir.read("BBS.NET"));
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].bbs_code(), "N2");
}

// One fixture of every kind `show` knows, and what its text must hold.
struct ShowCase {
  // The name matters as well as the bytes: N1.HST holds the same kind of record as BBS.NET, yet
  // show must call it a history record.
  std::string name;
  std::string bytes;
  std::vector<std::string> expected;
};

// Builds one node record in either of two forms. With a list_flag of 0 it gets a last-sent date,
// as the BBS.NET and N1.HST cases need; with another character it gets that flag and an export age
// limit, as N1.INF needs.
std::string node_record_bytes(const std::string& code, char list_flag) {
  NodeRecord r;
  r.set_bbs_code(code);
  r.set_sysop("NODE SYSOP");
  r.set_tag_line("A node");
  r.set_regional_hub('W');
  // Has to run before slot 1 is filled, or it would free GENERAL again. The slots count from 1,
  // hence the bound is included.
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) r.free_conference(i);
  r.set_conference_name(1, "GENERAL");
  r.set_conference_pointer(1, number_to_mbf(42));
  if (list_flag) {
    r.set_node_list_flag(list_flag);
    r.set_export_age_limit(14);
  } else {
    r.set_last_sent("12-21-26");
  }
  return std::string(r.bytes().begin(), r.bytes().end());
}

std::vector<ShowCase> show_cases() {
  // One roster record of 90 bytes. Each text field takes one byte more than its width, so the
  // fields start at 0, 9, 18 and 79: 18 + 1 + 60 = 79. The last one ends before byte 86, and the
  // rest stays blank.
  std::string roster(90, ' ');
  testing::put_counted(roster, 0, 8, "HUB");
  testing::put_counted(roster, 9, 8, "N7");
  testing::put_counted(roster, 18, 60, "Seven");
  testing::put_counted(roster, 79, 6, "261220");
  // The file name takes 256 bytes and the code slots 9 bytes each, so 706 bytes leave room for
  // (706 - 256) / 9 = 50 slots. The offset 256 + 9 * 2 is the third slot, which show must number 3
  // because it counts from 1.
  std::string send(706, '\0');
  testing::put_counted(send, 0, 255, "NODES.ZIP");
  testing::put_counted(send, 256 + 9 * 2, 8, "N3");
  // Files with several records are checked at their second one, which shows that show steps on by
  // the right size. The N1.USR bytes are read in pairs with the low byte first, so 3D BB must come
  // out as BB3D; the fifth byte has no partner and must be reported as ignored.
  return {
      {"GLOBAL.NET",
       testing::global_net({}),
       {"sysop name: HUB SYSOP", "hub code: HUB", "work directory: C:\\NET\\WORK\\"}},
      {"CONF.NET",
       testing::conf_net(
           {{"GENERAL", "C:\\B\\GEN", 'Y', 'N'}, {"TECH", "C:\\B\\T", 'n', ' '}}),
       {"name: GENERAL, base path: C:\\B\\GEN, exchange flag: Y",
        "entry: 2, name: TECH"}},
      {"BBS.NET",
       node_record_bytes("N1", 0) + node_record_bytes("N2", 0),
       {"record: 2", "bbs code: N2", "last sent: 12-21-26",
        "name: GENERAL, pointer: 42"}},
      {"N1.HST",
       node_record_bytes("N1", 0),
       {"kind: node history record", "bbs code: N1"}},
      {"N1.INF",
       node_record_bytes("N1", 'Y'),
       {"kind: node's own record", "node list flag: Y", "export age limit: 14"}},
      {"NETWORK.LST",
       roster + roster,
       {"record: 2, hub code: HUB, node code: N7, tag line: Seven, last call: 261220"}},
      {"FILES.SND", send, {"file name: NODES.ZIP", "slot: 3, code: N3"}},
      {"N1.USR",
       std::string("\x3D\xBB\x38\x97\x01", 5),
       {"BB3D", "9738", "trailing byte: ignored"}},
  };
}

TEST(NetFileShow, EveryKindOfFile) {
  TempDir dir;
  for (const ShowCase& c : show_cases()) {
    dir.write(c.name, c.bytes);
    const ToolRun r = net({"show", dir.path(c.name)});
    // An ASSERT here, so the first kind that cannot be shown ends the whole test, while a missing
    // text below lets the other texts and kinds be checked.
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    for (const std::string& text : c.expected) {
      EXPECT_NE(r.out.find(text), std::string::npos)
          << c.name << " lacks " << text << "\n"
          << r.out;
    }
  }
}

TEST(NetFileShow, MessageBaseWithIndexAndJson) {
  TempDir dir;
  testing::Message first;
  first.number = 7;
  first.from = "ANN";
  first.subject = "Hello";
  // The reply copies the first message and then changes only its number, its reference and its
  // active mark. That is why the header below is given a highest number of 8, a lowest of 7 and
  // just 1 active message.
  testing::Message reply = first;
  reply.number = 8;
  reply.reference = 7;
  reply.active = 0;
  std::vector<double> index;
  dir.write("GEN",
            testing::base_file(testing::base_header(8, 7, 1), {first, reply}, &index));
  // base_file filled one entry for each message. The extra entry in front moves them on by one, so
  // the expected text has 2 used entries and 3 as the last used, and an index number taken from
  // the message order would be caught.
  index.insert(index.begin(), 0);  // entry 1 unused: entries 2 and 3 locate the messages
  dir.write("GEN.NDX", testing::index_bytes(index));

  const ToolRun text = net({"show", dir.path("GEN")});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const char* expected :
       {"high message number: 8", "low message number: 7", "active message count: 1",
        "locked: no", "used: 2", "last used: 3",
        "block: 2, number: 7, date: 12-20-26, time: 10:00, from: ANN, to: ALL, subject: "
        "Hello, status:  , blocks: 2, active: yes, reply: 0, index entry: 2",
        "number: 8", "active: no, reply: 7, index entry: 3"}) {
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
  }
  // The index names the same base.
  EXPECT_EQ(net({"show", dir.path("GEN.NDX")}).out, text.out);

  const ToolRun json = net({"show", "--json", dir.path("GEN")});
  ASSERT_EQ(json.exit_code, 0);
  // In JSON the numbers stand without quotes, and the yes or no of the text form becomes true or
  // false.
  EXPECT_NE(json.out.find("\"high message number\": 8"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"active\": false"), std::string::npos);
  EXPECT_NE(json.out.find("\"index entry\": 3"), std::string::npos);
}

TEST(NetFileShow, JsonEscapesBytesOutsidePrintableAscii) {
  TempDir dir;
  testing::GlobalNet settings;
  // A \x escape takes in every hex digit that follows it. It ends after 04 here only because v is
  // not one; a letter from a to f in that place would change the byte.
  settings.tag_line = "Kel\x04varn \"hub\" \x82";
  dir.write("GLOBAL.NET", testing::global_net(settings));
  const ToolRun r = net({"show", "--json", dir.path("GLOBAL.NET")});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(R"("tag line": "Kel\u0004varn \"hub\" \u0082")"),
            std::string::npos)
      << r.out;
}

// Arbitrary bytes of a size that fits their kind are shown, never a crash; a
// base of random blocks is shown and checked (its problems listed).
TEST(NetFileShow, ArbitraryBytesNeverCrash) {
  TempDir dir;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. All calls draw
  // from this one generator, so adding or moving a draw changes everything drawn after it.
  std::mt19937 random(20261222);
  const auto noise = [&](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  // Sizes are whole records where the kind has records, since show refuses others with exit code
  // 2. X.USR has 33 bytes, 16 pairs and one left over, to take in the trailing byte as well.
  const std::vector<std::pair<std::string, std::size_t>> kinds = {
      {"GLOBAL.NET", 498}, {"CONF.NET", 70 * 3}, {"BBS.NET", 3421 * 2},
      {"X.HST", 3421},     {"X.INF", 3421},      {"NETWORK.LST", 90 * 4},
      {"X.SND", 706},      {"X.USR", 33},        {"NODELIST", 300}};
  for (int round = 0; round < 5; ++round) {
    for (const auto& [name, size] : kinds) {
      // Written once for both formats, so the text and the JSON form are tried on the same bytes.
      dir.write(name, noise(size));
      for (const char* json : {"--text", "--json"}) {
        const ToolRun r = net({"show", json, dir.path(name)});
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.err;
      }
    }
    // 40 blocks of 128 bytes. The first is left as noise, because the offsets below start at block
    // 1: 1 + random() % 39 runs from 1 to 39. Ten draws may hit a block twice, so up to ten blocks
    // are changed.
    std::string base = noise(128 * 40);
    for (int m = 0; m < 10; ++m) {  // some blocks look like headers
      const std::size_t at = 128 * (1 + random() % 39);
      base[at + 20] = ':';
      base[at + 9] = static_cast<char>(random() % 60);
    }
    dir.write("BASE", base);
    dir.write("BASE.NDX", noise(4 * 50));
    const ToolRun shown = net({"show", "--text", dir.path("BASE")});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    const ToolRun checked = net({"check", dir.path("BASE")});
    // Exit code 1 means that check read the base and found problems; 2 is kept for input it cannot
    // work with.
    EXPECT_EQ(checked.exit_code, 1) << checked.out << checked.err;
  }
}

// Bad input: one line on standard error, exit code 2, nothing written.
struct BadInput {
  std::vector<std::string> args;  // "@" stands for the temp dir
  std::string error;
};

TEST(NetFileErrors, BadInputGetsOneLineAndExitCode2) {
  TempDir dir;
  dir.write("GLOBAL.NET", testing::global_net({}));
  dir.write("CONF.NET", testing::conf_net({{"GENERAL", "C:\\B\\GEN"}}));
  // Each of these sizes misses a whole record by one byte: 497 for 498, 3420 for 3421, and 71 for
  // a single 70-byte entry.
  dir.write("BAD/GLOBAL.NET", std::string(497, 'x'));
  dir.write("BAD/BBS.NET", std::string(3420, 'x'));
  dir.write("BAD/CONF.NET", std::string(71, 'x'));
  dir.write("BAD/THING.DAT", "what is this");
  // Many values lie just past a limit: 26 characters where 25 fit, 47 where 46 fit, hour 25 where
  // 23 is the last. The pointer limit 16777215 is 2^24 - 1. The cases share one directory, so none
  // may count on a change made by another.
  const std::vector<BadInput> cases = {
      {{"show", "@/BAD/GLOBAL.NET"}, "497 bytes is not one 498-byte settings record"},
      {{"show", "@/BAD/BBS.NET"},
       "3420 bytes is not a whole number of 3421-byte node records"},
      {{"conf", "@/BAD/CONF.NET", "add", "X", "--base", "B"},
       "71 bytes is not a whole number"},
      {{"show", "@/BAD/THING.DAT"}, "cannot tell what kind of file this is"},
      {{"show", "@/MISSING.NET"}, "does not exist"},
      {{"show"}, "missing FILE to show"},
      {{"global", "@/GLOBAL.NET", "--sysop", std::string(26, 'S')},
       "is longer than 25 characters"},
      {{"global", "@/GLOBAL.NET", "--verify", "maybe"}, "is not Y or N"},
      {{"global", "@/GLOBAL.NET", "--import-age", "40000"}, "is outside 0 to 32767"},
      {{"global", "@/GLOBAL.NET", "--import-age", "12x"}, "is not a whole number"},
      {{"global", "@/GLOBAL.NET", "--closed", "25:00-04:00"}, "is outside 0 to 23"},
      {{"global", "@/GLOBAL.NET", "--hub-code", "HUB.NET"},
       "is not usable as a DOS file name"},
      {{"global", "@/GLOBAL.NET", "--create"}, "exists already"},
      {{"global", "@/NEW.NET", "--sysop", "X"},
       "does not exist (--create makes a new one)"},
      {{"global", "@/GLOBAL.NET", "--colour", "red"}, "unknown option --colour"},
      {{"global", "@/GLOBAL.NET", "--sysop"}, "option --sysop needs a value"},
      {{"conf", "@/CONF.NET", "add", "GENERAL", "--base", "X"},
       "has a conference GENERAL already"},
      {{"conf", "@/CONF.NET", "add", "TECH"}, "add needs --base PATH"},
      {{"conf", "@/CONF.NET", "add", "TECH", "--base", std::string(47, 'P')},
       "is longer than 46 characters"},
      {{"conf", "@/CONF.NET", "set", "NONE", "--base", "X"}, "has no conference NONE"},
      {{"conf", "@/CONF.NET", "rename", "GENERAL"}, "unknown action \"rename\""},
      {{"conf", "@/CONF.NET", "add", "TOOLONGNAME", "--base", "X"},
       "must be 1 to 8 characters"},
      {{"node", "@/BBS.NET", "remove", "N1"}, "does not exist"},
      {{"node", "@/BBS.NET", "add", "N1", "--conf", "GEN=99999999"},
       "is outside 0 to 16777215"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
  };
  for (const BadInput& c : cases) {
    std::vector<std::string> args;
    // Taken by value because the path is put in here: "@/CONF.NET" becomes the temp directory
    // followed by "/CONF.NET". Only an @ at the start of an argument is replaced.
    for (std::string a : c.args) {
      if (a[0] == '@') a = dir.path() + a.substr(1);
      args.push_back(a);
    }
    // Read anew for each case, so a command that did write is reported under its own case and does
    // not make the later ones fail too.
    const std::string global_before = dir.read("GLOBAL.NET");
    const std::string conf_before = dir.read("CONF.NET");
    const ToolRun r = net(args);
    EXPECT_EQ(r.exit_code, 2) << args[0] << " " << c.error << "\n" << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos)
        << "expected: " << c.error << "\ngot: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // rfind with position 0 can match only at the very start, so this asks whether the line begins
    // with the program's name.
    EXPECT_EQ(r.err.rfind("kelvarn-net: ", 0), 0u) << r.err;
    EXPECT_EQ(dir.read("GLOBAL.NET"), global_before) << c.error;
    EXPECT_EQ(dir.read("CONF.NET"), conf_before) << c.error;
  }
  // No case creates BBS.NET, and the last node case is an add with a pointer out of range: it must
  // be refused before the file is made.
  EXPECT_FALSE(std::filesystem::exists(dir.path("BBS.NET")));
}

}  // namespace
}  // namespace kelvarn

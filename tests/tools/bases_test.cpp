// kelvarn-net on message bases: a new base, posting as the host writes it, the
// check and its findings, and the lock marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "tests/common/message_files.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

using testing::header_blocks;
using testing::header_number;
using testing::header_reference;
using testing::header_text;
using testing::mbf_value;
using testing::run_tool;
using testing::split_messages;
using testing::TempDir;
using testing::ToolRun;

// Runs the tool once and returns its exit code and output. input serves as the message text for a
// post or as the answer to a prompt. The tests expect 0 for success, 1 for findings or a declined
// prompt, and 2 for input or a base the tool refuses.
ToolRun net(const std::vector<std::string>& args, const std::string& input = "") {
  return run_tool("kelvarn-net", args, input);
}

// Reads an index as consecutive four-byte MBF numbers, so 16 bytes give four entries. One to three
// bytes left over at the end are ignored.
std::vector<double> entries(const std::string& index) {
  std::vector<double> out;
  for (std::size_t at = 0; at + 4 <= index.size(); at += 4)
    out.push_back(mbf_value(index.substr(at, 4)));
  return out;
}

TEST(BaseTools, PostWritesTheMessageAsTheHostDoes) {
  TempDir dir;
  const std::string base = dir.path("GEN");
  ASSERT_EQ(net({"newbase", base, "--index-entries", "4"}).exit_code, 0);
  // A new base is its header block alone. Bytes 16 to 21 are the place of the lock marker, blank
  // while unlocked, and four entries of 4 zero bytes make the 16-byte index.
  EXPECT_EQ(dir.read("GEN").size(), 128u);
  EXPECT_EQ(dir.read("GEN").substr(16, 6), "      ");
  EXPECT_EQ(dir.read("GEN.NDX"), std::string(16, '\0'));

  // Without --body the text comes from the input. Block 1 is the base's header, so the first
  // message lands at block 2.
  ToolRun r = net({"post", base, "--from", "ann author", "--to", "bob", "--subject",
                   "First", "--date", "12-20-26", "--time", "09:30"},
                  "Line one\nLine two\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("message 1 posted at block 2, index entry 1"), std::string::npos)
      << r.out;
  // 200 letters and the line end are 201 bytes, which need two text blocks; with its header the
  // message takes three.
  dir.write("body.txt", std::string(200, 'x') + "\n");
  r = net({"post", base, "--from", "BOB", "--subject", "Re: First", "--reply", "1",
           "--body", dir.path("body.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string file = dir.read("GEN");
  EXPECT_EQ(mbf_value(file.substr(0, 4)), 2);  // high
  EXPECT_EQ(mbf_value(file.substr(4, 4)), 1);  // low
  EXPECT_EQ(mbf_value(file.substr(8, 4)), 2);  // active
  EXPECT_EQ(file.substr(16, 6), "      ");
  const auto messages = split_messages(file, 2);
  ASSERT_EQ(messages.size(), 2u);
  const std::string& m1 = messages[0];
  EXPECT_EQ(header_number(m1), 1);
  EXPECT_EQ(header_reference(m1), 0);
  // One header block and one text block, as the 18 bytes of text fit into 128.
  EXPECT_EQ(header_blocks(m1), 2);
  // Date and time stand side by side, 8 + 5 = 13 characters, so the next field starts at 23.
  EXPECT_EQ(header_text(m1, 10, 13), "12-20-2609:30");
  EXPECT_EQ(header_text(m1, 23, 25), "bob                      ");
  EXPECT_EQ(header_text(m1, 58, 25), "ann author               ");
  EXPECT_EQ(header_text(m1, 83, 25), "First                    ");
  EXPECT_EQ(static_cast<unsigned char>(m1[120]), 225);
  // Each line end is stored as the single byte 0xE3, making 8 + 1 + 8 + 1 = 18 bytes; blanks fill
  // the remaining 110 of the block.
  EXPECT_EQ(m1.substr(128, 18), "Line one\xE3Line two\xE3");
  EXPECT_EQ(m1.substr(146), std::string(128 - 18, ' '));
  const std::string& m2 = messages[1];
  EXPECT_EQ(header_number(m2), 2);
  EXPECT_EQ(header_reference(m2), 1);
  EXPECT_EQ(header_blocks(m2), 3);  // 201 bytes of text
  // Entries hold the block of each message's header. The first message fills blocks 2 and 3, so
  // the second starts at 4; unused entries stay 0.
  EXPECT_EQ(entries(dir.read("GEN.NDX")), (std::vector<double>{2, 4, 0, 0}));

  r = net({"check", base});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("OK, 2 messages (2 active), 2 index entries used"),
            std::string::npos);
}

TEST(BaseTools, PostIntoAFullIndexGrowsIt) {
  TempDir dir;
  ASSERT_EQ(net({"newbase", dir.path("B"), "--index-entries", "1"}).exit_code, 0);
  // The index has room for one entry, so the second post has to lengthen it. Each message takes
  // two blocks, hence entries 2 and 4.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(
        net({"post", dir.path("B"), "--from", "A", "--subject", "S"}, "x\n").exit_code,
        0);
  }
  EXPECT_EQ(entries(dir.read("B.NDX")), (std::vector<double>{2, 4}));
  EXPECT_EQ(net({"check", dir.path("B")}).exit_code, 0);
}

// A sound base of three messages (blocks 2, 4 and 6), then one fault at a time.
struct Fault {
  // name labels a failing case, apply changes the sound bytes in place before they are written to
  // disk, and finding is text that the check's output must contain.
  const char* name;
  void (*apply)(std::string& base, std::string& index);
  const char* finding;
};

TEST(BaseTools, CheckListsEveryProblem) {
  // Each message is a header and one text block, so the base has 1 + 3 * 2 = 7 blocks. The index
  // holds 2, 4 and 6, plus a spare 0 that some faults overwrite as entry 4.
  const auto sound = [](std::string& base, std::string& index) {
    std::vector<testing::Message> messages(3);
    for (int i = 0; i < 3; ++i) messages[i].number = i + 1;
    std::vector<double> entries;
    base = testing::base_file(testing::base_header(3, 1, 3), messages, &entries);
    entries.push_back(0);
    index = testing::index_bytes(entries);
  };
  // Index entry n starts at byte (n - 1) * 4 and block n of the base at (n - 1) * 128, so 5 * 128
  // is the header of message 3 at block 6. An entry of -6 still points at block 6, which makes it
  // a duplicate of entry 3. The change at 3 * 128 + 20 stops block 4 from counting as a header,
  // which leaves blocks 4 and 5 without a message.
  const std::vector<Fault> faults = {
      {"locked", [](std::string& b, std::string&) { b.replace(16, 6, "LOCKED"); },
       "the base is marked LOCKED"},
      {"entry past the end",
       [](std::string&, std::string& i) { i.replace(12, 4, testing::mbf(90)); },
       "index entry 4 points at block 90, outside the messages (blocks 2 to 7)"},
      {"entry into a body",
       [](std::string&, std::string& i) { i.replace(4, 4, testing::mbf(5)); },
       "index entry 2 points at block 5, which is not the header of a message"},
      {"two entries, one message",
       [](std::string&, std::string& i) { i.replace(12, 4, testing::mbf(-6)); },
       "index entry 4 points at block 6, as entry 3 does"},
      {"unindexed message",
       [](std::string&, std::string& i) { i.replace(8, 4, testing::mbf(0)); },
       "message 3 at block 6 has no index entry"},
      {"active count",
       [](std::string& b, std::string&) { b.replace(8, 4, testing::mbf(5)); },
       "the header counts 5 active messages; the base holds 3"},
      {"high number",
       [](std::string& b, std::string&) { b.replace(0, 4, testing::mbf(2)); },
       "the header's high message number is 2; the highest message is number 3"},
      {"low number",
       [](std::string& b, std::string&) { b.replace(4, 4, testing::mbf(0)); },
       "the header's low message number is 0; the lowest message is number 1"},
      {"block count past the end",
       [](std::string& b, std::string&) { b[5 * 128 + 9] = 9; },
       "the message at block 6 claims 9 blocks, past the end of the file (7 blocks)"},
      {"stray blocks", [](std::string& b, std::string&) { b[3 * 128 + 20] = ' '; },
       "block 4-5 is not part of any message"},
      {"no index", [](std::string&, std::string& i) { i = "missing"; }, "the index "},
  };
  for (const Fault& fault : faults) {
    TempDir dir;
    std::string base, index;
    sound(base, index);
    fault.apply(base, index);
    dir.write("GEN", base);
    // The text "missing" is a signal, not contents: no index file is written at all.
    if (index != "missing") dir.write("GEN.NDX", index);
    const ToolRun r = net({"check", dir.path("GEN")});
    EXPECT_EQ(r.exit_code, 1) << fault.name << "\n" << r.out;
    // One fault may cause further findings, so the expected one is searched for within the whole
    // output.
    EXPECT_NE(r.out.find(fault.finding), std::string::npos)
        << fault.name << ": expected " << fault.finding << "\n"
        << r.out;
  }
  TempDir dir;
  std::string base, index;
  sound(base, index);
  dir.write("GEN", base);
  dir.write("GEN.NDX", index);
  // The unchanged base must pass; otherwise the findings above could come from the setup and not
  // from the fault.
  EXPECT_EQ(net({"check", dir.path("GEN")}).exit_code, 0);

  // An index of noise: a few entries named, the rest summed up in one line.
  std::string noise;
  // The entries point at blocks 100 to 2099, all beyond the 7 blocks of the base. Five are named
  // and the other 1995 are summed up.
  for (int k = 0; k < 2000; ++k) noise += testing::mbf(100 + k);
  dir.write("GEN.NDX", noise);
  const ToolRun r = net({"check", dir.path("GEN")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("and 1995 more index entries that point at no message of their "
                       "own: the index " +
                       dir.path("GEN") + ".NDX is damaged (2000 of 2000 entries)"),
            std::string::npos)
      << r.out;
  // A line for each bad entry would bury the other findings, so the whole report has to stay under
  // 12 lines.
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 12) << r.out;
}

TEST(BaseTools, LockedBaseIsLeftAloneUntilUnlocked) {
  TempDir dir;
  const std::string base = dir.path("GEN");
  ASSERT_EQ(net({"newbase", base}).exit_code, 0);
  std::string bytes = dir.read("GEN");
  bytes.replace(16, 6, "LOCKED");
  // A byte outside the marker is changed as well, to show later that unlocking rewrites the six
  // marker bytes and leaves the rest of the header as it was.
  bytes[100] = '\x7F';
  dir.write("GEN", bytes);

  ToolRun r = net({"post", base, "--from", "A", "--subject", "S"}, "text\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("is marked LOCKED by another program"), std::string::npos)
      << r.err;
  // The refusal must come before anything is written, so the file is compared byte for byte.
  EXPECT_EQ(dir.read("GEN"), bytes);

  // Held open by a running program: not a marker left behind.
  const int held = file_open(base, kAccessRead);
  ASSERT_GE(held, 0);
  r = net({"unlock", base, "--force"});
  // Closed before the unlock calls below, which would otherwise be refused as well.
  file_close(held);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("is in use by another program"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("GEN"), bytes);

  // Without --force the tool asks first. A no is a normal outcome with exit code 1, unlike the 2
  // of a refusal.
  r = net({"unlock", base}, "n\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("left locked"), std::string::npos);
  EXPECT_EQ(dir.read("GEN"), bytes);

  r = net({"unlock", base}, "y\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string expected = bytes;
  expected.replace(16, 6, "      ");
  EXPECT_EQ(dir.read("GEN"), expected);

  // Puts the marker back so that --force can be tried without any answer on the input.
  bytes.replace(16, 6, "LOCKED");
  dir.write("GEN", bytes);
  EXPECT_EQ(net({"unlock", base, "--force"}).exit_code, 0);
  EXPECT_EQ(dir.read("GEN"), expected);
  // Unlocking a base that has no marker succeeds and only says so, so the command can be repeated.
  r = net({"unlock", base, "--force"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("is not locked"), std::string::npos);
}

TEST(BaseTools, BadInputGetsOneLineAndExitCode2) {
  TempDir dir;
  ASSERT_EQ(net({"newbase", dir.path("GEN")}).exit_code, 0);
  // 130 bytes are one block of 128 and 2 more, so the file can't be divided into blocks.
  dir.write("ODD", std::string(130, ' '));
  ASSERT_EQ(net({"newbase", dir.path("BAD")}).exit_code, 0);
  // The only entry points at block 90 while the base has a single block, so a post has to notice
  // the damage before writing.
  dir.write("BAD.NDX", testing::mbf(90));
  // 3421 is no multiple of 128 either (26 * 128 = 3328, 93 left over), but the answer has to name
  // the node registry and not complain about the size.
  dir.write("BBS.NET", std::string(3421, '\0'));
  std::vector<testing::Message> one(1);
  one[0].number = 1;
  // Cutting off the first 128 bytes removes the base's header, so the file begins directly with a
  // message header.
  dir.write("MAIL",
            testing::base_file(testing::base_header(1, 1, 1), one, nullptr).substr(128));
  // Each case pairs the arguments with a part of the error line it must give. The dates fail for
  // different reasons: 2026-12-20 has the wrong form, 13-45-99 has the right form but no such
  // month or day, and 02-29-27 falls in a year without a leap day.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"newbase", dir.path("GEN")}, "exists already"},
      {{"newbase", dir.path("X"), "--index-entries", "0"}, "is outside 1 to 1000000"},
      {{"post", dir.path("ODD"), "--from", "A", "--subject", "S"},
       "130 bytes is not a whole number of 128-byte blocks"},
      {{"post", dir.path("NONE"), "--from", "A", "--subject", "S"}, "does not exist"},
      {{"post", dir.path("GEN"), "--subject", "S"}, "post needs --from NAME"},
      {{"post", dir.path("GEN"), "--from", std::string(26, 'F'), "--subject", "S"},
       "is longer than 25 characters"},
      {{"post", dir.path("GEN"), "--from", "A", "--subject", "S", "--date", "2026-12-20"},
       "is not a day written MM-DD-YY"},
      {{"post", dir.path("GEN"), "--from", "A", "--subject", "S", "--date", "13-45-99"},
       "\"13-45-99\" is not a day written MM-DD-YY"},
      {{"post", dir.path("GEN"), "--from", "A", "--subject", "S", "--date", "02-29-27"},
       "\"02-29-27\" is not a day"},
      {{"post", dir.path("GEN"), "--from", "A", "--subject", "S", "--time", "25:99"},
       "\"25:99\" is not a time written HH:MM, 00:00 to 23:59"},
      {{"post", dir.path("BAD"), "--from", "A", "--subject", "S"},
       "not posting into a damaged base"},
      {{"check", dir.path("MAIL")}, "MAIL is a conference message file"},
      {{"check", dir.path("BBS.NET")},
       "BBS.NET is the node registry, not a message base"},
      {{"post", dir.path("GEN"), "--from", "A", "--subject", "S", "--body",
        dir.path("NOPE")},
       "cannot open"},
      {{"check", dir.path("NONE")}, "does not exist"},
      {{"unlock", dir.path("ODD")}, "not a whole number of 128-byte blocks"},
  };
  const std::string before = dir.read("GEN");
  for (const auto& [args, error] : cases) {
    // Every case gets the same text, so a post never lacks a body and has to fail for the reason
    // listed.
    const ToolRun r = net(args, "text\n");
    EXPECT_EQ(r.exit_code, 2) << error;
    EXPECT_NE(r.err.find(error), std::string::npos)
        << "expected: " << error << "\ngot: " << r.err;
    // Exactly one line end: a single error line, with no usage text or second message behind it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Several cases name GEN in a post that fails, and none of them may have changed the base by a
  // byte.
  EXPECT_EQ(dir.read("GEN"), before);
}

}  // namespace
}  // namespace kelvarn

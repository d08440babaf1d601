/*
 * Tests what the export of one conference sends to a node, using message files on disk. The
 * cut-off date and the origin block are checked on their own first. After that a fixture drives
 * export_conference: a test writes a base, sets the node's pointer, user list or cut-off, runs the
 * export, then reads back the conference file and the pointer. Those settings are global state
 * rather than arguments, so they must be in place before the call. The last test holds an export
 * from the kept catalog to the result of a full read.
 */
#include "msgbase/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "msgbase/cutoff_date.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/hub_files.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::header_blocks;
using testing::header_number;
using testing::header_text;
using testing::MailSetup;
using testing::Message;
using testing::split_messages;

// Fixes the clock on a given day, so the expected dates do not depend on when the tests run.
void set_today(int year, int month, int day) {
  clock_set(ClockReading{year, month, day, 12, 0, 0, 0, 0}, false);
}

TEST(CutoffDate, IsTodayLessTheDaysInTheHeadersForm) {
  struct Case {
    int year, month, day, days;
    const char* expected;
  };
  // The rows cross a month, the end of February in a common and in a leap year, a year's end, and
  // more than a year: 400 days before 12-22-26 is 365 back to 12-22-25 and 35 more to 11-17-25.
  for (const Case& c :
       {Case{2026, 12, 22, 30, "11-22-26"}, Case{2026, 3, 1, 1, "02-28-26"},
        Case{2024, 3, 1, 1, "02-29-24"}, Case{2026, 1, 5, 10, "12-26-25"},
        Case{2026, 12, 22, 400, "11-17-25"}}) {
    set_today(c.year, c.month, c.day);
    compute_cutoff_date(c.days);
    EXPECT_EQ(cutoff_state().date, c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CutoffDate, ComparesYearThenMonthThenDayAsText) {
  struct Case {
    const char* date;
    bool before;
  };
  // The form is month-day-year, so comparing whole strings would put 12-31-25 after 06-15-26; the
  // year has to be compared first. The cut-off day itself does not count as before.
  cutoff_state().date = "06-15-26";
  for (const Case& c :
       {Case{"06-15-26", false}, Case{"06-14-26", true}, Case{"06-16-26", false},
        Case{"05-30-26", true}, Case{"07-01-26", false}, Case{"12-31-25", true},
        Case{"01-01-27", false},
        // Two-digit years as text: 99 is later than 26.
        Case{"01-01-99", false}, Case{"12-31-00", true}}) {
    EXPECT_EQ(is_before_cutoff(c.date), c.before) << c.date;
  }
}

TEST(OriginBlock, HoldsTheTagAndTheTagLineBetweenTwoLineEnds) {
  OriginBlock block = origin_block_for("The hub");
  // The layout in bytes: a line end (227) at 0, the eleven bytes of the tag at 1 to 11, the tag
  // line at 12 to 71, the second line end at 72, and spaces up to 128.
  std::string expected(128, ' ');
  expected[0] = static_cast<char>(227);
  expected.replace(1, 11, "VOR/Mast : ");
  expected.replace(12, 7, "The hub");
  expected[72] = static_cast<char>(227);
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);

  block = origin_block_for(std::string(70, 'x'));  // the tag line holds at most 60
  EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 72), std::string(60, 'x'));
  // A tag line of 60 ends at byte 71; one byte more would overwrite this line end.
  EXPECT_EQ(block[72], 227);
}

// One conference, GENERAL, held in slot 1 of the node's record. The slot number passed to
// export_conference must be the one that set_pointer and pointer use.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    conference_.set_name("GENERAL");
    conference_.set_base_path(setup_.path("GENERAL"));
    conference_.set_exchange_flag('Y');
    // A blank flag adds no origin block, so copies keep the block count they have in the base
    // until a test sets 'N'.
    conference_.set_origin_flag(' ');
    pending().set_conference_name(1, "GENERAL");
    set_pointer(0);
    origin_state().block = origin_block_for("Tag of the hub");
  }

  NodeRecord& pending() { return registry_state().pending; }
  // The record holds the pointer as a four-byte MBF number, hence the conversion both ways.
  void set_pointer(double p) { pending().set_conference_pointer(1, number_to_mbf(p)); }
  double pointer() { return mbf_to_number(pending().conference_pointer(1)); }

  // Messages numbered first..last, one block of text each.

  std::vector<std::string> exported() { return split_messages(setup_.read("W/GENERAL")); }
  // Numbers in file order, so comparing them checks the order of the messages as well as the
  // choice.
  std::vector<double> exported_numbers() {
    std::vector<double> numbers;
    for (const std::string& m : exported()) numbers.push_back(header_number(m));
    return numbers;
  }

  MailSetup setup_;
  ConferenceEntry conference_;
};

TEST_F(Export, PointerZeroExportsEveryActiveMessageNormalisedAndMovesThePointer) {
  std::vector<Message> messages = testing::numbered_messages(1, 4);
  messages[1].active = 0;  // inactive: passed over
  messages[2].from = "SYSOP";
  messages[2].to = "john doe";
  messages[2].subject = "lower case";
  messages[2].text = std::string(300, 'b');  // three body blocks
  setup_.write_base("GENERAL", messages);

  EXPECT_EQ(export_conference(1, conference_), 3);
  ASSERT_EQ(exported_numbers(), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(pointer(), 4);

  const std::string base = setup_.read("GENERAL");
  // Message 3 is at index 1 here but at index 2 in the base, because split_messages also returns
  // the inactive message 2 there.
  const std::string copy = exported()[1];
  ASSERT_EQ(header_blocks(copy), 4);
  // A sender of plain SYSOP goes out under the hub's sysop name, padded to the 25 bytes of the
  // field.
  EXPECT_EQ(header_text(copy, 58, 25), "HUB SYSOP                ");
  EXPECT_EQ(header_text(copy, 23, 25), "JOHN DOE                 ");
  EXPECT_EQ(header_text(copy, 83, 10), "LOWER CASE");
  // Everything else as in the base: number, uninterpreted bytes, the body.
  const std::string original = split_messages(base, 2)[2];
  // The three spans compared leave out bytes 23 to 47 and 58 to 107: recipient, sender and
  // subject, the fields the export rewrites.
  EXPECT_EQ(copy.substr(0, 23), original.substr(0, 23));
  EXPECT_EQ(copy.substr(48, 10), original.substr(48, 10));
  EXPECT_EQ(copy.substr(108), original.substr(108));
}

TEST_F(Export, TheMessageNumberedAtThePointerIsNotNew) {
  setup_.write_base("GENERAL", testing::numbered_messages(1, 5));
  set_pointer(3);
  // Only numbers above the pointer are new. Counting 3 as new would send it a second time.
  EXPECT_EQ(export_conference(1, conference_), 2);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{4, 5}));
  EXPECT_EQ(pointer(), 5);
}

TEST_F(Export, NothingNewCreatesNoFileAndLeavesThePointerAtTheLastOldMessage) {
  std::vector<Message> messages = testing::numbered_messages(1, 6);
  messages[5].active = 0;  // 6, inactive, does not count
  setup_.write_base("GENERAL", messages);
  setup_.write("W/GENERAL", "an older file that must not be touched");
  // The pointer starts beyond the end of the base and comes down to 5, the last active message, so
  // a message numbered 6 or 7 later on is still new.
  set_pointer(7);
  EXPECT_EQ(export_conference(1, conference_), 0);
  EXPECT_EQ(setup_.read("W/GENERAL"), "an older file that must not be touched");
  EXPECT_EQ(pointer(), 5);
}

TEST_F(Export, OldMessagesGoAgainOnlyToListedUsersAndNeverWhenPrivate) {
  std::vector<Message> messages = testing::numbered_messages(1, 6);
  messages[1].to = "JOHN DOE";  // 2: for a user of the node
  messages[2].to = "JOHN DOE";  // 3: for the user, but private
  messages[2].status = '*';
  messages[3].to = "john doe";  // 4: the name is compared as normalised
  messages[3].status = '$';
  setup_.write_base("GENERAL", messages);
  // The list holds CRCs, not names. The name must be padded to the field's 25 bytes before the CRC
  // is taken, or it matches no header.
  node_user_list().append(testing::name_crc("JOHN DOE                 "));
  set_pointer(5);
  // Of the old messages 2, 3 and 4 only 2 goes again: status '*' and status '$' each hold a
  // message back although its recipient is listed. Message 6 goes because it is new.
  EXPECT_EQ(export_conference(1, conference_), 2);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{2, 6}));
  EXPECT_EQ(pointer(), 6);

  // Without a list, a private status is nothing special: message 3 then only
  // moves the pointer like any other old message.
  node_user_list().clear();
  set_pointer(3);
  // Message 4 is now above the pointer and goes in spite of its '$' status.
  EXPECT_EQ(export_conference(1, conference_), 3);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{4, 5, 6}));
}

TEST_F(Export, OldMessagesForUsersAloneNeverMoveThePointerBack) {
  std::vector<Message> messages = testing::numbered_messages(1, 5);
  messages[1].to = "JOHN DOE";
  setup_.write_base("GENERAL", messages);
  node_user_list().append(testing::name_crc("JOHN DOE                 "));
  set_pointer(5);
  EXPECT_EQ(export_conference(1, conference_), 1);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{2}));
  // The only message sent is 2. A pointer taken from the sent messages alone would fall back to 2,
  // and 3 to 5 would go out again at the next export.
  EXPECT_EQ(pointer(), 5);
}

TEST_F(Export, RepliesCarryTheFingerprintOfAMessageScannedBefore) {
  std::vector<Message> messages = testing::numbered_messages(1, 5);
  messages[0].date = "01-01-20";  // 1 is older than the cut-off: never scanned
  messages[1].reference = 1;      // 2 answers 1
  messages[3].reference = 3;      // 4 answers 3
  messages[4].reference = 99;     // 5 answers a message that is not in the base
  setup_.write_base("GENERAL", messages);
  cutoff_state() = {"01-01-21", true};
  EXPECT_EQ(export_conference(1, conference_), 4);
  const std::vector<std::string> copies = exported();
  // Message 1 is not sent, so copies[0] is message 2 and copies[2] is message 4.
  ASSERT_EQ(copies.size(), 4u);
  // The fingerprint replaces just the first two of the reference's four bytes, low byte first. The
  // other two still come from the MBF form of 3.
  const std::string reference_of_3 = testing::mbf(3);
  const std::uint16_t print_of_3 = testing::fingerprint_of(copies[1]);
  const std::string four = copies[2].substr(5, 4);
  EXPECT_EQ(four[0], static_cast<char>(print_of_3 & 0xFF));
  EXPECT_EQ(four[1], static_cast<char>(print_of_3 >> 8));
  EXPECT_EQ(four.substr(2), reference_of_3.substr(2));  // bytes 7 and 8 kept
  // A reply to a message without a fingerprint keeps the number it referred to, here 1 and, below,
  // 99.
  EXPECT_EQ(copies[0].substr(5, 4), testing::mbf(1));
  EXPECT_EQ(copies[3].substr(5, 4), testing::mbf(99));
}

TEST_F(Export, TheReplyFingerprintIsThatOfAScannedMessageNotExported) {
  std::vector<Message> messages = testing::numbered_messages(1, 3);
  messages[2].reference = 2;
  setup_.write_base("GENERAL", messages);
  // Message 2 becomes old and stays behind, yet its fingerprint is needed for message 3. The scan
  // therefore has to take fingerprints of messages it does not send.
  set_pointer(2);
  EXPECT_EQ(export_conference(1, conference_), 1);
  const std::string base = setup_.read("GENERAL");
  const std::string two = split_messages(base, 2)[1];
  // The scan normalises before fingerprinting; these fields are upper case.
  const std::uint16_t print = testing::fingerprint_of(two);
  // The mask compares the two bytes as an unsigned value, which fingerprints of 0x8000 and above
  // need.
  EXPECT_EQ(testing::get_int16(exported()[0], 5) & 0xFFFF, print);
}

TEST_F(Export, TheCutoffDayItselfIsExportedTheDayBeforeIsNot) {
  std::vector<Message> messages = testing::numbered_messages(1, 3);
  messages[0].date = "12-01-26";
  messages[1].date = "11-30-26";
  messages[2].date = "12-22-26";
  setup_.write_base("GENERAL", messages);
  cutoff_state() = {"12-01-26", true};
  // All three are above the pointer, so the date alone holds message 2 back, and passing over it
  // does not stop the scan before 3.
  EXPECT_EQ(export_conference(1, conference_), 2);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{1, 3}));
}

TEST_F(Export, HeaderlessBlocksAndLongInactiveMessagesAreSteppedOverBlockByBlock) {
  std::vector<Message> messages = testing::numbered_messages(1, 2);
  // The file is put together by blocks: the base header, a block of x, a lone header that claims
  // 71 blocks, message 1 in two blocks, and an inactive message of four blocks with message 2
  // written over its first two body blocks.
  std::string file = testing::base_header(2, 1, 2);
  file += std::string(128, 'x');  // no ':' at offset 20
  Message long_inactive = messages[0];
  long_inactive.number = 50;
  long_inactive.active = 0;
  long_inactive.body_blocks = 70;  // 71 blocks: not trusted as a message
  std::string inactive = testing::message_bytes(long_inactive);
  file += inactive.substr(0, 128);
  // A scan that believed the count of 71 would jump past the end of the file and miss this
  // message.
  file += testing::message_bytes(messages[0]);  // inside the inactive one's span
  Message short_inactive = long_inactive;
  short_inactive.body_blocks = 3;  // passed over whole, hiding what it holds
  std::string hidden = testing::message_bytes(short_inactive);
  hidden.replace(128, 256, testing::message_bytes(messages[1]));
  file += hidden;
  setup_.write("GENERAL", file);
  EXPECT_EQ(export_conference(1, conference_), 1);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{1}));
}

TEST_F(Export, TheOriginBlockIsAddedForNWhenTheTagIsNotThereYet) {
  std::vector<Message> messages = testing::numbered_messages(1, 4);
  // The tag starts at byte 200 of the text, in the second body block, so the search has to go
  // beyond the first. The text is 227 bytes, which makes three blocks with the header, before the
  // export and after it.
  messages[2].text = std::string(200, ' ') + "VOR/Mast : tag near the end";
  messages[3].body_blocks = 69;  // 70 blocks, still gets the block
  setup_.write_base("GENERAL", messages);
  std::string base = setup_.read("GENERAL");
  // Block 0 is the base's header and message 1 takes blocks 1 and 2, so message 2 starts at 3 *
  // 128. A tag in the last 20 bytes of a message's header also counts as present.
  base.replace(3 * 128 + 108, 11, "VOR/Mast : ");  // in message 2's header
  setup_.write("GENERAL", base);
  const OriginBlock& origin = origin_state().block;
  const std::string origin_bytes(origin.begin(), origin.end());

  conference_.set_origin_flag('N');
  EXPECT_EQ(export_conference(1, conference_), 4);
  std::vector<std::string> copies = exported();
  ASSERT_EQ(copies.size(), 4u);
  EXPECT_EQ(header_blocks(copies[0]), 3);
  // Message 1 had two blocks, so the added one starts at byte 256.
  EXPECT_EQ(copies[0].substr(256), origin_bytes);
  EXPECT_EQ(header_blocks(copies[1]), 2);
  EXPECT_EQ(header_blocks(copies[2]), 3);
  EXPECT_EQ(header_blocks(copies[3]), 71);
  EXPECT_EQ(copies[3].substr(70 * 128), origin_bytes);

  // The flag is case-sensitive: 'n' adds nothing. The pointer has to go back to 0 because the
  // first export moved it.
  conference_.set_origin_flag('n');
  set_pointer(0);
  EXPECT_EQ(export_conference(1, conference_), 4);
  copies = exported();
  EXPECT_EQ(header_blocks(copies[0]), 2);
  EXPECT_EQ(header_blocks(copies[3]), 70);
}

TEST_F(Export, MessagesOfUpTo255BlocksGoWhole) {
  std::vector<Message> messages = testing::numbered_messages(1, 2);
  messages[0].body_blocks = 254;  // 255 blocks: no room in the count for more
  // The final byte differs from the others, so losing the end of the last block shows in the
  // comparison.
  messages[0].text = std::string(254 * 128 - 1, 'q') + "!";
  messages[1].body_blocks = 100;
  setup_.write_base("GENERAL", messages);
  conference_.set_origin_flag('N');
  EXPECT_EQ(export_conference(1, conference_), 2);
  const std::vector<std::string> copies = exported();
  ASSERT_EQ(copies.size(), 2u);
  // The flag asks for an origin block, but a 256th block would not fit the count, so the message
  // goes without one. Message 2 has room and grows from 101 blocks to 102.
  EXPECT_EQ(header_blocks(copies[0]), 255);
  EXPECT_EQ(copies[0].substr(128),
            split_messages(setup_.read("GENERAL"), 2)[0].substr(128));
  EXPECT_EQ(header_blocks(copies[1]), 102);
}

TEST_F(Export, AMessageCutShortByTheEndOfTheBaseIsNotSent) {
  std::vector<Message> messages = testing::numbered_messages(1, 2);
  messages[1].body_blocks = 3;
  setup_.write_base("GENERAL", messages);
  std::string base = setup_.read("GENERAL");
  // Message 2 announces four blocks, and the file now ends after its third.
  setup_.write("GENERAL", base.substr(0, base.size() - 128));
  EXPECT_EQ(export_conference(1, conference_), 1);
  EXPECT_EQ(exported_numbers(), (std::vector<double>{1}));
  // The pointer stays below message 2, which is therefore still new once the base holds it whole.
  EXPECT_EQ(pointer(), 1);
}

TEST_F(Export, MessagesThatCannotBeWrittenLeaveThePointerWhereItWas) {
  setup_.write_base("GENERAL", testing::numbered_messages(1, 6));
  set_pointer(2);
  {
    // A message of two blocks takes 256 bytes, so the limit leaves room for one of the four new
    // messages and not for a second. The scope ends the limit before the checks.
    testing::FileSizeLimit full(300);  // the conference file cannot grow past 300 bytes
    export_conference(1, conference_);
  }
  // From 2, the messages 3 to 6 are all offered again at the next export; a pointer moved on would
  // skip those that never reached the file.
  EXPECT_EQ(pointer(), 2);
}

// The export reads the base's catalog (kept beside it from call to call)
// rather than the base: what it sends and where the pointer goes are what they
// are when the base is read whole.
TEST_F(Export, FromTheKeptCatalogTheExportSendsWhatAFullReadSends) {
  std::vector<Message> messages = testing::numbered_messages(1, 30);
  // The rules overlap: 12 answers 6 and is for the listed user, 18 is for that user but private,
  // and 28 answers 14 while both are older than the cut-off.
  for (Message& m : messages) {
    const int n = static_cast<int>(m.number);
    if (n % 4 == 0) m.reference = n / 2;
    if (n % 6 == 0) m.to = "JOHN DOE";
    if (n % 9 == 0) m.status = '*';
    if (n % 7 == 0) m.date = "01-01-20";
    if (n % 13 == 0) m.active = 0;
  }
  struct Case {
    double pointer;
    bool users, cutoff;
  };
  // The pointer stands at the start, in the middle, near the end, on the last message (30) and
  // beyond it (40).
  for (const Case& c :
       {Case{0, false, false}, Case{12, false, false}, Case{12, true, false},
        Case{27, false, true}, Case{27, true, true}, Case{30, false, false},
        Case{40, true, true}}) {
    SCOPED_TRACE("pointer " + std::to_string(c.pointer) + (c.users ? ", users" : "") +
                 (c.cutoff ? ", cut-off" : ""));
    node_user_list().clear();
    if (c.users) node_user_list().append(testing::name_crc("JOHN DOE                 "));
    cutoff_state() = {"01-01-21", c.cutoff};
    // Each run must start alike: the export moves the pointer, and a run that sends nothing leaves
    // the file alone, so without the reset the bytes of the run before would be compared.
    const auto sent = [&] {
      set_pointer(c.pointer);
      setup_.write("W/GENERAL", "");
      const int n = export_conference(1, conference_);
      return std::make_tuple(n, pointer(), setup_.read("W/GENERAL"));
    };
    setup_.write_base("GENERAL", messages);
    // Without its catalog the base has to be read whole. The run after that one finds the catalog
    // it left.
    std::filesystem::remove(setup_.path("GENERAL.KVX"));
    const auto whole = sent();
    EXPECT_EQ(sent(), whole);
    // The host posts more: the catalog is caught up, not read whole.
    std::vector<Message> more = messages;
    for (Message m : testing::numbered_messages(31, 34)) more.push_back(m);
    std::string bytes = setup_.read("GENERAL");
    for (std::size_t k = 30; k < more.size(); ++k)
      bytes += testing::message_bytes(more[k]);
    // The base's header has to agree with the appended messages: the number at byte 0 becomes the
    // last one, 34, and the count at byte 8 grows by the four added.
    bytes.replace(0, 4, testing::mbf(34));
    bytes.replace(8, 4, testing::mbf(testing::mbf_value(bytes.substr(8, 4)) + 4));
    setup_.write("GENERAL", bytes);
    const auto caught_up = sent();
    // Gives the full read of the grown base, against which the caught-up run is measured.
    std::filesystem::remove(setup_.path("GENERAL.KVX"));
    EXPECT_EQ(sent(), caught_up);
  }
}

}  // namespace
}  // namespace kelvarn

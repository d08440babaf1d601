/*
 * Runs merge_incoming_mail on real files and checks the bytes it leaves behind. A case writes a
 * conference base, usually with its .NDX index, and an incoming file of the same name under W/,
 * then merges and reads everything back. The fixture first enters GENERAL as an exchanged
 * conference and ties it to pointer 1 of the pending node record, which the merge moves to the
 * highest number it assigned. The cases cover numbering, index entries, duplicates, reply links,
 * age and size limits, and failed writes.
 */
#include "msgbase/import.h"

#include <gtest/gtest.h>

#include "exchange/identify.h"
#include "exchange/transfers.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/hub_files.h"
#include "tests/common/mail_setup.h"

namespace kelvarn {
namespace {

using testing::header_blocks;
using testing::header_number;
using testing::header_reference;
using testing::MailSetup;
using testing::mbf;
using testing::Message;
using testing::split_messages;

// The conference table, caller and pending record are reached through global accessors, while the
// files belong to setup_. That member is constructed before SetUp runs, as add_conference needs it
// for the base path.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    add_conference("GENERAL", 'Y');
    caller_state().code = "N1";
    pending().set_conference_name(1, "GENERAL");
    // Start values that differ from each other let a case see whether a pointer moved and whether
    // it was the right one: 3 for GENERAL, 9 for OTHER, which has no entry in the conference
    // table.
    pending().set_conference_pointer(1, number_to_mbf(3));
    pending().set_conference_name(2, "OTHER");
    pending().set_conference_pointer(2, number_to_mbf(9));
  }

  void add_conference(const std::string& name, char exchange) {
    ConferenceEntry entry;
    entry.set_name(name);
    entry.set_base_path(setup_.path(name));
    entry.set_exchange_flag(exchange);
    conference_table().append(entry);
  }

  // Returns a reference to the shared record, so what a case sets here is what the merge works
  // with.
  NodeRecord& pending() { return registry_state().pending; }
  double pointer(std::size_t i) { return mbf_to_number(pending().conference_pointer(i)); }

  // The seed decides the text and the body, so two calls with the same seed and block count give
  // duplicates, and different seeds give different messages.
  static Message message(int seed, int body_blocks = 1) {
    Message m;
    m.number = 1000 + seed;  // the node's own number, replaced on import
    m.text = "Incoming text " + std::to_string(seed);
    m.body_blocks = body_blocks;
    m.seed = static_cast<unsigned>(seed);
    return m;
  }

  // A message whose reference carries `fingerprint`, as export writes a reply.
  static std::string reply_bytes(const Message& m, std::uint16_t fingerprint) {
    // The order matters: message_bytes first writes 1234 over bytes 5 to 8, then the fingerprint
    // replaces the lower two, low byte first. A fingerprint of 0xABCD gives 0xCD in byte 5 and
    // 0xAB in byte 6.
    Message r = m;
    r.reference = 1234;  // the node's local number; bytes 7 and 8 stay
    std::string bytes = testing::message_bytes(r);
    bytes[5] = static_cast<char>(fingerprint & 0xFF);
    bytes[6] = static_cast<char>(fingerprint >> 8);
    return bytes;
  }

  // Messages follow one another from the first byte; unlike a base, an incoming file has no header
  // block of its own.
  static std::string packet(const std::vector<Message>& messages) {
    std::string bytes;
    for (const Message& m : messages) bytes += testing::message_bytes(m);
    return bytes;
  }

  // Block 1 is the base's own header, so messages start at block 2.
  std::vector<std::string> base_messages() {
    return split_messages(setup_.read("GENERAL"), 2);
  }
  // Each entry is a block number in four bytes of MBF, with 0 for a free entry. Leftover bytes at
  // the end that do not fill an entry are passed over.
  std::vector<double> index() {
    const std::string bytes = setup_.read("GENERAL.NDX");
    std::vector<double> entries;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      entries.push_back(testing::mbf_value(std::string_view(bytes).substr(at, 4)));
    }
    return entries;
  }

  MailSetup setup_;
};

TEST_F(Import, AnEmptyIndexStartsTheNumbersAtOneAndItsEntriesAtBlockTwo) {
  setup_.write("GENERAL", testing::base_header(0, 0, 0));
  setup_.write("GENERAL.NDX", "");
  setup_.write("W/GENERAL", packet({message(1), message(2, 2), message(3)}));
  merge_incoming_mail();

  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(header_number(stored[0]), 1);
  EXPECT_EQ(header_number(stored[1]), 2);
  EXPECT_EQ(header_number(stored[2]), 3);
  // A message takes its header plus its body blocks: the first fills blocks 2 and 3, the second 4
  // to 6, so the third starts at 7.
  EXPECT_EQ(index(), (std::vector<double>{2, 4, 7}));
  const std::string header = setup_.read("GENERAL").substr(0, 128);
  // The three fields are the highest number, the lowest number and the active count. The lowest
  // was 0 and is set by the first message of an empty base.
  EXPECT_EQ(header.substr(0, 12), mbf(3) + mbf(1) + mbf(3));
  EXPECT_EQ(pointer(1), 3);
  EXPECT_FALSE(setup_.exists("W/GENERAL"));
}

TEST_F(Import, NewMessagesFollowTheLastIndexedOneAndTheIndexGrows) {
  Message filler = message(90, 97);  // blocks 2 to 99
  filler.number = 56;
  Message last = message(91, 2);  // number 57 at block 100, 3 blocks
  last.number = 57;
  // The active count of 40 deliberately disagrees with the two messages present, so the 43
  // expected below shows that the import adds to the stored count and does not count afresh.
  const std::string header = testing::base_header(57, 3, 40, 11);
  setup_.write("GENERAL", testing::base_file(header, {filler, last}, nullptr));
  // One free entry for three new messages: the first fills it and the other two make the index
  // longer.
  setup_.write("GENERAL.NDX", testing::index_bytes({2, 100, 0}));
  setup_.write("W/GENERAL", packet({message(1, 3), message(2, 1), message(3, 4)}));
  pending().set_conference_pointer(1, number_to_mbf(57));  // the export sent up to 57
  merge_incoming_mail();

  // Blocks 100 to 102 are taken, so the new messages of 4, 2 and 5 blocks start at 103, 107 and
  // 109, and the last one ends at block 113.
  EXPECT_EQ(index(), (std::vector<double>{2, 100, 103, 107, 109}));
  const std::string file = setup_.read("GENERAL");
  ASSERT_EQ(file.size(), 113u * 128);
  const std::vector<std::string> added = split_messages(file, 103);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(header_number(added[0]), 58);
  EXPECT_EQ(header_number(added[1]), 59);
  EXPECT_EQ(header_number(added[2]), 60);
  EXPECT_EQ(header_blocks(added[2]), 5);
  // The body and every header byte but number and reference as received.
  const std::string sent = testing::message_bytes(message(3, 4));
  // Bytes 1 to 4 hold the number and 5 to 8 the reference. These are what the import rewrites, so
  // the comparison covers byte 0 and everything from byte 9.
  EXPECT_EQ(added[2].substr(9), sent.substr(9));
  EXPECT_EQ(added[2][0], sent[0]);
  EXPECT_EQ(added[2].substr(5, 4), mbf(0));

  // BaseHeader: high 60, low kept, active 40 + 3, lock cleared, the rest as it was.
  std::string expected = header;
  expected.replace(0, 4, mbf(60));
  expected.replace(8, 4, mbf(43));
  EXPECT_EQ(file.substr(0, 128), expected);
  EXPECT_EQ(pointer(1), 60);
  EXPECT_EQ(pointer(2), 9);
}

TEST_F(Import, AnIndexEntryLocatesTheMessageWhereItIsWritten) {
  // Message 2 is in the file but not in the index: the new message goes after
  // it, and its entry says so.
  Message one = message(31), two = message(32);
  one.number = 1;
  two.number = 2;
  setup_.write("GENERAL",
               testing::base_file(testing::base_header(2, 1, 2), {one, two}, nullptr));
  setup_.write("GENERAL.NDX", testing::index_bytes({2, 0, 0}));
  setup_.write("W/GENERAL", packet({message(1)}));
  merge_incoming_mail();
  // Messages 1 and 2 fill blocks 2 to 5, so the new one stands at 6. It takes the first free
  // entry, and message 2 still has none.
  EXPECT_EQ(index(), (std::vector<double>{2, 6, 0}));
  const std::vector<std::string> at_six = split_messages(setup_.read("GENERAL"), 6);
  ASSERT_EQ(at_six.size(), 1u);
  EXPECT_EQ(at_six[0].substr(128), testing::message_bytes(message(1)).substr(128));
}

TEST_F(Import, DuplicatesOfTheBaseAndWithinTheFileAreDropped) {
  Message in_base = message(1);
  in_base.number = 1;
  in_base.to = "all";  // the case of the fields does not matter
  setup_.write_base("GENERAL", {in_base});
  Message copy = message(1);
  copy.status = '*';  // neither do status and numbers
  copy.number = 777;
  // The second copy of message 2 matches nothing the base held at the start, so messages accepted
  // during the run must count as known too.
  setup_.write("W/GENERAL", packet({copy, message(2), message(3), message(2)}));
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(header_number(stored[1]), 2);
  EXPECT_EQ(header_number(stored[2]), 3);
  EXPECT_EQ(testing::header_text(stored[2], 100, 28),
            testing::header_text(testing::message_bytes(message(3)), 100, 28));
  // The dropped copies use up no entry: three messages of two blocks each, then the free entries
  // that remain.
  EXPECT_EQ(index(), (std::vector<double>{2, 4, 6, 0, 0}));
}

TEST_F(Import, DistinctMessagesThatShareAFingerprintAreBothKept) {
  Message in_base = message(1);
  in_base.number = 1;
  setup_.write_base("GENERAL", {in_base});
  const std::string base_copy = split_messages(setup_.read("GENERAL"), 2)[0];
  // Two bytes at the end of the first body block chosen so that the CRC agrees.
  Message other = message(1);
  other.text = "Another text altogether";
  std::string twin = testing::message_bytes(other);
  // The fingerprint has 16 bits, and with all other bytes fixed each value of these two gives a
  // different CRC, so trying all 65536 pairs must reach the wanted one.
  for (int v = 0; v < 0x10000; ++v) {
    twin[254] = static_cast<char>(v & 0xFF);
    twin[255] = static_cast<char>(v >> 8);
    if (testing::fingerprint_of(twin) == testing::fingerprint_of(base_copy)) break;
  }
  ASSERT_EQ(testing::fingerprint_of(twin), testing::fingerprint_of(base_copy));
  // Proves that the match is a real collision between different texts, so an equal fingerprint
  // alone must not be enough to drop a message.
  ASSERT_NE(twin.substr(128, 128), base_copy.substr(128, 128));
  setup_.write("W/GENERAL", twin + twin);
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 2u);  // the twin once: its own copy is a duplicate
  EXPECT_EQ(stored[1].substr(128), twin.substr(128));
}

TEST_F(Import, AFileWithNothingNewChangesNothingButIsDeleted) {
  Message in_base = message(1);
  in_base.number = 1;
  setup_.write_base("GENERAL", {in_base});
  const std::string base = setup_.read("GENERAL");
  const std::string index_before = setup_.read("GENERAL.NDX");
  setup_.write("W/GENERAL", packet({message(1)}));
  merge_incoming_mail();
  // The whole file is compared, so even the counts in the base header must stay untouched.
  EXPECT_EQ(setup_.read("GENERAL"), base);
  EXPECT_EQ(setup_.read("GENERAL.NDX"), index_before);
  EXPECT_EQ(pointer(1), 3);
  EXPECT_FALSE(setup_.exists("W/GENERAL"));
}

TEST_F(Import, RepliesFindTheirMessageInTheBaseOrEarlierInTheFile) {
  Message answered = message(1);
  answered.number = 5;
  Message inactive = message(2);
  inactive.number = 6;
  inactive.active = 0;
  setup_.write_base("GENERAL", {answered, inactive});
  // Taken from the stored bytes, since the import can only match a reply against what the base
  // holds.
  const std::string stored_answered = split_messages(setup_.read("GENERAL"), 2)[0];
  const std::uint16_t print_answered = testing::fingerprint_of(stored_answered);
  const std::uint16_t print_inactive =
      testing::fingerprint_of(split_messages(setup_.read("GENERAL"), 2)[1]);
  const Message first = message(10);
  // Computed while the message still has number 1010. It goes on matching after the import makes
  // it 7, because the number is no part of the fingerprint.
  const std::uint16_t print_first =
      testing::fingerprint_of(testing::message_bytes(first));

  setup_.write("W/GENERAL", testing::message_bytes(first) +
                                reply_bytes(message(11), print_answered) +
                                reply_bytes(message(12), print_first) +
                                reply_bytes(message(13), print_inactive) +
                                testing::message_bytes(message(14)));
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  // The two messages of the base, the inactive one included, plus five new ones numbered 7 to 11.
  ASSERT_EQ(stored.size(), 7u);
  EXPECT_EQ(header_number(stored[2]), 7);
  EXPECT_EQ(header_reference(stored[2]), 0);
  EXPECT_EQ(header_reference(stored[3]), 5);  // the base's message
  EXPECT_EQ(header_reference(stored[4]), 7);  // its new number
  EXPECT_EQ(header_reference(stored[5]), 0);  // an inactive message is not known
  EXPECT_EQ(stored[6].substr(5, 4), mbf(0));
}

TEST_F(Import, AMessageThatAnswersNoneStaysUnlinkedWhenAFingerprintIsZero) {
  // A base message whose fingerprint is 0, the value of the first two bytes of
  // a reference of 0.
  Message zero = message(1);
  zero.number = 5;
  std::string bytes = testing::message_bytes(zero);
  // Runs through the last two bytes of the first body block until the fingerprint is 0; it does
  // not run at all if it is 0 already.
  for (int v = 0; v < 0x10000 && testing::fingerprint_of(bytes) != 0; ++v) {
    bytes[254] = static_cast<char>(v & 0xFF);
    bytes[255] = static_cast<char>(v >> 8);
  }
  ASSERT_EQ(testing::fingerprint_of(bytes), 0);
  // Put together by hand so that the altered body bytes reach the base exactly as found.
  setup_.write("GENERAL", testing::base_header(5, 5, 1) + bytes);
  setup_.write("GENERAL.NDX", testing::index_bytes({2, 0}));
  setup_.write("W/GENERAL", testing::message_bytes(message(2)));
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 2u);
  // Matching on the first two reference bytes alone would link this message to number 5. The
  // reference as a whole has to be nonzero before it counts as a reply.
  EXPECT_EQ(stored[1].substr(5, 4), mbf(0));
}

TEST_F(Import, MessagesOlderThanTheImportAgeLimitAreLeftOut) {
  // Fixes today so that the limit has a known result: 30 days before 12-22-26 is 11-22-26, and a
  // message of that day is still accepted.
  clock_set(ClockReading{2026, 12, 22, 12, 0, 0, 0, 0}, false);
  auto& settings = exchange_run().settings.bytes();
  settings[167] = 30;  // days, little-endian
  settings[168] = 0;
  setup_.write_base("GENERAL", {});
  std::vector<Message> incoming = {message(1), message(2), message(3)};
  incoming[0].date = "11-21-26";  // the day before the cut-off
  incoming[1].date = "11-22-26";  // the cut-off day itself
  incoming[2].date = "01-15-26";
  setup_.write("W/GENERAL", packet(incoming));
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(testing::header_text(stored[0], 10, 8), "11-22-26");
  EXPECT_EQ(setup_.read("GENERAL").substr(8, 4), mbf(1));  // counted once
}

TEST_F(Import, OnlyExchangedConferencesWithABaseAndNoPacketFilesAreImported) {
  add_conference("N1.OUT", 'Y');
  add_conference("N1.IN", 'Y');
  add_conference("N1.FIL", 'Y');
  add_conference("SMALL", 'y');
  add_conference("lower", 'Y');
  add_conference("NOBASE", 'Y');
  // The first three names join the caller's code N1 to a packet file ending, SMALL has a
  // lower-case flag, and the last has a lower-case name. All have a base and an incoming file, so
  // only these traits can keep them out.
  const std::vector<std::string> left = {"N1.OUT", "N1.IN", "N1.FIL", "SMALL", "lower"};
  for (const std::string& name : left) {
    setup_.write_base(name, {});
    setup_.write("W/" + name, packet({message(1)}));
  }
  setup_.write("W/NOBASE", packet({message(1)}));
  merge_incoming_mail();
  for (const std::string& name : left) {
    // 128 bytes is the header block alone, so no message was added.
    EXPECT_EQ(setup_.read(name).size(), 128u) << name;
    EXPECT_TRUE(setup_.exists("W/" + name)) << name;
  }
  EXPECT_TRUE(setup_.exists("W/NOBASE"));
}

TEST_F(Import, AnOversizePacketImportsNothing) {
  setup_.write_base("GENERAL", {});
  setup_.write("W/GENERAL", packet({message(1)}));
  transfer_state().oversize = true;
  merge_incoming_mail();
  // The flag lives in shared state, so it is put back before the checks and does not stay set for
  // later cases.
  reset_transfer_state();
  EXPECT_EQ(setup_.read("GENERAL").size(), 128u);
  EXPECT_TRUE(setup_.exists("W/GENERAL"));
}

TEST_F(Import, MessagesOfUpTo255BlocksAreTakenInWhole) {
  setup_.write_base("GENERAL", {});
  Message long_one = message(1, 254);
  // The text fills all 254 body blocks, with '!' as the very last byte, so a copy that stops early
  // cannot pass.
  long_one.text = std::string(254 * 128 - 1, 'z') + "!";
  setup_.write("W/GENERAL", packet({long_one, message(2)}));
  merge_incoming_mail();
  const std::vector<std::string> stored = base_messages();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].substr(128), testing::message_bytes(long_one).substr(128));
  // With its header the long message takes 255 blocks, the most a one-byte count can state, so the
  // next starts at 2 + 255 = 257.
  EXPECT_EQ(index(), (std::vector<double>{2, 257, 0, 0}));
}

TEST_F(Import, AMessageCutShortAtTheEndOfTheFileIsNotTakenIn) {
  setup_.write_base("GENERAL", {});
  const std::string bytes = packet({message(1), message(2, 3)});
  // Removes the last block of message 2, whose header states 4 blocks while 3 remain.
  setup_.write("W/GENERAL", bytes.substr(0, bytes.size() - 128));
  merge_incoming_mail();
  EXPECT_EQ(base_messages().size(), 1u);
  EXPECT_EQ(index(), (std::vector<double>{2, 0, 0, 0}));
}

TEST_F(Import, MessagesThatCannotBeWrittenAreNotEntered) {
  setup_.write_base("GENERAL", {});
  const std::string base = setup_.read("GENERAL");
  const std::string index_before = setup_.read("GENERAL.NDX");
  setup_.write("W/GENERAL", packet({message(1), message(2), message(3)}));
  {
    // The empty base is 128 bytes, so the limit is 428. The first message would end at 384 and
    // fit, the second at 640 would not, yet none of the three may be entered. The limit ends with
    // this scope.
    testing::FileSizeLimit full(base.size() + 300);
    merge_incoming_mail();
  }
  EXPECT_EQ(setup_.read("GENERAL"), base);
  EXPECT_EQ(setup_.read("GENERAL.NDX"), index_before);
  EXPECT_EQ(pointer(1), 3);
  // The incoming file has to survive a failed write, as it is the only source for the second
  // attempt.
  EXPECT_TRUE(setup_.exists("W/GENERAL"));
  // With room again the same messages come in whole, none taken for a
  // duplicate of what the failed write left.
  merge_incoming_mail();
  EXPECT_EQ(base_messages().size(), 3u);
  EXPECT_EQ(index(), (std::vector<double>{2, 4, 6, 0}));
}

TEST_F(Import, TheRegistryRecordIsWrittenWithTheMovedPointers) {
  setup_.write("BBS.NET", "");
  setup_.write_base("GENERAL", {});
  setup_.write("W/GENERAL", packet({message(1), message(2)}));
  pending().set_bbs_code("N1");
  clock_set(ClockReading{2026, 12, 22, 12, 0, 0, 0, 0}, false);
  merge_incoming_mail();
  const std::string record = setup_.read("BBS.NET");
  ASSERT_EQ(record.size(), NodeRecord::kSize);
  // The date is stored as a length byte of 8 followed by its eight characters, and comes from the
  // clock set above.
  EXPECT_EQ(record.substr(97, 9), std::string("\x08") + "12-22-26");
  // Pointer 1 is the four bytes at 115. The base was empty, so the new messages are 1 and 2 and
  // the pointer goes from 3 down to 2.
  EXPECT_EQ(record.substr(106 + 9, 4), mbf(2));
}

}  // namespace
}  // namespace kelvarn

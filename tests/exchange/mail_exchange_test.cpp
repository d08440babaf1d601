// Whole exchanges: the door as the BBS starts it, a node on the line sending
// its packet with lrzsz and taking the answer packet, and the bytes that export
// and import leave on disk.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "netfiles/node_record.h"
#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/common/node_peer.h"
#include "tests/exchange/file_checks.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::header_blocks;
using testing::header_number;
using testing::header_reference;
using testing::log_entry;
using testing::mbf;
using testing::Message;
using testing::split_messages;

// Padded to 25 characters, the width of the name fields in a message header, so it can be compared
// with a header field directly.
const std::string kSysop25 = "HUB SYSOP                ";
// The door runs with this time. Expected dates such as 12-22-26 and the 30-day cut-off of 11-22-26
// follow from it, so changing it means changing those too.
const std::string kClock = "2026-12-22 02:01:00";

// A file that cannot be opened reads as "", which Node::received relies on for a missing member.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The calling node: its own record, user list and conference message files,
// packed into its packet N1.OUT; what it receives lands in `in`.
struct Node {
  Node() {
    std::string pattern = (fs::temp_directory_path() / "kelvarn-node-XXXXXX").string();
    // mkdtemp writes the final name into the pattern itself, hence the mutable string. A
    // constructor cannot use the ASSERT macros, so failure is thrown.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    fs::create_directories(dir + "/out");
    fs::create_directories(dir + "/in");
    own.set_bbs_code("N1");
    own.set_sysop("NODE SYSOP");
    own.set_tag_line("The node");
    own.set_regional_hub('N');
    // Slots count from 1. A fresh node carries no conference until a test calls carry.
    for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) own.free_conference(i);
    own.set_node_list_flag('N');
    own.set_accepts_files_flag('N');
  }
  ~Node() { fs::remove_all(dir); }

  // The pointer counts for a conference the hub has no record of for this node: 1 there makes
  // message 2 the first one due, and 0 starts it at the base's high number. Where the registry
  // already has a pointer, the tests pass 0 and the registry's is used.
  void carry(std::size_t i, const std::string& name, double pointer) {
    own.set_conference_name(i, name);
    own.set_conference_pointer(i, number_to_mbf(pointer));
  }

  // Built anew for each call from the current record, users and files, so a test can change them
  // between calls. The old N1.OUT is deleted first so that nothing from an earlier packet remains
  // in it.
  std::string packet() {
    std::vector<std::string> members;
    const auto add = [&](const std::string& name, const std::string& bytes) {
      write_file(dir + "/out/" + name, bytes);
      members.push_back(dir + "/out/" + name);
    };
    add("N1.INF", std::string(own.bytes().begin(), own.bytes().end()));
    if (!users.empty()) {
      std::string list;
      // Each user is a 16-bit checksum stored low byte first: 0x1234 becomes the bytes 34 12.
      for (std::uint16_t u : users) list += {char(u & 0xFF), char(u >> 8)};
      add("N1.USR", list);
    }
    for (const auto& [name, bytes] : files) add(name, bytes);
    const std::string path = dir + "/N1.OUT";
    fs::remove(path);
    EXPECT_EQ(zip_add(path, members), 0);
    return path;
  }

  // A member of the answer packet; "" when it holds none of that name.
  std::string received(const std::string& member) {
    // The directory is emptied first, so that a file from an earlier extraction cannot pass for a
    // member of this packet.
    fs::remove_all(dir + "/unpacked");
    fs::create_directories(dir + "/unpacked");
    zip_extract(dir + "/in/N1.IN", dir + "/unpacked/", {member});
    return read_file(dir + "/unpacked/" + member);
  }

  // The names of every member of the answer packet.
  std::vector<std::string> received_names() {
    fs::remove_all(dir + "/unpacked");
    fs::create_directories(dir + "/unpacked");
    zip_extract(dir + "/in/N1.IN", dir + "/unpacked/", {});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/unpacked")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir;
  NodeRecord own;
  std::vector<std::uint16_t> users;
  std::map<std::string, std::string> files;  // conference message files
};

// What one exchange left for the checks. The defaults stand for failure, so a step that was not
// reached reads as failed.
struct Call {
  int exit_code = -1;
  bool sent = false;      // the node's packet went up
  bool received = false;  // the answer packet came down
  std::string caller_text;
  std::string console;
};

// One exchange. With `refuse` the node cancels the answer packet's transfer.
Call call(const testing::TempHub& hub, Node& node, bool refuse = false,
          const std::string& clock = kClock,
          std::vector<std::pair<std::string, std::string>> env = {}) {
  testing::DoorOptions options;
  options.clock = clock;
  options.env = std::move(env);
  // The packet is made before the door starts, so packing takes none of the time the door spends
  // waiting for the node.
  const std::string packet = node.packet();
  testing::DoorProcess door(hub, options);
  NodePeer peer(door.line_fd());
  Call result;
  result.sent = peer.send_files({packet});
  // N declines the previous packet. If the prompt does not come, the exchange goes on without an
  // answer.
  if (peer.wait_for_text("[y/N] : ", 30000)) peer.write_text("N");
  if (refuse) {
    if (peer.wait_for_text("Ready to Send...", 30000)) {
      // Waiting for the header makes the cancel arrive during the transfer and not among the text
      // before it.
      peer.wait_for_text("\x18", 5000);  // the start of the first ZMODEM header
      // In ZMODEM five CAN bytes in a row abort a session; ten leave a margin, and the backspaces
      // rub them out on a plain terminal.
      peer.write_text(std::string(10, '\x18') + std::string(10, '\b'));
    }
  } else {
    result.received = peer.receive_files(node.dir + "/in");
  }
  // The line is read to the end before the door is waited for, so that its last text is taken in
  // while it finishes.
  peer.drain(500, 30000);
  result.caller_text = peer.text();
  result.exit_code = door.wait();
  // Appended, not assigned, since the part read by the peer is already in caller_text.
  result.caller_text += door.caller_received();
  result.console = door.local_console();
  return result;
}

// A registered node: its BBS.NET record with the given GENERAL pointer.
std::string registry_record(double general_pointer) {
  // GENERAL is the only conference in the record, in slot 1, so any other conference the node
  // carries is new to the hub.
  NodeRecord record;
  record.set_bbs_code("N1");
  record.set_sysop("NODE SYSOP");
  record.set_tag_line("The node");
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) record.free_conference(i);
  record.set_conference_name(1, "GENERAL");
  record.set_conference_pointer(1, number_to_mbf(general_pointer));
  return std::string(record.bytes().begin(), record.bytes().end());
}

// Text and seed follow the number, so different numbers give different messages, and the same
// number gives the same message again. The import test uses the second property to send a copy of
// message 57.
Message numbered(double n) {
  Message m;
  m.number = n;
  m.text = "Hub message number " + std::to_string(static_cast<int>(n));
  m.seed = static_cast<unsigned>(n);
  return m;
}

class MailExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // install and the later writes of bases expect C:\BASES to be there. GONE is listed as a
    // conference, but no test gives it a base.
    fs::create_directories(hub.path("BASES"));
    hub.conferences = {{"GENERAL", "C:\\BASES\\GENERAL", 'Y', 'N'},
                       {"CHAT", "C:\\BASES\\CHAT", 'Y', 'n'},
                       {"GONE", "C:\\BASES\\GONE", 'Y', 'N'}};
    hub.install();
    // An empty registry means that the node is unknown to the hub. Tests that need a known node
    // overwrite it with registry_record.
    hub.write("NET/BBS.NET", "");
    hub.write("ROSTER/NETWORK.LST", "");
  }

  void write_base(const std::string& name, const std::vector<Message>& messages,
                  int spare = 2) {
    std::vector<double> index;
    // The high number is taken from the last message and the low number is fixed at 1, so messages
    // must be passed in ascending order, starting at 1.
    const double high = messages.empty() ? 0 : messages.back().number;
    hub.write(
        "BASES/" + name,
        testing::base_file(testing::base_header(high, messages.empty() ? 0 : 1,
                                                static_cast<double>(messages.size())),
                           messages, &index));
    // Adds zero entries behind the real ones, so the index has room beyond the last message, and
    // export must not take those entries for messages.
    index.resize(index.size() + spare, 0);
    hub.write("BASES/" + name + ".NDX", testing::index_bytes(index));
  }

  // Whether the caller log holds the entry for `text`.
  bool logged(const std::string& text) {
    // Searches the whole log, which grows from call to call. A test with several calls has to
    // remove the log in between to tell them apart.
    return hub.read("PCB/CALLER").find(log_entry(text)) != std::string::npos;
  }
  double registry_pointer(std::size_t i) {
    // Reads the first record of the registry only. Slots are 13 bytes each from offset 106, with a
    // 4-byte pointer 9 bytes in: slot 1 is read at 115, slot 2 at 128.
    return testing::mbf_value(hub.read("NET/BBS.NET").substr(106 + 13 * (i - 1) + 9, 4));
  }

  testing::TempHub hub;
  Node node;
};

// The registry's pointer is 5, so 6, 7 and 8 go as new. Of the older ones only 2 goes, since it is
// addressed to a user on the node's list; 3 is addressed to him as well but is private.
TEST_F(MailExchange, ExportSendsNewMessagesAndMessagesForTheNodesUsers) {
  std::vector<Message> general;
  for (int n = 1; n <= 8; ++n) general.push_back(numbered(n));
  general[1].to = "JOHN DOE";  // 2: old, for a user of the node
  general[2].to = "JOHN DOE";  // 3: old, for the user, but private
  general[2].status = '*';
  general[4].reference = 5;  // 5: old; 6 answers it
  general[5].reference = 5;
  general[6].text = "Ends with its tag\xE3VOR/Mast : The node's own line\xE3";
  // Exactly 30 days before the clock's date. The message is expected in the packet, so the cut-off
  // day counts as inside the limit.
  general[7].date = "11-22-26";  // the cut-off day itself
  general[0].date = "11-21-26";  // before the cut-off
  write_base("GENERAL", general);
  write_base("CHAT", {numbered(1), numbered(2)});
  hub.write("NET/BBS.NET", registry_record(5));
  node.carry(1, "GENERAL", 0);
  node.carry(2, "CHAT", 0);  // new for the node: starts at the high number
  node.carry(3, "GONE", 0);  // no base at the hub
  node.own.set_export_age_limit(30);
  // The checksum covers the name padded to 25 characters, as it stands in a message header.
  // Without the spaces it would match no message.
  node.users = {testing::name_crc("JOHN DOE                 ")};

  const Call r = call(hub, node);
  ASSERT_TRUE(r.sent && r.received) << r.caller_text << r.console;
  EXPECT_EQ(r.exit_code, 0);

  // A message file in a packet has no base header, so splitting starts at its first block. In a
  // base the messages start at block 2, which is why the hub's file is split with that argument.
  const std::vector<std::string> copies = split_messages(node.received("GENERAL"));
  ASSERT_EQ(copies.size(), 4u) << r.caller_text;
  EXPECT_EQ(header_number(copies[0]), 2);
  EXPECT_EQ(header_number(copies[1]), 6);
  EXPECT_EQ(header_number(copies[2]), 7);
  EXPECT_EQ(header_number(copies[3]), 8);
  // 6 answers 5: the fingerprint of 5 in bytes 5 and 6, bytes 7 and 8 kept.
  const std::string five = split_messages(hub.read("BASES/GENERAL"), 2)[4];
  const std::uint16_t print = testing::fingerprint_of(five);
  const std::string linked =
      std::string{char(print & 0xFF), char(print >> 8)} + mbf(5).substr(2);
  EXPECT_EQ(copies[1].substr(5, 4), linked);
  // The origin block for "N", not where the tag is there already.
  EXPECT_EQ(header_blocks(copies[0]), 3);
  EXPECT_EQ(copies[0].substr(256, 24), "\xE3VOR/Mast : The hub of t");
  EXPECT_EQ(header_blocks(copies[2]), 2);
  // CHAT starts at its high number 2, so neither of its messages is due and no member is made for
  // it.
  EXPECT_EQ(node.received("CHAT"), "");
  EXPECT_EQ(node.received("GONE"), "");

  EXPECT_NE(r.caller_text.find("Gathering Your Mail For Today...\r\n"),
            std::string::npos);
  // One unbroken piece of text, so it also shows that GONE gets no line between CHAT and the
  // packing.
  EXPECT_NE(
      r.caller_text.find("Exporting Conference: \r\nGENERAL    : 4\r\nCHAT       : 0\r\n"
                         "Packing Your Outgoing Mail...\r\n"),
      std::string::npos)
      << r.caller_text;
  EXPECT_TRUE(logged("      Messages Exported from GENERAL   = 4"));
  EXPECT_TRUE(logged("      Messages Exported from CHAT      = 0"));
  // After the send and again after the import: the pointer of the last
  // exported message, and the day's date as last sent.
  const std::string record = hub.read("NET/BBS.NET");
  // The date is a counted string, with its length 8 in front. The literal is split because a hex
  // escape runs on through following hex digits and would swallow the 12 of the date.
  EXPECT_EQ(record.substr(97, 9),
            "\x08"
            "12-22-26");
  // GENERAL has moved from 5 to 8, the last message exported. CHAT, which had no pointer before,
  // is now recorded at 2.
  EXPECT_EQ(registry_pointer(1), 8);
  EXPECT_EQ(registry_pointer(2), 2);
  EXPECT_TRUE(fs::is_empty(hub.path("NET/WORK")));
}

// The node sends five messages for GENERAL, two of them copies, and five for CHAT, whose base is
// empty. Numbers, index blocks and reply links in the bases are then checked against values worked
// out from the message sizes.
TEST_F(MailExchange, ImportNumbersIndexesAndLinksTheNodesMessages) {
  Message filler = numbered(56);
  filler.body_blocks = 97;  // blocks 2 to 99
  Message last = numbered(57);
  last.body_blocks = 2;  // number 57 at block 100, 3 blocks
  // The count of 40 is not the number of messages in the file. Import has to add its 3 to it,
  // giving 43, and a recount of the file would show up as a different value.
  const std::string header = testing::base_header(57, 3, 40, 11);
  hub.write("BASES/GENERAL", testing::base_file(header, {filler, last}, nullptr));
  // Messages 56 and 57 are at blocks 2 and 100, and the last entry is spare. Import must fill it
  // before it lengthens the index.
  hub.write("BASES/GENERAL.NDX", testing::index_bytes({2, 100, 0}));
  hub.write("BASES/CHAT", testing::base_header(0, 0, 0));
  hub.write("BASES/CHAT.NDX", "");
  hub.write("NET/BBS.NET", registry_record(57));
  node.carry(1, "GENERAL", 0);
  node.carry(2, "CHAT", 0);

  // Taken before the call from the bytes on disk, since a reply's link is made from the stored
  // message.
  const std::string stored_57 = split_messages(hub.read("BASES/GENERAL"), 100)[0];
  // Builds a reply in the form export gives it: the first two bytes of the reference are replaced
  // by the fingerprint, low byte first, and the other two stay as the number 4321 left them.
  const auto reply_to = [](Message m, std::uint16_t print) {
    m.reference = 4321;
    std::string bytes = testing::message_bytes(m);
    bytes[5] = char(print & 0xFF);
    bytes[6] = char(print >> 8);
    return bytes;
  };
  Message first;
  first.text = "first from the node";
  // With their header blocks the three new messages take 4, 2 and 5 blocks. Starting at 103,
  // behind message 57, they land at 103, 107 and 109.
  first.body_blocks = 3;
  first.seed = 21;
  Message second = first;
  second.text = "second from the node";
  second.body_blocks = 1;
  Message third = first;
  third.text = "third from the node";
  third.body_blocks = 4;
  Message copy_of_57 = numbered(57);
  copy_of_57.body_blocks = 2;
  // The number differs from the original's 57, so the copy can be recognised only if the number is
  // left out of the comparison.
  copy_of_57.number = 999;
  // In order: a reply to an unknown message, the copy of 57, a reply to 57, the first message
  // again without its reference, and a reply to the first. The two copies must be dropped, which
  // leaves three. The last link is made from the first message without its reference, so it
  // resolves only if the fingerprint ignores that field.
  node.files["GENERAL"] =
      reply_to(first, 0x1234) + testing::message_bytes(copy_of_57) +
      reply_to(second, testing::fingerprint_of(stored_57)) +
      testing::message_bytes(first) +
      reply_to(third, testing::fingerprint_of(testing::message_bytes(first)));
  std::string chat;
  for (int n = 1; n <= 5; ++n) {
    Message m = numbered(n);
    // Messages 2 and 4 are for the sysop, one by title and one by name in lower case. Both must be
    // counted in the console line.
    m.to = n == 2 ? "SYSOP" : n == 4 ? "hub sysop" : "SOMEONE";
    chat += testing::message_bytes(m);
  }
  node.files["CHAT"] = chat;

  const Call r = call(hub, node);
  ASSERT_TRUE(r.sent && r.received) << r.caller_text << r.console;

  // The spare entry now holds 103, and two entries were added behind it.
  EXPECT_EQ(hub.read("BASES/GENERAL.NDX"), testing::index_bytes({2, 100, 103, 107, 109}));
  const std::string file = hub.read("BASES/GENERAL");
  const std::vector<std::string> added = split_messages(file, 103);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(header_number(added[0]), 58);
  EXPECT_EQ(header_number(added[1]), 59);
  EXPECT_EQ(header_number(added[2]), 60);
  // A link that leads nowhere is cleared to 0, so the fingerprint does not remain in the base to
  // be read as a message number.
  EXPECT_EQ(header_reference(added[0]), 0);   // to no known message
  EXPECT_EQ(header_reference(added[1]), 57);  // to the base's message
  EXPECT_EQ(header_reference(added[2]), 58);  // to a message earlier in the file
  // Only the high number at offset 0 and the count at offset 8 may change; the low number between
  // them stays at 3.
  std::string expected_header = header;
  expected_header.replace(0, 4, mbf(60));
  expected_header.replace(8, 4, mbf(43));
  EXPECT_EQ(file.substr(0, 128), expected_header);  // lock cleared, the rest intact

  const std::string chat_base = hub.read("BASES/CHAT");
  // High, low and count of a base that was empty: five messages numbered from 1. Each takes a
  // header and one text block, hence the index steps of 2.
  EXPECT_EQ(chat_base.substr(0, 12), mbf(5) + mbf(1) + mbf(5));
  EXPECT_EQ(hub.read("BASES/CHAT.NDX"), testing::index_bytes({2, 4, 6, 8, 10}));
  // Message 2 was addressed to SYSOP and is stored under the hub sysop's own name.
  EXPECT_EQ(split_messages(chat_base, 2)[1].substr(23, 25), kSysop25);

  // The node has often hung up by now: the lines are read off the local console.
  EXPECT_NE(r.console.find(
                "Importing Conference:  \nCHAT       : 5         (Msgs to Sysop: 2)\n"
                "GENERAL    : 3\n"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(logged("      Messages Imported from GENERAL   = 3"));
  EXPECT_TRUE(logged("      Messages Imported from CHAT      = 5"));
  // The pointers have moved past the imported messages, so the next export does not send the node
  // its own mail back.
  EXPECT_EQ(registry_pointer(1), 60);
  EXPECT_EQ(registry_pointer(2), 5);
  EXPECT_EQ(hub.read("NET/BBS.NET").substr(97, 9),
            "\x08"
            "12-22-26");
}

// The limit is 2000 bytes and 29 messages are due, too many for one packet. The calls together
// must deliver each message once, in order, with the pointer marking the place between calls.
TEST_F(MailExchange, ANodeOverItsLimitReachesEveryMessageOverSuccessiveCalls) {
  std::vector<Message> general;
  std::mt19937 random(3);
  for (int n = 1; n <= 30; ++n) {
    Message m = numbered(n);
    m.text.resize(250);
    for (char& c : m.text) c = char('!' + random() % 90);  // hardly compresses
    general.push_back(m);
  }
  write_base("GENERAL", general);
  node.carry(1, "GENERAL", 1);  // new: messages 2 to 30 are due
  node.own.set_outgoing_packet_limit(2);

  std::vector<double> got;
  // Each call has to bring at least one message, so 29 calls are enough for 29 messages, and the
  // bound stops a run that makes no progress.
  for (int calls = 1; got.size() < 29 && calls <= 29; ++calls) {
    SCOPED_TRACE("call " + std::to_string(calls));
    // The log is started afresh so that the checks below see the lines of this call only.
    hub.remove("PCB/CALLER");
    const Call r = call(hub, node);
    ASSERT_TRUE(r.received) << r.caller_text << r.console;
    EXPECT_LE(fs::file_size(node.dir + "/in/N1.IN"), 2000u);
    const std::vector<std::string> packed = split_messages(node.received("GENERAL"));
    ASSERT_FALSE(packed.empty()) << "every call moves on";
    for (const std::string& m : packed) got.push_back(testing::header_number(m));
    // The registry must stand at the last message the node really got. Further on would lose
    // messages, further back would repeat them.
    EXPECT_EQ(registry_pointer(1), got.back());
    const std::size_t waiting = 29 - got.size();
    // The line must be there exactly while messages are left. If 7 have come so far, it has to say
    // 22; after the last packet it has to be absent.
    EXPECT_EQ(hub.read("PCB/CALLER").find(" Messages Wait") != std::string::npos,
              waiting > 0);
    if (waiting > 0) {
      EXPECT_TRUE(logged("      12-22-26 02:01 " + std::to_string(waiting) +
                         " Messages Wait: Over the Packet Limit"))
          << hub.read("PCB/CALLER");
    }
    node.carry(1, "GENERAL", 0);  // from now on the hub's pointer decides
  }
  std::vector<double> all;
  for (int n = 2; n <= 30; ++n) all.push_back(n);
  EXPECT_EQ(got, all);  // each once, in order
}

// N1's slot in the descriptor may be cleared only once the packet has arrived. The first call is
// refused and must leave descriptor and file as they were, so that the second call can still
// deliver.
TEST_F(MailExchange, AFileWaitingForTheNodeOutlastsAFailedSend) {
  write_base("GENERAL", {numbered(1)});
  node.carry(1, "GENERAL", 1);
  node.own.set_accepts_files_flag('Y');
  hub.write("NET/SEND/DATA.TXT", "a file for two nodes");
  const std::string waiting = testing::descriptor("DATA.TXT", {"N1", "N2"});
  hub.write("NET/SEND/DATA.SND", waiting);

  const Call failed = call(hub, node, /*refuse=*/true);
  EXPECT_NE(failed.caller_text.find("Error in Transmission!"), std::string::npos)
      << failed.caller_text;
  EXPECT_EQ(hub.read("NET/SEND/DATA.SND"), waiting);
  EXPECT_EQ(hub.read("NET/SEND/DATA.TXT"), "a file for two nodes");

  const Call sent = call(hub, node);
  ASSERT_TRUE(sent.received) << sent.caller_text << sent.console;
  const std::string files = node.received("N1.FIL");
  ASSERT_FALSE(files.empty());
  // N1.FIL is itself an archive inside the answer packet, so it is saved and unpacked in a second
  // step.
  write_file(node.dir + "/N1.FIL", files);
  fs::create_directories(node.dir + "/files");
  ASSERT_EQ(zip_extract(node.dir + "/N1.FIL", node.dir + "/files/", {}), 0);
  EXPECT_EQ(read_file(node.dir + "/files/DATA.TXT"), "a file for two nodes");
  // The served slot is emptied in place and N2 stays in the second, so slots do not move up.
  EXPECT_EQ(testing::slots_of(hub.read("NET/SEND/DATA.SND")),
            (std::vector<std::string>{"", "N2"}));
  EXPECT_TRUE(hub.exists("NET/SEND/DATA.TXT"));  // N2 still waits for it
}

// Messages 3 and 4 are due and packed, but the transfer is cancelled. The pointer has to stay at
// 2, or the next call would pass them over.
TEST_F(MailExchange, AFailedSendLeavesTheRegistryAsEnrolmentWroteIt) {
  std::vector<Message> general;
  for (int n = 1; n <= 4; ++n) general.push_back(numbered(n));
  write_base("GENERAL", general);
  hub.write("NET/BBS.NET", registry_record(2));
  node.carry(1, "GENERAL", 0);

  const Call r = call(hub, node, /*refuse=*/true);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.caller_text.find("Error in Transmission!"), std::string::npos)
      << r.caller_text;
  const std::string record = hub.read("NET/BBS.NET");
  EXPECT_EQ(record, hub.read("NET/N1.HST"));
  // Byte 97 is the length of the last-sent date, so zero means an empty date.
  EXPECT_EQ(record[97], '\0');  // no last-sent date
  EXPECT_EQ(registry_pointer(1), 2);
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// The header as export and import normalise it.
std::string normalised(std::string message) {
  // The two 25-character name fields. A plain SYSOP becomes the hub sysop's name, as both hubs
  // would store it.
  for (std::size_t at : {std::size_t{58}, std::size_t{23}}) {
    if (message.substr(at, 25) == "SYSOP                    ")
      message.replace(at, 25, kSysop25);
  }
  // Upper-cases a to z in bytes 10 to 47 and 58 to 107 of the header. Bytes 48 to 57 between them
  // are left alone, and so is the text of the message.
  for (std::size_t at = 10; at < 108; ++at) {
    if ((at < 48 || at >= 58) && message[at] >= 'a' && message[at] <= 'z')
      message[at] -= 32;
  }
  return message;
}

TEST(MailRoundTrip, AThousandMessagesGoFromOneHubToAnotherUnchanged) {
  testing::TempHub hub_a, hub_b;
  for (testing::TempHub* hub : {&hub_a, &hub_b}) {
    fs::create_directories(hub->path("BASES"));
    // With a blank last field no origin block is added, which the comparison of whole messages
    // below requires.
    hub->conferences = {{"GENERAL", "C:\\BASES\\GENERAL", 'Y', ' '}};
    hub->install();
    hub->write("NET/BBS.NET", "");
    hub->write("ROSTER/NETWORK.LST", "");
  }
  // Hub A: messages numbered 2 to 1001, a third of them replies to earlier ones.
  std::mt19937 random(2026);
  const char* names[] = {"SYSOP", "john doe", "Mary Major", "ALL", "A WRITER"};
  std::vector<Message> messages;
  for (int n = 2; n <= 1001; ++n) {
    Message m;
    m.number = n;
    m.to = names[random() % 5];
    m.from = names[random() % 5];
    m.subject = "subject " + std::to_string(random() % 100);
    m.text.resize(1 + random() % 380);
    for (char& c : m.text) c = static_cast<char>(' ' + random() % 95);
    // Picks an earlier message, from 2 to n - 1. For n = 5 the remainder is 0 to 2, so the reply
    // goes to 2, 3 or 4. The first message has none before it and is excluded.
    if (n > 2 && random() % 3 == 0) m.reference = 2 + random() % (n - 2);
    m.seed = static_cast<unsigned>(n);
    messages.push_back(m);
  }
  std::vector<double> index;
  hub_a.write("BASES/GENERAL",
              testing::base_file(testing::base_header(1001, 2, 1000), messages, &index));
  hub_a.write("BASES/GENERAL.NDX", testing::index_bytes(index));
  hub_b.write("BASES/GENERAL", testing::base_header(0, 0, 0));
  hub_b.write("BASES/GENERAL.NDX", "");

  Node to_a, to_b;
  // Pointer 1 makes all messages from 2 on due, which is the whole base.
  to_a.carry(1, "GENERAL", 1);
  const Call a = call(hub_a, to_a);
  ASSERT_TRUE(a.received) << a.caller_text << a.console;
  to_b.carry(1, "GENERAL", 0);
  // What the first hub exported is passed on byte for byte as the second node's upload.
  to_b.files["GENERAL"] = to_a.received("GENERAL");
  ASSERT_EQ(split_messages(to_b.files["GENERAL"]).size(), 1000u);
  // Every packet worked ahead on, however small: the node's messages are
  // inflated as they come in.
  const Call b = call(hub_b, to_b, false, kClock, {{"KELVARN_EXPORT_AHEAD", "0"}});
  ASSERT_TRUE(b.sent) << b.caller_text << b.console;

  const std::vector<std::string> sent = split_messages(hub_a.read("BASES/GENERAL"), 2);
  const std::vector<std::string> got = split_messages(hub_b.read("BASES/GENERAL"), 2);
  ASSERT_EQ(got.size(), 1000u);
  // A reply's link travels as the 16-bit fingerprint of the message it answers;
  // it leads to the first message with that fingerprint.
  std::map<std::uint16_t, double> first_with;
  std::map<double, std::uint16_t> print_of;
  for (std::size_t k = 0; k < sent.size(); ++k) {
    const std::uint16_t print = testing::fingerprint_of(normalised(sent[k]));
    // try_emplace keeps the earliest message for each fingerprint. Among 1000 messages and 65536
    // values about 7 pairs can be expected to share one, so a link may lead to an earlier message
    // than the one answered. The stored number is the one in hub B, k + 1.
    first_with.try_emplace(print, static_cast<double>(k + 1));
    print_of[header_number(sent[k])] = print;
  }
  for (std::size_t k = 0; k < sent.size(); ++k) {
    SCOPED_TRACE("message " + std::to_string(k + 1));
    std::string expected = normalised(sent[k]);
    // Hub B numbers from 1 and hub A from 2, so each message arrives with a number one lower.
    expected.replace(1, 4, mbf(static_cast<double>(k + 1)));
    const double reference = header_reference(sent[k]);
    // Goes from hub A's number to the fingerprint and from there to hub B's number. A reply to 10
    // is expected to point at 9, unless an earlier message has the same fingerprint.
    expected.replace(5, 4, mbf(reference == 0 ? 0 : first_with[print_of[reference]]));
    ASSERT_EQ(got[k], expected);
  }
  // High number, low number and count of a base that started out empty.
  EXPECT_EQ(hub_b.read("BASES/GENERAL").substr(0, 12), mbf(1000) + mbf(1) + mbf(1000));
}

}  // namespace
}  // namespace kelvarn

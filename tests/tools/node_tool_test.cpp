// kelvarn-node: the packet a node builds, what `unpack` shows, and whole
// exchanges between the sample hub's door and `kelvarn-node call`, checked
// afterwards with kelvarn-net.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "exchange/zip_reader.h"
#include "netfiles/node_record.h"
#include "platform/pty.h"
#include "platform/tcp_socket.h"
#include "support/mbf.h"
#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/tools/tool_run.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::header_blocks;
using testing::header_number;
using testing::header_reference;
using testing::header_text;
using testing::run_tool;
using testing::split_messages;
using testing::TempDir;
using testing::ToolRun;

// Names, users and subjects are compared as blank-filled 25-character fields, so "First" becomes
// "First" plus 20 blanks. A name over 25 characters would be cut to fit rather than rejected.
std::string padded(std::string name) {
  name.resize(25, ' ');
  return name;
}

// The members of a ZIP archive, extracted into `into`.
std::vector<std::string> unzip(const std::string& archive, const std::string& into) {
  fs::create_directories(into);
  EXPECT_EQ(zip_extract(archive, into + "/", {}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(into))
    names.push_back(e.path().filename().string());
  // A directory iterator gives entries in no fixed order, so the names are sorted before a test
  // compares them with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Packs two conferences from two kinds of source: GENERAL from text files in the node's directory,
// TECH from a message base. The packet is then unzipped and each member read back on its own. What
// the input files hold decides the expected counts below, so change the two together.
TEST(NodePack, PacketHoldsTheNodesRecordUsersRosterAndMessages) {
  TempDir dir;
  // One lower-case name, mixed line ends and a trailing blank line: the result must still be just
  // two users, with names fingerprinted in capitals.
  dir.write("node/USERS.TXT", "Jane Caller\r\nDEMO SYSOP\n\n");
  dir.write("node/NETWORK.LST", std::string(90, 'R'));
  // The second message is written first, and its file has the other extension case. The packet
  // must still hold 01.txt before 02.TXT, so the order comes from the names, and both cases of the
  // extension count as messages.
  dir.write("node/GENERAL/02.TXT",
            "From: JANE CALLER\nTo: BOB\nSubject: Second\n\nText two.\n");
  dir.write(
      "node/GENERAL/01.txt",
      "From: DEMO SYSOP\nSubject: First\nDate: 12-01-26\nTime: 08:15\n\nText one.\n");
  // Must be passed over: the summary and the unpacked conference both show two messages for
  // GENERAL, not three.
  dir.write("node/GENERAL/notes.doc", "not a message");
  // The node's own base of TECH: message 3 answers message 2.
  std::vector<testing::Message> own(3);
  for (int i = 0; i < 3; ++i) {
    own[i].number = i + 1;
    own[i].subject = "Tech " + std::to_string(i + 1);
  }
  own[2].reference = 2;
  std::vector<double> index;
  // base_file fills `index` while it lays out the base, so this call has to come before the index
  // is turned into bytes for the .NDX file beside it.
  dir.write("TECHBASE", testing::base_file(testing::base_header(3, 1, 3), own, &index));
  dir.write("TECHBASE.NDX", testing::index_bytes(index));

  // The two conferences get their numbers differently: GENERAL=12 sets the pointer written in the
  // node's record, while the ",1" after the TECH base is the number above which its messages are
  // taken. The node list flag is given as a small "y" on purpose, to see it stored as a capital.
  const ToolRun r = run_tool("kelvarn-node", {"pack",
                                              dir.path("node"),
                                              "--code",
                                              "N1",
                                              "--sysop",
                                              "DEMO SYSOP",
                                              "--tag-line",
                                              "Node one",
                                              "--regional-hub",
                                              "E",
                                              "--node-list",
                                              "y",
                                              "--roster-mark",
                                              "*",
                                              "--export-age",
                                              "30",
                                              "--accepts-files",
                                              "Y",
                                              "--packet-limit",
                                              "500",
                                              "--conf",
                                              "GENERAL=12",
                                              "--conf",
                                              "TECH",
                                              "--base",
                                              "TECH=" + dir.path("TECHBASE") + ",1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("GENERAL  2 messages"), std::string::npos) << r.out;
  // The base holds messages 1 to 3 and the number given is 1, so 2 and 3 go into the packet.
  EXPECT_NE(r.out.find("TECH     2 messages"), std::string::npos) << r.out;

  const std::string in = dir.path("unpacked");
  // The whole list is compared, so an extra member fails the test as well as a missing one.
  // USERS.TXT appears here only as N1.USR, and notes.doc not at all.
  EXPECT_EQ(
      unzip(dir.path("node/N1.OUT"), in),
      (std::vector<std::string>{"GENERAL", "N1.INF", "N1.USR", "NETWORK.LST", "TECH"}));
  const std::string inf = dir.read("unpacked/N1.INF");
  // This has to stop the test on a mismatch: the copy below writes as many bytes as the member
  // holds, and a longer one would run past the end of the record.
  ASSERT_EQ(inf.size(), NodeRecord::kSize);
  NodeRecord own_record;
  std::copy(inf.begin(), inf.end(), own_record.bytes().begin());
  EXPECT_EQ(own_record.bbs_code(), "N1");
  EXPECT_EQ(own_record.sysop(), "DEMO SYSOP");
  EXPECT_EQ(own_record.tag_line(), "Node one");
  EXPECT_EQ(own_record.regional_hub(), 'E');
  EXPECT_EQ(own_record.node_list_flag(), 'Y');
  EXPECT_EQ(own_record.roster_mark(), '*');
  EXPECT_EQ(own_record.export_age_limit(), 30);
  EXPECT_EQ(own_record.accepts_files_flag(), 'Y');
  EXPECT_EQ(own_record.outgoing_packet_limit(), 500);
  EXPECT_EQ(own_record.conference_name(1), "GENERAL");
  // Conference pointers are kept in Microsoft's binary floating-point format, so they are
  // converted before the comparison with 12.
  EXPECT_EQ(mbf_to_number(own_record.conference_pointer(1)), 12);
  EXPECT_EQ(own_record.conference_name(2), "TECH");
  // Only two conferences were named, so the third slot of the record must still be unused.
  EXPECT_TRUE(own_record.conference_free(3));

  // The hub compares fingerprints of upper-case, blank-padded names.
  const std::string users = dir.read("unpacked/N1.USR");
  // Two bytes for each user: two names make four bytes, and the blank line in USERS.TXT adds
  // nothing.
  ASSERT_EQ(users.size(), 4u);
  // The mask keeps the low 16 bits, so a fingerprint of 0x8000 or more still matches if it was
  // read as a negative number.
  EXPECT_EQ(testing::get_int16(users, 0) & 0xFFFF,
            testing::name_crc(padded("JANE CALLER")));
  EXPECT_EQ(testing::get_int16(users, 2) & 0xFFFF,
            testing::name_crc(padded("DEMO SYSOP")));
  EXPECT_EQ(dir.read("unpacked/NETWORK.LST"), std::string(90, 'R'));

  const auto general = split_messages(dir.read("unpacked/GENERAL"));
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(header_text(general[0], 83, 25), padded("First"));
  // Date and time stand side by side in the header, 8 and 5 characters, hence one read of 13.
  EXPECT_EQ(header_text(general[0], 10, 13), "12-01-2608:15");
  // 01.txt has no To: line, and such a message is addressed to ALL.
  EXPECT_EQ(header_text(general[0], 23, 25), padded("ALL"));
  EXPECT_EQ(header_text(general[1], 58, 25), padded("JANE CALLER"));
  // The text starts after the 128-byte header, and each line end of the file becomes the single
  // byte 0xE3: nine characters of text and one mark make the ten compared.
  EXPECT_EQ(general[1].substr(128, 10), "Text two.\xE3");

  // From the base, as a hub exports: above the number given, replies linked by
  // fingerprint.
  const auto tech = split_messages(dir.read("unpacked/TECH"));
  ASSERT_EQ(tech.size(), 2u);
  EXPECT_EQ(header_number(tech[0]), 2);
  EXPECT_EQ(header_number(tech[1]), 3);
  // Message 3 pointed to number 2 in the base. In the packet that link is replaced by the
  // fingerprint of the message it answers, here the first one exported.
  EXPECT_EQ(testing::get_int16(tech[1], 5) & 0xFFFF, testing::fingerprint_of(tech[0]));
}

// Each case pairs a command line with a piece of the error it must give. The same loop checks all
// of them for exit code 2 and for the program's name at the start of the error.
TEST(NodePack, BadInputGetsOneLineAndExitCode2) {
  TempDir dir;
  dir.write("bad/GENERAL/01.TXT", "Subject: no author\n\nText.\n");
  // Thirty letters, five more than the 25 a name field holds.
  dir.write("long/GENERAL/01.TXT", "From: " + std::string(30, 'A') + "\n\nText.\n");
  // This directory exists but has no messages, so the cases that use it fail on their options and
  // not on a missing path.
  fs::create_directories(dir.path("empty"));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"pack", dir.path("empty")}, "pack needs --code CODE"},
      {{"pack", dir.path("nowhere"), "--code", "N1"}, "does not exist"},
      {{"pack", dir.path("bad"), "--code", "N1", "--conf", "GENERAL"},
       "01.TXT: no From: line"},
      {{"pack", dir.path("long"), "--code", "N1", "--conf", "GENERAL"},
       "is longer than 25 characters"},
      {{"pack", dir.path("empty"), "--code", "N1", "--conf", "GENERAL=x"},
       "is not a whole number"},
      {{"pack", dir.path("empty"), "--code", "N1", "--base", "TECH=" + dir.path("none")},
       "does not exist"},
      {{"call", dir.path("none.OUT"), "--in", dir.path("in"), "--", "true"},
       "does not exist"},
      {{"call", dir.path("none.OUT"), "--in", dir.path("in")},
       "one of --device DEVICE, --telnet HOST:PORT or"},
      {{"unpack", dir.path("bad/GENERAL/01.TXT")}, "is not a packet that can be opened"},
  };
  for (const auto& [args, error] : cases) {
    const ToolRun r = run_tool("kelvarn-node", args);
    EXPECT_EQ(r.exit_code, 2) << error << "\n" << r.err;
    EXPECT_NE(r.err.find(error), std::string::npos)
        << "expected: " << error << "\ngot: " << r.err;
    // rfind with position 0 can match only at the very start, so this tests a prefix and not just
    // that the name occurs somewhere.
    EXPECT_EQ(r.err.rfind("kelvarn-node: ", 0), 0u) << r.err;
  }
  // A message file that is refused must not leave a packet behind that a later call could send.
  EXPECT_FALSE(fs::exists(dir.path("bad/N1.OUT")));
}

// The sample hub, a node call through the real door, and the bases afterwards.
class SampleExchange : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so a newly built hub; what one exchange does to the bases
  // can't reach the next test. If this step fails, the test body is not run.
  void SetUp() override {
    const ToolRun r = run_tool("kelvarn-net", {"sample-hub", dir.path()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Writes node/DEMO.OUT, the packet that call() sends, so a test has to run this first.
  ToolRun pack() {
    return run_tool("kelvarn-node",
                    {"pack", dir.path("node"), "--code", "DEMO", "--sysop", "DEMO SYSOP",
                     "--conf", "GENERAL", "--conf", "TECH"});
  }

  // The door as a BBS starts it; `clock` ("2026-12-22 03:00:00") runs it
  // with libfaketime from that moment, `start_after` ("0.5", seconds) only
  // after a pause.
  ToolRun call(const std::string& answer = "N", const std::string& clock = "",
               const std::string& start_after = "") {
    // The options for kelvarn-node end at "--"; what follows is the command that starts the door.
    // The optional wrappers are added in front of the door's program, so their order here is the
    // order in which they run.
    std::vector<std::string> args = {"call",       dir.path("node/DEMO.OUT"),
                                     "--in",       dir.path("node/in"),
                                     "--answer",   answer,
                                     "--door-dir", dir.path("hub/PCB"),
                                     "--console",  dir.path("console.log"),
                                     "--timeout",  "120",
                                     "--"};
    // env sets the variables and then starts the rest of the command, so the false clock holds for
    // the door but not for kelvarn-node, whose own timeout keeps running on real time.
    if (!clock.empty()) {
      args.insert(args.end(), {"env", "LD_PRELOAD=" + testing::faketime_library(),
                               "FAKETIME=@" + clock});
    }
    // The last "sh" fills $0, so "$@" begins with the next word of the command. With "0.5" the
    // shell sleeps half a second and exec then puts the door in its place, leaving no shell
    // between kelvarn-node and the door's exit code.
    if (!start_after.empty())
      args.insert(args.end(),
                  {"sh", "-c", "sleep " + start_after + "; exec \"$@\"", "sh"});
    args.insert(args.end(), {std::string(KELVARN_BUILD_DIR) + "/kelvarn", "NONE",
                             "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\"});
    return run_tool("kelvarn-node", args, "",
                    {{"KELVARN_DRIVES", "C=" + dir.path("hub")}});
  }

  std::string caller_log() { return dir.read("hub/PCB/CALLER"); }

  TempDir dir;
};

TEST_F(SampleExchange, PostedMessagesGoOutAndTheNodesComeInToBasesThatStaySound) {
  // Posted before the call so that the door has it to export; the unpacked answer packet further
  // down must contain it, with the subject in capitals.
  const ToolRun posted =
      run_tool("kelvarn-net",
               {"post", dir.path("hub/NET/TECH"), "--from", "HUB SYSOP", "--to", "ALL",
                "--subject", "Posted by the sysop"},
               "Posted with kelvarn-net.\n");
  ASSERT_EQ(posted.exit_code, 0) << posted.err;
  ASSERT_EQ(pack().exit_code, 0);
  const ToolRun r = call();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << dir.read("console.log");
  EXPECT_NE(r.out.find("Welcome to Kel^Dvarn v4.6, DEMO!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("door exit code: 0"), std::string::npos);

  const std::string log = caller_log();
  for (const char* entry :
       {"Messages Exported from GENERAL   = 2", "Messages Exported from TECH      = 2",
        "Messages Imported from GENERAL   = 2", "Messages Imported from TECH      = 1"}) {
    // Compared as a complete log entry, six leading blanks included, so a change in the log's
    // layout fails here too.
    EXPECT_NE(log.find(testing::log_entry(std::string(6, ' ') + entry)),
              std::string::npos)
        << entry << "\n"
        << log;
  }
  // Reads the answer packet as the node received it, which shows that the post really crossed the
  // line and was not only counted in the log.
  const ToolRun unpacked =
      run_tool("kelvarn-node", {"unpack", "--text", dir.path("node/in/DEMO.IN")});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  EXPECT_NE(unpacked.out.find("subject: POSTED BY THE SYSOP"), std::string::npos)
      << unpacked.out;
  EXPECT_NE(unpacked.out.find("| Posted with kelvarn-net."), std::string::npos);

  // An exchange writes to the bases, so each is checked for soundness afterwards, SYSOPS included,
  // though the node packed nothing for it.
  for (const char* base : {"GENERAL", "TECH", "SYSOPS"}) {
    const ToolRun check = run_tool("kelvarn-net", {"check", dir.path("hub/NET/") + base});
    EXPECT_EQ(check.exit_code, 0) << check.out;
  }
  const ToolRun tech = run_tool("kelvarn-net", {"show", dir.path("hub/NET/TECH")});
  EXPECT_NE(tech.out.find("number: 4, "), std::string::npos);
  EXPECT_NE(tech.out.find("from: DEMO SYSOP, to: BOB BAKER, subject: RE: MODEM SETTINGS"),
            std::string::npos)
      << tech.out;
  // The node's own reply was stored as number 4, and the pointer now stands at 4 too. Export takes
  // what lies above the pointer, so the reply is not handed back to its sender at the next call.
  const ToolRun registry = run_tool("kelvarn-net", {"show", dir.path("hub/NET/BBS.NET")});
  EXPECT_NE(registry.out.find("name: TECH, pointer: 4"), std::string::npos)
      << registry.out;
}

TEST_F(SampleExchange, TheSamePacketAgainAddsNothing) {
  ASSERT_EQ(pack().exit_code, 0);
  ASSERT_EQ(call().exit_code, 0);
  // Taken after the first import. The comparison at the end is over the whole file, so even a
  // changed header in the base would show, not only an added message.
  const std::string before = dir.read("hub/NET/GENERAL");
  const ToolRun again = call();
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(
      caller_log().find(testing::log_entry("      Messages Imported from GENERAL   = 0")),
      std::string::npos)
      << caller_log();
  EXPECT_EQ(dir.read("hub/NET/GENERAL"), before);
  EXPECT_EQ(run_tool("kelvarn-net", {"check", dir.path("hub/NET/GENERAL")}).exit_code, 0);
}

// A door that ends before it takes the packet (here: outside its hours) is
// reported at once, with what it said.
TEST_F(SampleExchange, ADoorThatRefusesEndsTheCall) {
  // The closed hours run from 02:00 to 04:30, and the call below gives the door a clock of 03:00,
  // inside them.
  ASSERT_EQ(run_tool("kelvarn-net", {"global", dir.path("hub/NET/GLOBAL.NET"), "--closed",
                                     "02:00-04:30"})
                .exit_code,
            0);
  ASSERT_EQ(pack().exit_code, 0);
  const auto started = std::chrono::steady_clock::now();
  const ToolRun r = call("N", "2026-12-22 03:00:00");
  // The call's own timeout is 120 seconds. Ending within 20 shows that it noticed the door's exit
  // and did not wait the timeout out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Exit code 1 stands for a call that failed, apart from the 2 for bad input. The door itself
  // ended with 0, so its code alone would not reveal the failure.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Kelvarn Unavailable Between 2:00 and 4:30"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("the door ended (exit code 0) before it took the packet"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("packet sent: no"), std::string::npos);
}

// A door slow to start (a busy machine, a BBS's own wrapper) has not opened its
// line yet, which reads as hung up: the call waits for it all the same.
TEST_F(SampleExchange, ADoorThatOpensItsLineLateIsWaitedFor) {
  ASSERT_EQ(pack().exit_code, 0);
  const ToolRun r = call("N", "", "0.5");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("answer packet received: yes"), std::string::npos) << r.out;
}

// A BBS that serves its callers over the internet hands the door the telnet
// socket: the node calls it with --telnet, and a packet full of 0xFF bytes (the
// telnet escape) crosses both ways byte for byte.
TEST_F(SampleExchange, AWholeExchangeOverATelnetLine) {
  ASSERT_EQ(pack().exit_code, 0);
  // Telnet sends each 0xFF data byte doubled, so this member alone puts 400,000 bytes on the line.
  // An escape lost or left in would change the packet's size or its contents.
  dir.write("node/FF.BIN", std::string(200000, '\xff'));
  // -0 stores the file without compression. Compressed, the run of equal bytes would shrink to
  // almost nothing and hardly any 0xFF would reach the line.
  ASSERT_EQ(
      std::system(("cd '" + dir.path("node") + "' && zip -q -0 DEMO.OUT FF.BIN").c_str()),
      0);
  // Measured after FF.BIN was added, as this is the size the door must report for the packet it
  // received.
  const auto packet_size = std::filesystem::file_size(dir.path("node/DEMO.OUT"));
  int port = 0;
  // The listener is open before the caller starts, so the node's connection has a port to reach
  // even if accept is called later.
  const int listener = tcp_listen_loopback(&port);
  ASSERT_GE(listener, 0);
  ToolRun node;
  // run_tool returns only when the program ends, and this thread still has to accept the
  // connection and start the door. The thread writes `node`, so nothing may read it before the
  // join.
  std::thread caller([&] {
    node =
        run_tool("kelvarn-node",
                 {"call", dir.path("node/DEMO.OUT"), "--in", dir.path("node/in"),
                  "--telnet", "127.0.0.1:" + std::to_string(port), "--timeout", "120"});
  });
  const int line = tcp_accept(listener, 20000);
  ASSERT_GE(line, 0);
  // F_DUPFD returns the lowest free descriptor from 40 up, clear of the standard streams that the
  // child replaces. The door learns the number through KELVARN_COM1.
  const int inherited = fcntl(line, F_DUPFD, 40);  // without close-on-exec
  const pid_t door = fork();
  // The child leaves only through execl or _exit, so it never runs the rest of the test. Exit
  // codes 126 and 127 tell a failed chdir from a program that could not be started.
  if (door == 0) {
    if (chdir(dir.path("hub/PCB").c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    setenv("KELVARN_COM1", ("telnet:fd:" + std::to_string(inherited)).c_str(), 1);
    setenv("KELVARN_DRIVES", ("C=" + dir.path("hub")).c_str(), 1);
    execl((std::string(KELVARN_BUILD_DIR) + "/kelvarn").c_str(), "kelvarn", "NONE",
          "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent gives up its copies of the socket. With one still open here, the connection would
  // outlive the door and the node would not see it close.
  close(inherited);
  close(line);
  close(listener);
  int status = 0;
  waitpid(door, &status, 0);
  caller.join();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(node.exit_code, 0) << node.out << node.err;
  EXPECT_NE(node.out.find("packet sent: yes"), std::string::npos) << node.out;
  EXPECT_NE(node.out.find("answer packet received: yes"), std::string::npos) << node.out;
  const std::string log = caller_log();
  // The logged size must equal the file's size on disk, which it can do only if the telnet escapes
  // were taken out again.
  EXPECT_NE(log.find("Received DEMO.OUT " + std::to_string(packet_size) + " bytes"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Messages Imported from GENERAL"), std::string::npos) << log;
  // unzip -t reads each member and checks its CRC, so this tests the contents of the answer packet
  // and not just its arrival.
  EXPECT_EQ(
      std::system(("unzip -tq '" + dir.path("node/in/DEMO.IN") + "' >/dev/null").c_str()),
      0);
}

// The hub keeps each call's starting point; "Y" at the next call goes back to
// it, so everything above the first call's pointers comes again: the two
// messages of the first answer packet and the two the node sent meanwhile.
TEST_F(SampleExchange, AnsweringYesBringsThePreviousPacketAgain) {
  ASSERT_EQ(pack().exit_code, 0);
  // Reads the log again at each use, so the same helper serves after the first call and after the
  // second.
  const auto logged = [&](const std::string& text) {
    return caller_log().find(testing::log_entry("      " + text)) != std::string::npos;
  };
  const ToolRun first = call("N");
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("re-receive prompt: asked, answered N"), std::string::npos)
      << first.out;
  EXPECT_TRUE(logged("Messages Exported from GENERAL   = 2")) << caller_log();
  const ToolRun again = call("Y");
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("re-receive prompt: asked, answered Y"), std::string::npos)
      << again.out;
  // Two messages from the first answer plus the two the node sent make four; a packet starting at
  // the current pointer would not have them.
  EXPECT_TRUE(logged("Messages Exported from GENERAL   = 4")) << caller_log();
}

// A node on a serial line: the door's line and the node's device are two
// pseudo-terminals joined by the test, as a null-modem cable joins two ports.
TEST(NodeCallDevice, CallThroughASerialDevice) {
  testing::TempHub hub;
  hub.conferences = {{"GENERAL", "C:\\NET\\GENERAL"}};
  hub.install();
  const std::string general = hub.path("NET/GENERAL");
  ASSERT_EQ(run_tool("kelvarn-net", {"newbase", general}).exit_code, 0);
  // In a new base these become messages 1 and 2. The node is added below with its pointer at 1, so
  // only "Two" is left to send.
  for (const char* subject : {"One", "Two"}) {
    ASSERT_EQ(run_tool("kelvarn-net",
                       {"post", general, "--from", "HUB SYSOP", "--subject", subject},
                       "Text.\n")
                  .exit_code,
              0);
  }
  ASSERT_EQ(run_tool("kelvarn-net", {"node", hub.path("NET/BBS.NET"), "add", "N1",
                                     "--conf", "GENERAL=1"})
                .exit_code,
            0);
  TempDir node;
  node.write("GENERAL/1.TXT", "From: NODE SYSOP\nSubject: Up the line\n\nHello.\n");
  ASSERT_EQ(run_tool("kelvarn-node", {"pack", node.path(), "--code", "N1", "--sysop",
                                      "NODE SYSOP", "--conf", "GENERAL"})
                .exit_code,
            0);

  // kelvarn-node opens the slave side by its path as if it were a serial port; the test holds the
  // master and moves the bytes.
  PtyPair cable;
  ASSERT_TRUE(pty_open(&cable));
  testing::DoorProcess door(hub);
  // Set by the test and read by the relay thread, hence atomic.
  std::atomic<bool> done{false};
  // Copies bytes both ways between the door's line and the cable; for end i the other one is 1 -
  // i. It must be running before the call starts, or neither side would hear the other.
  std::thread relay([&] {
    const int ends[2] = {door.line_fd(), cable.master};
    while (!done) {
      pollfd p[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
      // The wait is limited to 20 ms so that the loop looks at `done` again even when the line is
      // silent.
      poll(p, 2, 20);
      for (int i = 0; i < 2; ++i) {
        char buffer[4096];
        const ssize_t n =
            (p[i].revents & POLLIN) ? read(ends[i], buffer, sizeof buffer) : 0;
        // A write may take only part of the buffer, so the rest is offered again until all has
        // gone. The test of `done` lets the thread end even if the other side takes nothing more.
        for (ssize_t sent = 0; n > 0 && sent < n && !done;) {
          const ssize_t w =
              write(ends[1 - i], buffer + sent, static_cast<std::size_t>(n - sent));
          if (w > 0) sent += w;
        }
      }
      // A side that has hung up makes poll return at once with nothing to read. Without this pause
      // the loop would spin at full speed.
      if (!(p[0].revents & POLLIN) && !(p[1].revents & POLLIN)) usleep(5000);
    }
  });
  const ToolRun call =
      run_tool("kelvarn-node", {"call", node.path("N1.OUT"), "--in", node.path("in"),
                                "--device", cable.slave_path, "--timeout", "60"});
  // The order matters from here on. The relay keeps running until the door has ended, so that its
  // last output is still carried off; only then is it stopped and joined. The pty is closed last
  // because the relay uses its master until the join.
  pty_close_slave(&cable);
  door.hang_up();
  const int door_exit = door.wait();
  done = true;
  relay.join();
  pty_close(&cable);

  EXPECT_EQ(call.exit_code, 0) << call.out << call.err << door.local_console();
  EXPECT_EQ(door_exit, 0);
  EXPECT_NE(call.out.find("answer packet received: yes"), std::string::npos) << call.out;
  const auto members = unzip(node.path("in/N1.IN"), node.path("unpacked"));
  ASSERT_NE(std::find(members.begin(), members.end(), "GENERAL"), members.end());
  const auto exported = split_messages(node.read("unpacked/GENERAL"));
  // Only the message above pointer 1 may be in the packet, and the node's own message must not
  // come back with it.
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(header_text(exported[0], 83, 25), padded("TWO"));
  EXPECT_NE(hub.read("PCB/CALLER").find("Messages Imported from GENERAL   = 1"),
            std::string::npos);
  EXPECT_EQ(run_tool("kelvarn-net", {"check", general}).exit_code, 0);
}

}  // namespace
}  // namespace kelvarn

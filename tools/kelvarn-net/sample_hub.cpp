// The bundled sample hub: a small hub with three conferences, a few registered
// nodes and some messages, and the directory of one node that can call it, all
// written from the descriptions below. `make demo` runs an exchange with it.
//
//   DIR/hub       the hub's drive C: PCB (the BBS), NET (network files and
//                 message bases, NET/WORK, NET/SEND), PKZIP, ROSTER
//   DIR/node      the calling node DEMO: its users, its roster and the
//                 messages it sends (GENERAL/*.TXT, TECH/*.TXT); its answer
//                 packet lands in DIR/node/in
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exchange/roster.h"
#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "netfiles/node_record.h"
#include "runtime/board_settings.h"
#include "runtime/clock_text.h"
#include "runtime/pcboard_sys.h"
#include "runtime/user_record.h"
#include "support/mbf.h"
#include "support/record_fields.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

// PCBOARD.SYS and USERS fields the door reads but has no writer for.
constexpr std::size_t kSysFirstNameAt = 25, kSysFirstNameWidth = 15;
constexpr std::size_t kSysFullNameAt = 84, kSysFullNameWidth = 25;
constexpr std::size_t kSysNodeNumberAt = 111;
constexpr std::size_t kSysCommPortAt = 125;
constexpr std::size_t kUserNameAt = 0, kUserNameWidth = 25;

struct SampleConference {
  const char* name;
  const char* base;  // below the hub's NET directory
  char exchange;
  char origin;
};

constexpr SampleConference kConferences[] = {
    {"GENERAL", "GENERAL", 'Y', 'N'},
    {"TECH", "TECH", 'Y', 'N'},
    {"SYSOPS", "SYSOPS", 'Y', ' '},
};

struct SampleNode {
  const char* code;
  const char* sysop;
  const char* tag_line;
  std::vector<const char*> conferences;
  double pointer;  // the same in every conference it carries
};

// DEMO has had the first message of each of its conferences already, so its
// call brings it the newer ones.
const std::vector<SampleNode> kNodes = {
    {"DEMO",
     "DEMO SYSOP",
     "Demo BBS - the node of the first exchange",
     {"GENERAL", "TECH"},
     1},
    {"ALPHA", "ALICE ADAMS", "Alpha Board, Springfield", {"GENERAL", "SYSOPS"}, 3},
    {"BRAVO", "BOB BAKER", "Bravo's Basement BBS", {"GENERAL", "TECH", "SYSOPS"}, 2},
};

struct SampleMessage {
  const char* conference;
  const char* from;
  const char* to;
  const char* subject;
  double reply;
  const char* text;
};

const std::vector<SampleMessage> kHubMessages = {
    {"GENERAL", "HUB SYSOP", "ALL", "Welcome to the network", 0,
     "Welcome, everyone. This conference is carried by every node.\n"
     "Mail you leave here reaches the whole network.\n"},
    {"GENERAL", "ALICE ADAMS", "HUB SYSOP", "Re: Welcome", 1,
     "Thanks! Alpha Board is on line every night.\n"},
    {"GENERAL", "BOB BAKER", "ALL", "Meeting next month", 0,
     "Who is coming to the sysop meeting on the 15th?\n"},
    {"TECH", "BOB BAKER", "ALL", "Modem settings", 0,
     "My 14400 modem drops the line at the end of a ZMODEM transfer.\n"
     "Does anyone know which register to change?\n"},
    {"TECH", "HUB SYSOP", "BOB BAKER", "Re: Modem settings", 1,
     "Try S10=20 for a longer carrier loss delay.\n"},
    {"SYSOPS", "HUB SYSOP", "ALL", "New nodes", 0, "Please welcome the DEMO node.\n"},
};

const std::map<std::string, std::string> kNodeMessages = {
    {"GENERAL/01-HELLO.TXT",
     "From: DEMO SYSOP\nTo: ALL\nSubject: Hello from Demo BBS\n\n"
     "Demo BBS joins the network today.\nGreetings to all nodes!\n"},
    {"GENERAL/02-MEETING.TXT",
     "From: JANE CALLER\nTo: BOB BAKER\nSubject: Re: Meeting next month\n\n"
     "Count me in for the 15th.\n"},
    {"TECH/01-ZMODEM.TXT",
     "From: DEMO SYSOP\nTo: BOB BAKER\nSubject: Re: Modem settings\n\n"
     "Also check that hardware flow control is on.\n"},
};

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  replace_file(path.string(), bytes);
}

template <typename Record>
std::string bytes_of(const Record& record) {
  return std::string(record.bytes().begin(), record.bytes().end());
}

std::string pcboard_sys() {
  PcboardSys s;
  s.blank_from(0);
  s.set_display_flag("-1");
  s.set_printer_flag(" 0");
  s.set_page_bell_flag(" 0");
  s.set_caller_alarm_flag(" 0");
  s.set_sysop_flag(' ');
  s.set_graphics_mode('N');
  s.set_dte_speed("38400");
  s.set_connect_speed("38400");
  s.set_user_record(1);
  set_field_text(s.bytes().data(), kSysFirstNameAt, kSysFirstNameWidth, "DEMO");
  s.set_logon_minute(minutes_of_day());
  s.set_earlier_minutes(0);
  s.set_logon_time(time_text());
  s.set_time_allowed(120);
  s.set_conference(0);
  s.set_add_minutes(0);
  s.set_credit_minutes(0);
  set_field_text(s.bytes().data(), kSysFullNameAt, kSysFullNameWidth, "DEMO SYSOP");
  s.set_minutes_left(120);
  s.bytes()[kSysNodeNumberAt] = 1;
  s.bytes()[kSysCommPortAt] = '1';
  return bytes_of(s);
}

// PCBOARD.DAT: one value per line; the lines the door reads, the rest empty.
std::string pcboard_dat() {
  const std::map<int, std::string> lines = {
      {1, kPcboardVersionLine},
      {2, "HUB SYSOP"},         // the host sysop
      {29, "C:\\PCB\\USERS"},   // the USERS file
      {30, "C:\\PCB\\CALLER"},  // the caller log
      {52, "COM1"},             // the caller's port
      {89, "0"},                // keyboard time-out: none
      {90, "0"},                // not a multi-node host
      {91, "1"},                // node text
      {96, ".ZIP"},             // archive extension
      {110, "40"},              // colour: background
      {111, "37"},              // colour: foreground
      {112, "0"},               // no timed event
      {113, "00:00"},
      {114, "0"},
      {116, "0"},
      {119, "1"},  // printer LPT1
  };
  std::string out;
  for (int n = 1; n <= 120; ++n) {
    const auto it = lines.find(n);
    out += (it == lines.end() ? "" : it->second) + "\r\n";
  }
  return out;
}

std::string users_file() {
  UserRecord u;
  u.bytes().fill(' ');
  set_field_text(u.bytes().data(), kUserNameAt, kUserNameWidth, "DEMO SYSOP");
  u.set_last_date(date_code());
  u.set_last_time(time_text());
  u.set_minutes_today(0);
  return bytes_of(u);
}

std::string global_net() {
  NetSettings s;
  s.set_sysop_name("HUB SYSOP");
  s.set_hub_code("HUB");
  s.set_work_directory("C:\\NET\\WORK\\");
  s.set_file_send_directory("C:\\NET\\SEND\\");
  s.set_verification_flag('Y');
  s.set_import_age_limit(0);
  s.set_incoming_files_flag('N');
  s.set_incoming_packet_limit(0);
  s.set_closed_window(0, 0, 0, 0);
  s.set_tag_line("Kelvarn Sample Hub - home of the first exchange");
  return bytes_of(s);
}

std::string conf_net() {
  std::string out;
  for (const auto& c : kConferences) {
    ConferenceEntry e;
    e.set_name(c.name);
    e.set_base_path(std::string("C:\\NET\\") + c.base);
    e.set_exchange_flag(c.exchange);
    e.set_origin_flag(c.origin);
    out += bytes_of(e);
  }
  return out;
}

std::string bbs_net() {
  std::string out;
  for (const auto& n : kNodes) {
    NodeRecord r;
    r.set_bbs_code(n.code);
    r.set_sysop(n.sysop);
    r.set_tag_line(n.tag_line);
    r.set_regional_hub(' ');
    r.set_last_sent("");
    for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) r.free_conference(i);
    for (std::size_t i = 0; i < n.conferences.size(); ++i) {
      r.set_conference_name(i + 1, n.conferences[i]);
      r.set_conference_pointer(i + 1, number_to_mbf(n.pointer));
    }
    out += bytes_of(r);
  }
  return out;
}

std::string roster_entry(const char* hub, const char* node, const char* tag_line) {
  RosterEntry e;
  e.set_hub_code(hub);
  e.set_node_code(node);
  e.set_tag_line(tag_line);
  e.set_last_call(date_code());
  e.set_regional_hub(' ');
  e.set_roster_mark(' ');
  e.set_filler();
  return bytes_of(e);
}

}  // namespace

// The BBS's own files for a trial caller, as the BBS leaves them when it runs
// the door: PCBOARD.SYS (caller DEMO SYSOP on line at 38400), PCBOARD.DAT
// (USERS and the caller log in C:\PCB) and USERS.
void write_bbs_files(const fs::path& dir) {
  std::error_code error;
  for (const char* name : {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"}) {
    if (fs::exists(dir / name, error))
      throw ToolError((dir / name).string() + " exists already");
  }
  fs::create_directories(dir, error);
  if (error) throw ToolError("cannot create " + dir.string() + ": " + error.message());
  write(dir / "PCBOARD.SYS", pcboard_sys());
  write(dir / "PCBOARD.DAT", pcboard_dat());
  write(dir / "USERS", users_file());
}

int sample_hub_command(const Words& words) {
  const ToolArgs args(words, {{"bbs-files", false}});
  const fs::path dir = fs::absolute(args.word(0, "DIR to write the sample hub into"));
  args.at_most(1);
  if (args.has("bbs-files")) {
    write_bbs_files(dir);
    std::printf("%s: PCBOARD.SYS, PCBOARD.DAT and USERS of a trial caller, DEMO SYSOP\n",
                dir.string().c_str());
    return 0;
  }
  std::error_code error;
  if (fs::exists(dir / "hub", error) || fs::exists(dir / "node", error)) {
    throw ToolError((dir / "hub").string() + " or " + (dir / "node").string() +
                    " exists already");
  }
  const fs::path hub = dir / "hub";
  for (const char* sub : {"PCB", "NET/WORK", "NET/SEND", "PKZIP", "ROSTER"}) {
    fs::create_directories(hub / sub, error);
    if (error)
      throw ToolError("cannot create " + (hub / sub).string() + ": " + error.message());
  }
  write_bbs_files(hub / "PCB");
  write(hub / "PCB/CALLER", "");
  write(hub / "NET/GLOBAL.NET", global_net());
  write(hub / "NET/CONF.NET", conf_net());
  write(hub / "NET/BBS.NET", bbs_net());
  write(hub / "ROSTER/NETWORK.LST", roster_entry("HUB", "ALPHA", kNodes[1].tag_line) +
                                        roster_entry("HUB", "BRAVO", kNodes[2].tag_line));
  for (const auto& c : kConferences) create_base((hub / "NET" / c.base).string(), 256);
  for (const auto& m : kHubMessages) {
    MessageText text;
    text.from = m.from;
    text.to = m.to;
    text.subject = m.subject;
    text.reference = m.reply;
    text.date = date_text();
    text.time = time_text();
    text.body = m.text;
    post_message((hub / "NET" / m.conference).string(), text);
  }

  const fs::path node = dir / "node";
  fs::create_directories(node / "in", error);
  write(node / "USERS.TXT", "DEMO SYSOP\nJANE CALLER\n");
  write(node / "NETWORK.LST", roster_entry("OTHERHUB", "CHARLIE", "Charlie's Corner"));
  for (const auto& [name, text] : kNodeMessages) write(node / name, text);

  std::printf(
      "Sample hub written to %s\n"
      "  %s/PCB   the BBS: PCBOARD.SYS, PCBOARD.DAT, USERS, CALLER (the caller log)\n"
      "  %s/NET   GLOBAL.NET, CONF.NET, BBS.NET, the bases GENERAL, TECH, SYSOPS\n"
      "  %s/ROSTER/NETWORK.LST\n"
      "The node DEMO: %s (USERS.TXT, NETWORK.LST, GENERAL/*.TXT, TECH/*.TXT)\n"
      "The door sees the hub as drive C: KELVARN_DRIVES=C=%s\n",
      hub.c_str(), hub.c_str(), hub.c_str(), hub.c_str(), node.c_str(), hub.c_str());
  return 0;
}

}  // namespace kelvarn

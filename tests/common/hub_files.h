// Fixture writers for the files of a hub: PCBOARD.SYS, PCBOARD.DAT, the USERS
// file, GLOBAL.NET and CONF.NET, as the BBS and the network programs leave them,
// and a temporary hub tree mapped as drive C.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::testing {

// Byte helpers for fixtures and checks (little-endian, counted strings).
void put_int16(std::string& bytes, std::size_t at, int value);
void put_int32(std::string& bytes, std::size_t at, std::int32_t value);
int get_int16(std::string_view bytes, std::size_t at);
void put_text(std::string& bytes, std::size_t at, std::size_t width,
              std::string_view text);
void put_counted(std::string& bytes, std::size_t at, std::size_t max,
                 std::string_view text);

// The caller as the BBS writes him into PCBOARD.SYS.
struct Caller {
  std::string full_name = "SAMPLE CALLER";
  std::string first_name = "SAMPLE";
  std::string connect_speed = "38400";  // "Local" makes a local login
  int user_record = 1;                  // 0 writes "  " (no caller)
  int logon_minute = 2 * 60;            // 02:00
  std::string logon_time = "02:00";
  int time_allowed = 60;
  int node_number = 1;
  char graphics_mode = 'N';
};
// 128 bytes. Ranges the door does not interpret hold distinct filler bytes so a
// test can see that they are written back as read.
std::string pcboard_sys(const Caller& caller);

// PCBOARD.DAT of 120 lines; lines not named here are empty.
struct Board {
  std::string users_path = "C:\\PCB\\USERS";
  std::string caller_log_path = "C:\\PCB\\CALLER";
  bool network_node = false;
  std::string node_text = "1";
  bool event_enabled = false;
  std::string event_time = "00:00";
  int event_guard = 0;
  bool event_slides = false;
  std::map<int, std::string> lines;  // any other line by number, counted from 1
};
std::string pcboard_dat(const Board& board);

// One 400-byte USERS record. Unnamed bytes hold a filler pattern.
std::string user_record(std::string_view name, std::string_view last_date,
                        int minutes_today);

// GLOBAL.NET. Bytes the door does not read hold a filler pattern.
struct GlobalNet {
  std::string sysop_name = "HUB SYSOP";
  std::string hub_code = "HUB";
  std::string work_directory = "C:\\NET\\WORK\\";
  std::string file_send_directory = "C:\\NET\\SEND\\";
  char verification = 'N';
  int import_age_limit = 0;
  char incoming_files = 'N';
  std::int32_t packet_limit = 0;
  int closed_from_hour = 0, closed_from_minute = 0;
  int closed_until_hour = 0, closed_until_minute = 0;
  std::string tag_line = "The hub of the network";
};
std::string global_net(const GlobalNet& settings);

struct Conference {
  std::string name;
  std::string base_path;
  char exchange = 'Y';
  char origin = 'N';
};
std::string conf_net(const std::vector<Conference>& conferences);

// One 64-byte caller-log entry: the text blank padded to 62, then CR LF.
std::string log_entry(std::string_view text);

// A hub in a fresh temp dir, removed again by the destructor:
//   PCB     system dir: PCBOARD.SYS, PCBOARD.DAT, USERS, CALLER (the log)
//   NET     network dir: GLOBAL.NET, CONF.NET; NET/WORK (work dir), NET/SEND
//   PKZIP, ROSTER
// install() writes every file from the fixtures below; tests change a fixture
// and call install() again, or write a file themselves.
class TempHub {
 public:
  TempHub();
  ~TempHub();
  TempHub(const TempHub&) = delete;
  TempHub& operator=(const TempHub&) = delete;

  Caller caller;
  Board board;
  GlobalNet net;
  std::vector<Conference> conferences;
  std::vector<std::string> users;  // records of the USERS file, in order

  void install() const;

  const std::string& root() const { return root_; }
  std::string drives() const { return "C=" + root_; }
  // Host path of a name below the root, written with '/' ("PCB/USERS").
  std::string path(std::string_view below_root) const;
  void write(std::string_view below_root, std::string_view bytes) const;
  std::string read(std::string_view below_root) const;
  bool exists(std::string_view below_root) const;
  void remove(std::string_view below_root) const;

 private:
  std::string root_;
};

}  // namespace kelvarn::testing

/*
 * Builds the fixture files in memory as byte strings, and TempHub writes them into a temporary
 * directory tree. The record builders start from a string of the full record size and then
 * overwrite known offsets with the put helpers, which do not lengthen it, so size comes first and
 * fields second. The TempHub constructor makes only the directories and the default user records.
 * install() turns the fixture members, as they stand at that moment, into files, so a change to a
 * member reaches the disk only with the next install().
 */
#include "tests/common/hub_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvarn::testing {

namespace fs = std::filesystem;

// Stores the low 16 bits, low byte first: 300 (0x012C) becomes 2C 01, and -1 becomes FF FF. Higher
// bits are dropped silently. Both bytes must already exist in the string.
void put_int16(std::string& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Shifting the unsigned form keeps the two's complement pattern of a negative value: -2 is stored
// as FE FF FF FF.
void put_int32(std::string& bytes, std::size_t at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int get_int16(std::string_view bytes, std::size_t at) {
  // The bytes go through unsigned char so that one above 7F does not spread its sign over the
  // other half.
  auto v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  // The narrowing brings the sign back: FE FF is joined to 0xFFFE and returned as -2.
  return static_cast<std::int16_t>(v);
}

// Writes exactly width bytes: longer text is cut, shorter text is padded with blanks, so nothing
// of the filler stays in the field.
void put_text(std::string& bytes, std::size_t at, std::size_t width,
              std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? text[i] : ' ';
}

// The field takes max + 1 bytes, the count first. Bytes behind a short text keep what was there:
// "HUB" with max 8 writes 3 and the letters and leaves five filler bytes, so a reader has to go by
// the count.
void put_counted(std::string& bytes, std::size_t at, std::size_t max,
                 std::string_view text) {
  // Cut before the count is stored, so that count and text agree and the next field is not
  // overwritten.
  text = text.substr(0, max);
  bytes[at] = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

// Distinct filler for bytes that the door must carry over untouched.
static std::string filler(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  // The seed shifts where the alphabet starts: seed 0 begins with 'a', seed 3 with 'd', seed 7
  // with 'h'. The pattern repeats after 26 bytes.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i + seed) % 26);
  return bytes;
}

std::string pcboard_sys(const Caller& c) {
  std::string s = filler(128, 0);
  put_text(s, 0, 2, "-1");  // display_flag: caller output shown locally
  put_text(s, 2, 2, " 0");  // printer_flag
  put_text(s, 4, 2, " 0");  // page_bell_flag
  put_text(s, 6, 2, " 0");  // caller_alarm_flag
  s[8] = ' ';               // sysop_flag
  s[11] = c.graphics_mode;
  put_text(s, 13, 5, "38400");
  put_text(s, 18, 5, c.connect_speed);
  // The two blanks are not a stored zero: read as an int16 they give 0x2020, which is 8224.
  if (c.user_record == 0) {
    put_text(s, 23, 2, "  ");
  } else {
    put_int16(s, 23, c.user_record);
  }
  put_text(s, 25, 15, c.first_name);
  put_int16(s, 52, c.logon_minute);
  put_int16(s, 54, 0);  // earlier_minutes
  put_text(s, 56, 5, c.logon_time);
  put_int16(s, 61, c.time_allowed);
  s[65] = 0;            // conference
  put_int16(s, 76, 0);  // add_minutes
  put_int16(s, 78, 0);  // credit_minutes
  put_text(s, 84, 25, c.full_name);
  // The same value as at offset 61; both places are filled from one member so that they cannot
  // disagree.
  put_int16(s, 109, c.time_allowed);
  s[111] = static_cast<char>(c.node_number);
  s[125] = '1';  // comm_port
  return s;
}

std::string pcboard_dat(const Board& b) {
  std::map<int, std::string> lines = {
      {1, "*** PCBoard Version 14.0 data file ***"},
      {2, "HUB SYSOP"},
      {29, b.users_path},
      {30, b.caller_log_path},
      {52, "COM1"},
      {89, "0"},
      {90, b.network_node ? "-1" : "0"},
      {91, b.node_text},
      {96, ".ZIP"},
      {110, "40"},
      {111, "37"},
      {112, b.event_enabled ? "-1" : "0"},
      {113, b.event_time},
      {114, std::to_string(b.event_guard)},
      {116, b.event_slides ? "-1" : "0"},
      {119, "1"},
  };
  // Applied after the table so that a test's own line replaces a default or a value derived from
  // the board. Numbers outside 1 to 120 are accepted here but not written.
  for (const auto& [number, text] : b.lines) lines[number] = text;
  std::string out;
  // Indexing the map creates an empty string for a number that has no entry, which gives the blank
  // lines and keeps the others at their positions.
  for (int n = 1; n <= 120; ++n) out += lines[n] + "\r\n";
  return out;
}

std::string user_record(std::string_view name, std::string_view last_date,
                        int minutes_today) {
  std::string r = filler(400, 7);
  put_text(r, 0, 25, name);
  put_text(r, 87, 6, last_date);
  put_text(r, 93, 5, "01:00");
  r[110] = 23;  // page_length
  put_int16(r, 183, minutes_today);
  return r;
}

// A counted field ends at its offset plus 1 plus its maximum: the send directory at 87 with 78
// characters ends just before verification at 166. Texts over the maximum are cut without an
// error.
std::string global_net(const GlobalNet& g) {
  std::string s = filler(498, 3);
  put_counted(s, 0, 25, g.sysop_name);
  put_counted(s, 26, 8, g.hub_code);
  put_counted(s, 61, 25, g.work_directory);
  put_counted(s, 87, 78, g.file_send_directory);
  s[166] = g.verification;
  put_int16(s, 167, g.import_age_limit);
  s[169] = g.incoming_files;
  put_int32(s, 170, g.packet_limit);
  put_int16(s, 174, g.closed_from_hour);
  put_int16(s, 176, g.closed_from_minute);
  put_int16(s, 178, g.closed_until_hour);
  put_int16(s, 180, g.closed_until_minute);
  put_counted(s, 182, 60, g.tag_line);
  return s;
}

std::string conf_net(const std::vector<Conference>& conferences) {
  std::string out;
  for (const auto& c : conferences) {
    // Zeros rather than filler, so bytes without a field read 0. The path at 9 takes 1 + 46 bytes,
    // which puts exchange at 56.
    std::string r(70, '\0');
    put_counted(r, 0, 8, c.name);
    put_counted(r, 9, 46, c.base_path);
    r[56] = c.exchange;
    r[64] = c.origin;
    out += r;
  }
  return out;
}

std::string log_entry(std::string_view text) {
  std::string entry(text.substr(0, 62));
  // Together with the cut above, this makes the text part exactly 62 bytes, so entry n, counted
  // from 0, starts at 64 * n.
  entry.resize(62, ' ');
  return entry + "\r\n";
}

TempHub::TempHub() {
  std::string pattern = (fs::temp_directory_path() / "kelvarn-hub-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so the buffer must be writable and
  // holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Set before the loop, because path() builds on it.
  root_ = pattern;
  for (const char* dir : {"PCB", "NET", "NET/WORK", "NET/SEND", "PKZIP", "ROSTER"}) {
    fs::create_directories(path(dir));
  }
  users = {user_record("SAMPLE CALLER", "261221", 10), user_record("SYSOP", "261221", 0)};
}

// A test may have taken rights away from the root, so the owner's are added back before deletion.
// The error_code overloads keep file system errors from throwing out of the destructor.
TempHub::~TempHub() {
  std::error_code ignored;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void TempHub::install() const {
  write("PCB/PCBOARD.SYS", pcboard_sys(caller));
  write("PCB/PCBOARD.DAT", pcboard_dat(board));
  std::string all;
  // Records are joined without a separator, so each must be exactly 400 bytes or the ones behind
  // it shift.
  for (const auto& record : users) all += record;
  write("PCB/USERS", all);
  write("NET/GLOBAL.NET", global_net(net));
  write("NET/CONF.NET", conf_net(conferences));
}

std::string TempHub::path(std::string_view below_root) const {
  return root_ + "/" + std::string(below_root);
}

// Replaces the whole file. The directory must exist already; it is not created here.
void TempHub::write(std::string_view below_root, std::string_view bytes) const {
  std::ofstream out(path(below_root), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path(below_root));
}

// A missing file reads as an empty string, just like an empty one; exists() tells them apart.
std::string TempHub::read(std::string_view below_root) const {
  std::ifstream in(path(below_root), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempHub::exists(std::string_view below_root) const {
  return fs::exists(path(below_root));
}

// Removing a name that does not exist is no error, but other failures throw.
void TempHub::remove(std::string_view below_root) const {
  fs::remove(path(below_root));
}

}  // namespace kelvarn::testing

// ZMODEM file transfers on a line, in process: what the door and the node tool
// use to send and receive files.
//
// The sender offers each file by name and size, always as binary, whatever
// conversion the receiver asks for. It sends CRC-32 frames when the receiver can
// take them and CRC-16 otherwise, in subpackets of up to 8 KB, and escapes every
// control character when the receiver asks. It honours the receiver's stated
// buffer (a ZCRCW and a wait for the ZACK every buffer-full) and, for a
// receiver that cannot overlap its I/O or is not full duplex, waits for the ZACK
// of every subpacket; otherwise it streams, looking at the back channel between
// subpackets. A ZRPOS moves it to the asked position; one past the end of the
// file (the receiver holds another, larger file) ends the session as failed.
//
// The receiver states its buffer and abilities in ZRINIT, reduces an offered
// name to its last path component and takes it only when that is a plain DOS
// file name (else ZSKIP), replaces an existing file of that name in its
// directory, ignores conversion flags (ZCNL and the like: every file is
// binary), and answers damage and gaps with ZRPOS at the last good byte. A file
// larger than the bound ends the session. An incomplete file is deleted. While
// data streams in, it sends a sign of life every so often, for a sender that
// waits for the answer to its end of file while the line still holds the data.
//
// Both sides end with ZFIN, ZFIN and "OO". Five CANs from the other side end
// the session at once; a session that fails sends its own CANs. A wait for the
// other side lasts `timeout_ms`; after `max_errors` time-outs or damaged frames
// in a row the session gives up. A lost line ends it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::zmodem {

// The line the transfer runs on.
class Line {
 public:
  virtual ~Line() = default;
  // Waits up to timeout_ms (0: just looks) for bytes. Returns the count read,
  // 0 after the time-out, -1 when the line is gone.
  virtual long read(std::uint8_t* buf, std::size_t size, int timeout_ms) = 0;
  // Writes all of it, waiting for room. False when the line is gone.
  virtual bool write(const std::uint8_t* bytes, std::size_t size) = 0;
  // Puts the line's own settings back where the other end may have changed
  // them (both ends of a pseudo-terminal share one set, and lrzsz's programs
  // set theirs as they start). Called as each file's data begins.
  virtual void reclaim_settings() {}
  // Bytes read past the end of the session (what the other side sent after
  // it), handed back for whoever reads the line next.
  virtual void unread(const std::uint8_t* bytes, std::size_t size) {
    (void)bytes;
    (void)size;
  }
};

struct Progress {
  std::string name;
  std::uint64_t bytes = 0;  // the position in the file
  std::uint64_t size = 0;   // as offered; 0 when unknown
  double seconds = 0;       // since the file was offered
  bool done = false;        // the last report of the file
};

// Where a file being received stands, as told after each write and at its close.
enum class FileState { writing, whole, deleted };

struct Options {
  // Sender: 1024 to 8192, cut to the receiver's buffer. 4 KB keeps lrzsz's rz
  // on a pseudo-terminal fed best (about a fifth faster than 8 KB).
  std::size_t subpacket_size = 4096;
  bool crc32 = true;              // CRC-32 frames where the other side can
  bool escape_controls = false;   // ask the other side to escape control characters
  std::uint32_t buffer_size = 0;  // receiver: stated buffer, 0 for streaming
  bool overlapped_io = true;      // receiver: states CANOVIO and CANFDX
  int timeout_ms = 10000;
  // Receiver: while a frame streams in, a sign of life (a byte that starts no
  // header) when nothing went back for this long (0: never). A sender far
  // ahead of a slow line's buffers sent its ZEOF long before it arrives, and
  // gives up when the other side stays silent too long.
  int keepalive_ms = 10000;
  int max_errors = 10;
  std::uint64_t max_file_size = 0;  // receiver: larger files end the session; 0 no bound
  std::function<void(const Progress&)> progress;  // a few times a second and at the end
  // Asked at every subpacket; false cancels the session (the sysop's abort).
  std::function<bool()> carry_on;
  // Receiver: told each file's stored name and offered size (0 when the
  // sender gave none) once the file is made and asked for, before any of its
  // data is taken in.
  std::function<void(const std::string& name, std::uint64_t size)> file_started;
  // Receiver: told, after each write of that file's data, how many of its
  // bytes are on the disk (writing), and at its close whether it came whole
  // or was cut short and deleted. The bytes on the disk are final: the file
  // only grows, from its first byte on, until it is closed.
  std::function<void(std::uint64_t on_disk, FileState state)> file_written;
};

struct FileReport {
  std::string name;  // as stored (receiver) or offered (sender)
  std::uint64_t bytes = 0;
  double seconds = 0;
  bool complete = false;
};

struct Result {
  bool ok = false;    // every file went across and the session ended in order
  std::string error;  // why not, in a few words
  std::vector<FileReport> files;
};

struct SendItem {
  std::string path;  // the file to read (a DOS name or a host path)
  std::string name;  // the name offered
};

Result send_files(Line& line, const std::vector<SendItem>& files, const Options& options);

// Receives into `directory` (a DOS name or host path) until the sender ends.
Result receive_files(Line& line, std::string_view directory, const Options& options);

// The name a received file is stored under: the last component of the offered
// name (after '/', '\' or ':'); empty when that is not a plain DOS file name.
std::string stored_name(std::string_view offered);

}  // namespace kelvarn::zmodem

// ZMODEM on the wire: frame types, the header's four bytes, and the encoder of
// headers and data subpackets.
//
// A header is a type and four bytes (a file position, little-endian, or the
// flags ZF3..ZF0 in the same four places). It travels in hex ("**" ZDLE 'B',
// hex digits, CR LF and an XON), in binary with CRC-16 ('*' ZDLE 'A') or in
// binary with CRC-32 ('*' ZDLE 'C'). A data subpacket is the escaped data, ZDLE
// and the end type, then the escaped CRC of the data and the end type.
// Escaping turns a byte into ZDLE and the byte exclusive-or 0x40: always ZDLE,
// DLE, XON and XOFF (also with bit 7 set) and a CR after '@'; every control
// character (0-31 and 128-159) when the peer asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvarn::zmodem {

inline constexpr std::uint8_t kZpad = '*';
inline constexpr std::uint8_t kZdle = 0x18;  // also CAN
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::size_t kMaxSubpacket = 8192;

enum FrameType : std::uint8_t {
  kZrqinit = 0,
  kZrinit = 1,
  kZsinit = 2,
  kZack = 3,
  kZfile = 4,
  kZskip = 5,
  kZnak = 6,
  kZabort = 7,
  kZfin = 8,
  kZrpos = 9,
  kZdata = 10,
  kZeof = 11,
  kZferr = 12,
  kZcrc = 13,
  kZchallenge = 14,
  kZcompl = 15,
  kZcan = 16,
  kZfreecnt = 17,
  kZcommand = 18,
  kZstderr = 19,
};

// Subpacket ends: what follows and whether the receiver answers.
enum SubpacketEnd : std::uint8_t {
  kZcrce = 'h',  // frame ends, a header follows
  kZcrcg = 'i',  // frame goes on, no answer
  kZcrcq = 'j',  // frame goes on, ZACK expected
  kZcrcw = 'k',  // frame ends, ZACK expected
};

// ZRINIT's ZF0: what the receiver can do.
inline constexpr std::uint8_t kCanFdx = 0x01;   // full duplex
inline constexpr std::uint8_t kCanOvio = 0x02;  // receives while it writes to disk
inline constexpr std::uint8_t kCanBrk = 0x04;
inline constexpr std::uint8_t kCanFc32 = 0x20;  // CRC-32 frames
inline constexpr std::uint8_t kEscCtl = 0x40;   // wants every control character escaped
// ZSINIT's ZF0: the sender wants control characters escaped.
inline constexpr std::uint8_t kTescCtl = 0x40;
// ZFILE's ZF0: the sender's conversion wish.
inline constexpr std::uint8_t kZcbin = 1;
inline constexpr std::uint8_t kZcnl = 2;
inline constexpr std::uint8_t kZcresum = 3;

enum class HeaderStyle : std::uint8_t { hex, bin16, bin32 };

struct Header {
  std::uint8_t type = 0;
  std::uint8_t bytes[4] = {0, 0, 0, 0};  // ZP0..ZP3; ZF0 is bytes[3]

  static Header at(std::uint8_t type, std::uint32_t position);
  static Header flags(std::uint8_t type, std::uint8_t f0, std::uint8_t f1 = 0);
  std::uint32_t position() const;
  std::uint8_t f0() const { return bytes[3]; }
  std::uint8_t f1() const { return bytes[2]; }
};

// Builds what goes on the line. The escaping is the peer's choice, so it is
// a setting of the encoder; the encoder remembers the last byte it put out for
// the "CR after @" rule.
class Encoder {
 public:
  void set_escape_controls(bool on) { escape_controls_ = on; }
  bool escape_controls() const { return escape_controls_; }

  void header(std::string& out, HeaderStyle style, const Header& header);
  // `crc32` selects the subpacket's CRC; a ZCRCW end is followed by an XON.
  void subpacket(std::string& out, const std::uint8_t* data, std::size_t size,
                 SubpacketEnd end, bool crc32);

 private:
  void put(std::string& out, std::uint8_t byte);
  void put_run(std::string& out, const std::uint8_t* bytes, std::size_t size);

  bool escape_controls_ = false;
  std::uint8_t last_ = 0;
};

}  // namespace kelvarn::zmodem

// The receiving half of the wire format: bytes from the line in, headers and
// data subpackets out, one at a time, however the bytes are split.
//
// Outside a frame the decoder hunts for a header and skips everything else
// (text, a lone "OO", line noise). A header of a type that carries data
// (ZSINIT, ZFILE, ZDATA, ZCOMMAND) is followed by subpackets, checked with the
// header's CRC (after a hex header, past its CR LF); after a subpacket ending ZCRCE or
// ZCRCW the decoder hunts again. XON and XOFF that arrive unescaped are dropped. Five
// CANs in a row, anywhere, are the other side's abort. A damaged header or subpacket
// (CRC, a bad escape, more than 8 KB of data) is reported and the decoder hunts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmodem/frame.h"

namespace kelvarn::zmodem {

struct Event {
  enum Kind : std::uint8_t {
    none,
    got_header,
    got_subpacket,
    bad_header,
    bad_subpacket,
    cancel
  };
  Kind kind = none;
  Header header;  // header
  HeaderStyle style = HeaderStyle::hex;
  SubpacketEnd end = kZcrce;           // subpacket
  const std::uint8_t* data = nullptr;  // subpacket: valid until the next feed
  std::size_t size = 0;
};

class Decoder {
 public:
  Decoder();

  // Consumes bytes until one event is complete or the input runs out. Returns
  // the count consumed; *event is `none` when the input ran out first.
  std::size_t feed(const std::uint8_t* bytes, std::size_t count, Event* event);

  // Drops any frame in progress and hunts for the next header.
  void hunt();

  // True between a header that carries data and the subpacket ending its frame.
  bool in_data() const { return state_ == State::data || state_ == State::data_crc; }

 private:
  enum class State : std::uint8_t {
    hunt,
    pad,
    style,
    bin_header,
    hex_header,
    hex_cr,
    hex_lf,
    data,
    data_crc
  };

  bool take_header(Event* event);
  bool take_subpacket(Event* event);
  void fail(Event* event, Event::Kind kind);

  State state_ = State::hunt;
  bool escaped_ = false;  // a ZDLE came, the next byte is escaped
  int cans_ = 0;          // CANs in a row
  HeaderStyle style_ = HeaderStyle::hex;
  bool data_crc32_ = false;
  std::uint8_t got_[14];  // header bytes (hex: digits) or the subpacket's CRC
  std::size_t got_count_ = 0;
  SubpacketEnd end_ = kZcrce;
  std::vector<std::uint8_t> data_;
  std::size_t data_size_ = 0;
};

}  // namespace kelvarn::zmodem
